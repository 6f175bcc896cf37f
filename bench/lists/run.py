#!/usr/bin/env python3
"""Times MORVELT ALL and CARD on generated birthday bases.

ALL: for each size a base is generated and MORVELT ALL posts the list of
everybody once into a *.MSG area and once into a text area (each its only
area).  Beside it runs
the tool a sysop would otherwise script: an awk program that reads the same
base and writes one formatted line per person (name, birth date, address,
age), the same columns as the list's record line.  A second reference is
the simplest one-liner a sysop would write (one formatted line per person:
name, birth date, address), run with --oneliner-awk (mawk by default):

    /^Name/{n=substr($0,10)} /^BirthDay/{b=$2} /^Address/{a=$2}
    /^End/{printf "%-30.30s %-10.10s %-15.15s\n", n, b, a}

Reported per size: the best of --repeat runs of each (five times as many
for bases up to 20,000 people, which run in milliseconds), the ratios
robot/awk and robot/one-liner, seconds per million people (linear time
keeps it flat), the robot's peak resident memory (/usr/bin/time) and its
ratio to the posted text (the body of the message).  The runs of the three
take turns, so a machine whose speed drifts slows them alike.

CARD: a base of --card-size people of whom 1% have their birthday today,
each card posted into a *.MSG area; reported as cards per second.

Usage: bench/lists/run.py [--build DIR] [--sizes 10000,100000,1000000]
                          [--repeat N] [--card-size N] [--awk PROGRAM]
                          [--oneliner-awk PROGRAM]
"""

import argparse
import datetime
import os
import random
import shutil
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
REPO = os.path.dirname(os.path.dirname(HERE))

FIRST = ["Ivan", "Anna", "Boris", "Olga", "Sergey", "Maria", "Pavel", "Elena",
         "Dmitry", "Irina", "Alexey", "Natalia", "Yuri", "Tatiana", "Oleg", "Vera"]
CYR_FIRST = ["Иван", "Анна", "Борис", "Ольга", "Сергей", "Мария", "Павел", "Елена"]
SYL = ["pe", "tro", "si", "do", "ro", "va", "ko", "zlo", "ne", "mi", "ra", "sha"]
CYR_SYL = ["пе", "тро", "си", "до", "ро", "ва", "ко", "зло", "не", "ми", "ра", "ша"]
WORDS = ["likes", "cats", "dogs", "collects", "stamps", "sysop", "of", "the", "node",
         "points", "fido", "since", "1995", "hiking", "radio", "ham"]

TEMPLATE = (
    " Birthdays of our friends, @Date\r\n"
    "\r\n"
    "  Name                      Born         Address         Age Comment\r\n"
    "  N@@@@@@@@@@@@@@@@@@@@@@@@ B@@@@@@@@@@@ M@@@@@@@@@@@@@@ Y@@ C@@@@@@@@@@@@@@@@@@@\r\n"
    "\r\n"
    "  People in the base: @countofpeople, average age: @MiddleYearOld\r\n"
)

# One formatted line per person, the columns of the record line above.
AWK = r'''
BEGIN { split(today, t, "/") }
function age(bd,   d) {
  if (bd !~ /^[0-9][0-9]\/[0-9][0-9]\/[0-9][0-9][0-9][0-9]$/) return "??"
  split(bd, d, "/")
  a = t[3] - d[3]
  if (t[2] + 0 < d[2] + 0 || (t[2] + 0 == d[2] + 0 && t[1] + 0 < d[1] + 0)) a--
  return a
}
{ sub(/\r$/, "") }
!inrec && /Name/ && !/^;/ { inrec = 1; name = $0; sub(/^ *[^ ]+ +/, "", name);
                            bd = ""; addr = ""; cmt = ""; next }
inrec && /BirthDay/ { bd = $2 }
inrec && /Address/  { addr = $2 }
inrec && /Comment/  { c = $0; sub(/^ *[^ ]+ +/, "", c); cmt = cmt " " c }
inrec && /End/ {
  printf "  %-25.25s %-12.12s %-15.15s %-3.3s %-20.20s\r\n", name, bd, addr, age(bd), substr(cmt, 2)
  inrec = 0
}
'''


# The one-liner.
ONELINER = (r'/^Name/{n=substr($0,10)} /^BirthDay/{b=$2} /^Address/{a=$2} '
            r'/^End/{printf "%-30.30s %-10.10s %-15.15s\n", n, b, a}')


