#!/usr/bin/env python3
"""Times MORVELT SORT against GNU sort on generated birthday bases.

For each size (records) a base file is generated as a station's base
would look: most records in the sorter's padded layout, some as the request
scanner appends them, Latin and CP866 Cyrillic names, some Aka and Comment
lines.  Beside it the same people go into a file of one line per record,
tab-separated (first name, surname, birth date, address, aka, comment),
which GNU sort -s (LC_ALL=C) sorts with the same key:

    NAME     -k1,2            the whole name (tab sorts below every name byte)
    SURNAME  -k2,2            the second word of the name
    MONTH    -k3.4,3.5n       month of DD/MM/YYYY
    YEAR     -k3.7,3.10n      year of DD/MM/YYYY

Each run starts from a fresh copy of the generated files; the best of
--repeat runs counts, the runs of SORT, GNU sort and the floor taking
turns.  The floor is reading and writing the base once: `cat base > copy`
on the same file (SORT also flushes its file to the disk before it renames
it, which cat does not).  Peak memory is the maximum resident set size from
/usr/bin/time.  The order of the records SORT wrote is checked against
GNU sort's order.

Usage: bench/sort/run.py [--build DIR] [--sizes 10000,100000,1000000]
                         [--keys name,surname,month,year] [--repeat N]

The robot is BUILD/MORVELT; when it does not run SORT yet, a small driver
over the base sorter (sort_driver.cc, compiled here against BUILD's
libraries) stands in for it.
"""

import argparse
import math
import os
import random
import shutil
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
REPO = os.path.dirname(os.path.dirname(HERE))

GNU_KEYS = {
    "name": ["-k1,2"],
    "surname": ["-k2,2"],
    "month": ["-k3.4,3.5n"],
    "year": ["-k3.7,3.10n"],
}

LATIN_FIRST = ["Ivan", "Anna", "Boris", "Olga", "Sergey", "Maria", "Pavel", "Elena",
               "Dmitry", "Irina", "Alexey", "Natalia", "Yuri", "Tatiana", "Oleg", "vera"]
CYR_FIRST = ["Иван", "Анна", "Борис", "Ольга", "Сергей", "Мария", "Павел", "Елена",
             "Дмитрий", "Ирина", "Алексей", "Наталья", "Юрий", "Татьяна", "Олег", "вера"]
LATIN_SYL = ["pe", "tro", "si", "do", "ro", "va", "ko", "zlo", "ne", "mi", "ra", "sha",
             "ku", "li", "ga", "bu", "che", "ny", "sko", "lev"]
CYR_SYL = ["пе", "тро", "си", "до", "ро", "ва", "ко", "зло", "не", "ми", "ра", "ша",
           "ку", "ли", "га", "бу", "че", "ны", "ско", "лев"]
WORDS = ["likes", "cats", "dogs", "collects", "stamps", "sysop", "of", "the", "node",
         "points", "fido", "since", "1995", "hiking", "radio", "ham"]


def person(rng):
    cyr = rng.random() < 0.4
    first = rng.choice(CYR_FIRST if cyr else LATIN_FIRST)
    syl = CYR_SYL if cyr else LATIN_SYL
    if rng.random() < 0.01:
        surname = ""
    else:
        surname = "".join(rng.choice(syl) for _ in range(rng.randint(2, 4)))
        surname = surname[0].upper() + surname[1:] + rng.choice(["v", "va", "in", "ina", "ko"]
                                                               if not cyr else
                                                               ["в", "ва", "ин", "ина", "ко"])
    if rng.random() < 0.02:
        birthday = ""
    else:
        birthday = "%02d/%02d/%04d" % (rng.randint(1, 28), rng.randint(1, 12),
                                       rng.randint(1930, 2015))
    address = "%d:%d/%d" % (rng.randint(1, 6), rng.randint(1, 9999), rng.randint(1, 999))
    aka = address + ".%d" % rng.randint(1, 99) if rng.random() < 0.3 else ""
    comment = " ".join(rng.choice(WORDS) for _ in range(rng.randint(2, 6))) \
        if rng.random() < 0.3 else ""
    enc = lambda s: s.encode("cp866")
    return enc(first), enc(surname), enc(birthday), enc(address), enc(aka), enc(comment)


