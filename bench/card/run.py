#!/usr/bin/env python3
"""Cards per second of MORVELT CARD into a *.MSG area, of one build or two.

A station with a base of --size people (the generator of bench/lists), of
whom 1% have their birthday today, each card posted into one *.MSG area.
Every run starts from an empty area, no card journal and no MSGID serial
file.  With --other PROGRAM the runs of the two robots take turns (A B A B
...), so a machine whose speed drifts slows both alike; reported: the best
and the median cards per second of each and the ratio of the medians.

Where the disk's flush dominates (every card is flushed to disk, and so is
its line in the card journal), --dir /dev/shm (a memory file system, whose
flush costs nothing) shows what the robot itself spends per card.

Usage: bench/card/run.py [--build DIR] [--other MORVELT] [--size N] [--repeat N]
                         [--dir DIR]
"""

import argparse
import datetime
import importlib.util
import os
import random
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
REPO = os.path.dirname(os.path.dirname(HERE))

found = importlib.util.spec_from_file_location("lists_bench", os.path.join(REPO, "bench", "lists", "run.py"))
lists = importlib.util.module_from_spec(found)
found.loader.exec_module(lists)


def clean(work):
    for name in ("mail", "MORVELT.LOG", "MORVELT.BSY", "MORVELT.CRD", "MORVELT.SER"):
        p = os.path.join(work, name)
        if os.path.isdir(p):
            shutil.rmtree(p)
        elif os.path.exists(p):
            os.remove(p)


def one_run(morvelt, work):
    clean(work)
    t0 = time.perf_counter()
    p = subprocess.run([morvelt, "CARD"], cwd=work, stdout=subprocess.DEVNULL,
                       stderr=subprocess.PIPE)
    dt = time.perf_counter() - t0
    if p.returncode != 0:
        sys.exit("%s CARD failed (%d)" % (morvelt, p.returncode))
    cards = len(os.listdir(os.path.join(work, "mail", "echo")))
    return cards, dt


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--build", default="build")
    ap.add_argument("--other", help="a second MORVELT to compare with (for example main's)")
    ap.add_argument("--size", type=int, default=30000)
    ap.add_argument("--repeat", type=int, default=5)
    ap.add_argument("--dir", default=None, help="where the scratch station is made")
    args = ap.parse_args()
    build = os.path.abspath(os.path.join(REPO, args.build))
    robots = [("this", os.path.join(build, "MORVELT"))]
    if args.other:
        robots.append(("other", os.path.abspath(args.other)))
    root = tempfile.mkdtemp(prefix="morvelt-card-bench-", dir=args.dir)
    try:
        work = os.path.join(root, "station")
        lists.make_station(work, os.path.join(build, "MORVELT.LNG"), "BENCH.MSG")
        today = datetime.date.today()
        lists.write_base(os.path.join(work, "MORVELT.LST"), args.size, random.Random(1),
                         today_every=100, today=today)
        rates = {name: [] for name, _ in robots}
        cards = 0
        for name, morvelt in robots:
            one_run(morvelt, work)  # warm-up: the base in the page cache
        for _ in range(args.repeat):
            for name, morvelt in robots:
                cards, dt = one_run(morvelt, work)
                rates[name].append(cards / dt)
        print("CARD: %d people, %d cards into a *.MSG area" % (args.size, cards))
        for name, morvelt in robots:
            r = rates[name]
            print("  %-5s %-40s best %8.0f cards/s, median %8.0f cards/s" %
                  (name, morvelt, max(r), statistics.median(r)))
        if args.other:
            print("  ratio this/other (medians): %.2f" %
                  (statistics.median(rates["this"]) / statistics.median(rates["other"])))
    finally:
        shutil.rmtree(root, ignore_errors=True)


if __name__ == "__main__":
    main()