def person(rng, today=None):
    cyr = rng.random() < 0.3
    first = rng.choice(CYR_FIRST if cyr else FIRST)
    syl = CYR_SYL if cyr else SYL
    surname = "".join(rng.choice(syl) for _ in range(rng.randint(2, 4))).capitalize()
    if today is not None:
        birthday = "%02d/%02d/%04d" % (today.day, today.month, rng.randint(1940, 2015))
    elif rng.random() < 0.02:
        birthday = "%02d/%02d" % (rng.randint(1, 28), rng.randint(1, 12))
    else:
        birthday = "%02d/%02d/%04d" % (rng.randint(1, 28), rng.randint(1, 12),
                                       rng.randint(1930, 2015))
    address = "%d:%d/%d" % (rng.randint(1, 6), rng.randint(1, 9999), rng.randint(1, 999))
    lines = [" ", "Name     %s %s" % (first, surname), "BirthDay " + birthday,
             "Address  " + address]
    if rng.random() < 0.3:
        lines.append("Aka      %s.%d" % (address, rng.randint(1, 99)))
    if rng.random() < 0.3:
        lines.append("Comment  " + " ".join(rng.choice(WORDS) for _ in range(rng.randint(2, 6))))
    lines.append("End")
    return "\r\n".join(lines) + "\r\n"


def write_base(path, n, rng, today_every=0, today=None):
    with open(path, "w", encoding="cp866", newline="") as f:
        chunk = []
        for i in range(n):
            born_today = today_every and i % today_every == 0
            chunk.append(person(rng, today if born_today else None))
            if len(chunk) == 10000:
                f.write("".join(chunk))
                chunk = []
        f.write("".join(chunk))


def make_station(work, morvelt_lng, area_kind):
    os.makedirs(os.path.join(work, "TEMPL"), exist_ok=True)
    shutil.copy(morvelt_lng, os.path.join(work, "MORVELT.LNG"))
    for name in ("ALL.TPL", "BIRTH.TPL"):
        with open(os.path.join(work, "TEMPL", name), "w", encoding="cp866", newline="") as f:
            f.write(TEMPLATE)
    with open(os.path.join(work, "TEMPL", "CARD.TPL"), "w", encoding="cp866", newline="") as f:
        f.write("Dear @ToName!\r\n\r\nHappy birthday, @YearsOld today. @Comment\r\n")
    with open(os.path.join(work, "AREAS.LST"), "w", newline="") as f:
        f.write("BENCH.MSG M mail\\echo\r\nBENCH.TXT T list.txt\r\n")
    with open(os.path.join(work, "MORVELT.CTL"), "w", newline="") as f:
        f.write("Base.Name MORVELT.LST\r\nTemplate.Path TEMPL\r\nConvert.Date 0\r\n"
                "Post.Msg.From 'BirthDay Robot',2:5020/9999\r\n"
                "Post.Msg.Area %s\r\nPostCard.Msg.Area BENCH.MSG\r\n"
                "Template.Post.Card CARD.TPL\r\n" % area_kind)


def timed(cmd, cwd, stdout=subprocess.DEVNULL):
    """(seconds, peak RSS in KiB) of one run."""
    t0 = time.perf_counter()
    p = subprocess.run(["/usr/bin/time", "-f", "%M"] + cmd, cwd=cwd, stdout=stdout,
                       stderr=subprocess.PIPE, text=True)
    dt = time.perf_counter() - t0
    if p.returncode != 0:
        sys.exit("failed (%d): %s\n%s" % (p.returncode, " ".join(cmd), p.stderr))
    return dt, int(p.stderr.strip().splitlines()[-1])


def clean(work):
    # The card journal too, or a second CARD run of the day posts nothing.
    for name in ("mail", "list.txt", "MORVELT.LOG", "MORVELT.BSY", "MORVELT.CRD", "MORVELT.SER"):
        p = os.path.join(work, name)
        if os.path.isdir(p):
            shutil.rmtree(p)
        elif os.path.exists(p):
            os.remove(p)