def generate(n, base_path, lines_path, seed=1):
    rng = random.Random(seed)
    with open(base_path, "wb") as base, open(lines_path, "wb") as lines:
        base.write(b"; generated birthday base\r\n")
        for _ in range(n):
            first, surname, birthday, address, aka, comment = person(rng)
            name = first + (b" " + surname if surname else b"")
            if rng.random() < 0.85:
                rec = b" \r\nName     " + name + b"\r\nBirthDay " + birthday + \
                      b"\r\nAddress  " + address + b"\r\n"
                if aka:
                    rec += b"Aka      " + aka + b"\r\n"
                if comment:
                    rec += b"Comment  " + comment + b"\r\n"
                rec += b"End\r\n"
            else:
                rec = b"\r\nName " + name + b"\r\nBirthDay " + birthday + b"\r\nAddress " + \
                      address + b"\r\nAka " + aka + b"\r\nComment " + comment + b"\r\nEnd\r\n"
            base.write(rec)
            # GNU sort's character positions run on past an empty field
            # into the next one; blanks keep an empty date's key empty.
            date = birthday or b" " * 10
            lines.write(b"\t".join([first, surname, date, address, aka, comment]) + b"\n")


def timed(cmd, cwd, env=None):
    """Runs cmd under /usr/bin/time; gives (wall seconds, peak RSS in KiB, CPU seconds)."""
    tf = os.path.join(cwd, ".time")
    full = ["/usr/bin/time", "-f", "%U %S %M", "-o", tf] + cmd
    start = time.perf_counter()
    r = subprocess.run(full, cwd=cwd, env=env, stdin=subprocess.DEVNULL,
                       stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
    secs = time.perf_counter() - start
    if r.returncode != 0:
        sys.exit("failed (%d): %s\n%s" % (r.returncode, " ".join(cmd), r.stderr.decode()))
    user, system, rss = open(tf).read().split()[-3:]
    return secs, int(rss), float(user) + float(system)


def sorted_names_of_base(path):
    with open(path, "rb") as f:
        return [line[9:].rstrip(b"\r\n") for line in f if line.startswith(b"Name     ")]


def sorted_names_of_lines(path):
    out = []
    with open(path, "rb") as f:
        for line in f:
            first, surname = line.split(b"\t", 2)[:2]
            out.append(first + (b" " + surname if surname else b""))
    return out


def build_driver(build):
    exe = os.path.join(build, "bench_sort_driver")
    libs = ["base", "config", "frame", "lang", "calendar", "text", "platform"]
    cmd = ["g++", "-std=c++20", "-O2", "-I" + REPO, "-I" + os.path.join(build, "generated"),
           os.path.join(HERE, "sort_driver.cc"), "-o", exe]
    cmd += [os.path.join(build, "libmv_%s.a" % lib) for lib in libs]
    subprocess.run(cmd, check=True)
    return exe


def robot_runs_sort(build, work):
    """True when BUILD/MORVELT rewrites a base on SORT."""
    exe = os.path.join(build, "MORVELT")
    if not os.path.exists(exe):
        return False
    d = tempfile.mkdtemp(dir=work)
    shutil.copy(os.path.join(build, "MORVELT.LNG"), d)
    with open(os.path.join(d, "MORVELT.CTL"), "w") as f:
        f.write("Sort.Base.Type name\n")
    with open(os.path.join(d, "MORVELT.LST"), "wb") as f:
        f.write(b"Name B\r\nEnd\r\nName A\r\nEnd\r\n")
    subprocess.run([exe, "SORT"], cwd=d, stdin=subprocess.DEVNULL,
                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    with open(os.path.join(d, "MORVELT.LST"), "rb") as f:
        return b"Name     A" in f.read()


def main():
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("--build", default=os.path.join(REPO, "build"))
    ap.add_argument("--sizes", default="10000,100000,1000000")
    ap.add_argument("--keys", default="name,surname,month,year")
    ap.add_argument("--repeat", type=int, default=3)
    args = ap.parse_args()
    build = os.path.abspath(args.build)
    sizes = [int(s) for s in args.sizes.split(",")]
    keys = args.keys.split(",")

    work = tempfile.mkdtemp(prefix="morvelt-sortbench-")
    try:
        if robot_runs_sort(build, work):
            sorter, how = [os.path.join(build, "MORVELT"), "SORT"], "MORVELT SORT"
        else:
            sorter, how = [build_driver(build)], "driver over BaseSorter"
        print("sorter: %s; GNU: %s" % (how, subprocess.run(
            ["sort", "--version"], capture_output=True, text=True).stdout.splitlines()[0]))
        print()
        print("| records | key | base MB | SORT s | sort -s s | time ratio | SORT cpu s | "
              "sort cpu s | cpu ratio | SORT peak MB | peak / base | sort peak MB | "
              "cat s | SORT / cat | same order |")
        print("|---:|---|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|---|")
        times = {}
        for n in sizes:
            gen_base = os.path.join(work, "gen-%d.lst" % n)
            gen_lines = os.path.join(work, "gen-%d.txt" % n)
            generate(n, gen_base, gen_lines)
            base_size = os.path.getsize(gen_base)
            for key in keys:
                run_dir = os.path.join(work, "run")
                shutil.rmtree(run_dir, ignore_errors=True)
                os.mkdir(run_dir)
                shutil.copy(os.path.join(build, "MORVELT.LNG"), run_dir)
                with open(os.path.join(run_dir, "MORVELT.CTL"), "w") as f:
                    f.write("Base.Name MORVELT.LST\nSort.Base.Type %s\nSort.Base.Save no\n" % key)
                best = best_gnu = best_cat = None
                base = os.path.join(run_dir, "MORVELT.LST")
                out = os.path.join(run_dir, "sorted.txt")
                env = dict(os.environ, LC_ALL="C")
                for _ in range(args.repeat):
                    shutil.copy(gen_base, base)
                    t = timed(sorter, run_dir)
                    best = t if best is None or t[0] < best[0] else best
                    g = timed(["sort", "-s", "-t", "\t"] + GNU_KEYS[key] +
                              [gen_lines, "-o", out], run_dir, env)
                    best_gnu = g if best_gnu is None or g[0] < best_gnu[0] else best_gnu
                    c = timed(["sh", "-c", 'cat "$0" > "$1"', gen_base,
                               os.path.join(run_dir, "copy.lst")], run_dir)
                    best_cat = c if best_cat is None or c[0] < best_cat[0] else best_cat
                same = sorted_names_of_base(base) == sorted_names_of_lines(out)
                times[(n, key)] = best[0]
                ratio = best[0] / best_gnu[0] if best_gnu[0] > 0 else float("nan")
                cpu_ratio = best[2] / best_gnu[2] if best_gnu[2] > 0 else float("nan")
                print("| %d | %s | %.1f | %.3f | %.3f | %.2f | %.2f | %.2f | %.2f | %.1f | %.2f "
                      "| %.1f | %.3f | %.2f | %s |" % (
                          n, key, base_size / 1e6, best[0], best_gnu[0], ratio, best[2],
                          best_gnu[2], cpu_ratio, best[1] / 1024, best[1] * 1024 / base_size,
                          best_gnu[1] / 1024, best_cat[0], best[0] / best_cat[0],
                          "yes" if same else "NO"), flush=True)
        if len(sizes) > 1:
            print()
            print("Growth of SORT's time against n log n (1.00 = exactly n log n):")
            for a, b in zip(sizes, sizes[1:]):
                nlogn = (b * math.log(b)) / (a * math.log(a))
                for key in keys:
                    ta, tb = times[(a, key)], times[(b, key)]
                    if ta > 0:
                        print("  %s %d -> %d: time x%.1f, n log n x%.1f, ratio %.2f" % (
                            key, a, b, tb / ta, nlogn, (tb / ta) / nlogn))
    finally:
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