def posted_text(work, area):
    if area == "BENCH.TXT":
        return os.path.getsize(os.path.join(work, "list.txt"))
    # The one message of the area (its number is not fixed: new areas start at 2).
    echo = os.path.join(work, "mail", "echo")
    msgs = [x for x in os.listdir(echo) if x.lower().endswith(".msg")]
    if len(msgs) != 1:
        sys.exit("%d messages in %s, expected one" % (len(msgs), echo))
    return os.path.getsize(os.path.join(echo, msgs[0])) - 190 - 1


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--build", default="build")
    ap.add_argument("--sizes", default="10000,100000,1000000")
    ap.add_argument("--repeat", type=int, default=3)
    ap.add_argument("--card-size", type=int, default=100000)
    ap.add_argument("--awk", default="awk")
    ap.add_argument("--oneliner-awk", default="mawk")
    args = ap.parse_args()
    build = os.path.join(REPO, args.build) if not os.path.isabs(args.build) else args.build
    morvelt = os.path.join(build, "MORVELT")
    lng = os.path.join(build, "MORVELT.LNG")
    if not os.path.exists(morvelt):
        sys.exit("no %s: build the robot first" % morvelt)
    awk_path = shutil.which(args.awk)
    awk_name = os.path.basename(os.path.realpath(awk_path)) if awk_path else args.awk

    rng = random.Random(1957)
    today = datetime.date.today()
    today_text = today.strftime("%d/%m/%Y")
    root = tempfile.mkdtemp(prefix="mvt-lists-")
    try:
        print("ALL: best of %d runs (%d up to 20,000 people); awk is %s, the one-liner runs "
              "with %s" % (args.repeat, args.repeat * 5, awk_name, args.oneliner_awk))
        print("%9s %-18s %9s %9s %6s %9s %6s %9s %9s %9s %6s" %
              ("people", "command and area", "robot s", "awk s", "ratio", "1-liner s", "ratio", "s/1M",
               "text MB", "peak MB", "x text"))
        for n in [int(s) for s in args.sizes.split(",")]:
            base_dir = os.path.join(root, "base%d" % n)
            os.makedirs(base_dir)
            base = os.path.join(base_dir, "MORVELT.LST")
            write_base(base, n, rng)
            # Small bases run in milliseconds: more runs to find the best.
            repeat = args.repeat * (5 if n <= 20000 else 1)
            # ALL into each kind of area, and BIRTHDAY (the people born in
            # this month) into the text area.
            works = {}
            for command, area in (("ALL", "BENCH.MSG"), ("ALL", "BENCH.TXT"),
                                  ("BIRTHDAY", "BENCH.TXT")):
                work = os.path.join(root, "st%d_%s_%s" % (n, command, area))
                make_station(work, lng, area)
                os.symlink(base, os.path.join(work, "MORVELT.LST"))
                works[(command, area)] = work
            awk_best = one_best = None
            best = {key: None for key in works}
            peak = {key: 0 for key in works}
            for _ in range(repeat):
                with open(os.path.join(base_dir, "awk.out"), "w") as out:
                    dt, _ = timed([args.awk, "-v", "today=" + today_text, AWK, base], base_dir,
                                  stdout=out)
                awk_best = dt if awk_best is None else min(awk_best, dt)
                with open(os.path.join(base_dir, "oneliner.out"), "w") as out:
                    dt, _ = timed([args.oneliner_awk, ONELINER, base], base_dir, stdout=out)
                one_best = dt if one_best is None else min(one_best, dt)
                for (command, area), work in works.items():
                    clean(work)
                    dt, rss = timed([morvelt, command], work)
                    best[(command, area)] = dt if best[(command, area)] is None else min(best[(command, area)], dt)
                    peak[(command, area)] = max(peak[(command, area)], rss)
            for (command, area), work in works.items():
                text = posted_text(work, area)
                print("%9d %-18s %9.3f %9.3f %6.2f %9.3f %6.2f %9.2f %9.1f %9.1f %6.2f" %
                      (n, command + " " + area, best[(command, area)], awk_best,
                       best[(command, area)] / awk_best, one_best,
                       best[(command, area)] / one_best, best[(command, area)] / n * 1e6,
                       text / 1e6, peak[(command, area)] / 1024,
                       peak[(command, area)] * 1024 / text), flush=True)
                shutil.rmtree(work)
            shutil.rmtree(base_dir)

        n = args.card_size
        work = os.path.join(root, "card")
        make_station(work, lng, "BENCH.MSG")
        write_base(os.path.join(work, "MORVELT.LST"), n, rng, today_every=100, today=today)
        best = None
        for _ in range(args.repeat):
            clean(work)
            dt, rss = timed([morvelt, "CARD"], work)
            best = dt if best is None else min(best, dt)
        cards = len(os.listdir(os.path.join(work, "mail", "echo")))
        print()
        print("CARD: %d people, %d cards into a *.MSG area in %.3f s: %.0f cards/s "
              "(peak %.1f MB)" % (n, cards, best, cards / best, rss / 1024))
    finally:
        shutil.rmtree(root, ignore_errors=True)


if __name__ == "__main__":
    main()
