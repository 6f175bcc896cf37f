#!/usr/bin/env python3
"""Times MORVELT MGR over generated netmail directories.

For each size N a *.MSG netmail directory of N messages is generated: every
tenth message is an %ADD request to the robot (name, birth date, address,
aka and comment lines), the others are ordinary netmail to the sysop, with
the kludge lines a tosser leaves and a few lines of text.  MGR then scans
the directory, appends N/10 records to the base and writes N/10 answers.

Two layouts are timed: answers into the scanned directory itself (the
default when Scan.Msg.Path.Netmail.Out is not set) and into a directory of
their own.  Each run starts from a fresh copy; the best of --repeat runs
counts.  The report gives the time per message and, against the smallest
size, how the time grew compared with the size: linear growth keeps the
time per message flat.

After each run the results are checked: N/10 records in the base, N/10
answers, and every request marked Received.  A second run over the same
directory then finds every request marked and handles nothing: its time is
the scan alone ("rescan").

Each answer needs a MSGID serial of its own, and serials come from the
clock in hundredths of a second, so answers are written at most 100 a
second; with one request in ten that floor is about 1 ms per message.

Usage: bench/mgr/run.py [--build DIR] [--sizes 2500,5000,10000] [--repeat N]
"""

import argparse
import os
import shutil
import struct
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
REPO = os.path.dirname(os.path.dirname(HERE))

ROBOT = (2, 5020, 1)


def msg_bytes(frm, to, subject, orig, dest, text, attr=0x0001):
    def field(s, width):
        b = s.encode("cp866")[: width - 1]
        return b + b"\0" * (width - len(b))

    h = field(frm, 36) + field(to, 36) + field(subject, 72) + field("07 Mar 24  10:20:30", 20)
    h += struct.pack("<HHHHHHIIHHH", 0, dest[2], orig[2], 0, orig[1], dest[1], 0, 0, 0, attr, 0)
    assert len(h) == 190
    return h + text + b"\0"


def kludges(orig, dest, serial):
    return (
        b"\x01INTL %d:%d/%d %d:%d/%d\r" % (dest + orig)
        + b"\x01MSGID: %d:%d/%d %08x\r" % (orig + (serial,))
    )


def generate(netdir, n):
    requests = 0
    for i in range(1, n + 1):
        orig = (2, 5020, 100 + i % 900)
        if i % 10 == 0:
            requests += 1
            body = (
                b"Hello robot!\r@NAME Person %d Testov\r@BIRTHDAY %02d/%02d/19%02d\r"
                b"@ADDRESS 2:5020/%d\r@AKA 2:5020/%d.1\r@COMMENT request number %d\r"
                % (i, 1 + i % 28, 1 + i % 12, 50 + i % 50, orig[2], orig[2], i)
            )
            data = msg_bytes("Person %d" % i, "Morvelt", "%ADD", orig, ROBOT,
                             kludges(orig, ROBOT, i) + body)
        else:
            body = b"".join(b"Line %d of an ordinary netmail message.\r" % k for k in range(12))
            data = msg_bytes("Sender %d" % i, "Sysop", "Hello %d" % i, orig, ROBOT,
                             kludges(orig, ROBOT, i) + body)
        with open(os.path.join(netdir, "%d.msg" % i), "wb") as f:
            f.write(data)
    return requests


def station(work, build, separate):
    for d in ("net", "TEMPL") + (("out",) if separate else ()):
        os.makedirs(os.path.join(work, d), exist_ok=True)
    shutil.copy(os.path.join(build, "MORVELT.LNG"), work)
    with open(os.path.join(work, "TEMPL", "MSG_OK.TPL"), "wb") as f:
        f.write(b"Hello @ToName,\r\nyour record is in the base of @FromName since @Date @Time.\r\n")
    with open(os.path.join(work, "TEMPL", "HELP.TPL"), "wb") as f:
        f.write(b"Send %ADD to @FromName.\r\n")
    cfg = "Scan.Msg.Path.Netmail net\r\nScan.Msg.To 'Morvelt',2:5020/1\r\n"
    cfg += "Scan.Msg.Answer.From 'Morvelt',2:5020/1\r\n"
    if separate:
        cfg += "Scan.Msg.Path.Netmail.Out out\r\n"
    with open(os.path.join(work, "MORVELT.CTL"), "w") as f:
        f.write(cfg)


def check(work, n, requests, separate):
    with open(os.path.join(work, "MORVELT.LST"), "rb") as f:
        records = f.read().count(b"\r\nEnd\r\n")
    outdir = os.path.join(work, "out" if separate else "net")
    answers = len([x for x in os.listdir(outdir) if x.lower().endswith(".msg")])
    if not separate:
        answers -= n
    marked = 0
    for i in range(10, n + 1, 10):
        with open(os.path.join(work, "net", "%d.msg" % i), "rb") as f:
            f.seek(186)
            attr = struct.unpack("<H", f.read(2))[0]
        marked += 1 if attr & 0x0004 else 0
    problems = []
    if records != requests:
        problems.append("%d records for %d requests" % (records, requests))
    if answers != requests:
        problems.append("%d answers for %d requests" % (answers, requests))
    if marked != requests:
        problems.append("%d of %d requests marked Received" % (marked, requests))
    return problems


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--build", default=os.path.join(REPO, "build"))
    ap.add_argument("--sizes", default="2500,5000,10000")
    ap.add_argument("--repeat", type=int, default=3)
    args = ap.parse_args()
    build = os.path.abspath(args.build)
    robot = os.path.join(build, "MORVELT")
    if not os.access(robot, os.X_OK):
        sys.exit("no robot at %s; build it first" % robot)
    sizes = [int(s) for s in args.sizes.split(",")]

    print("MGR over N netmail messages, N/10 of them %ADD requests; best of", args.repeat)
    print("%-22s %8s %9s %10s %12s %10s %12s" % ("layout", "N", "seconds", "us/msg",
                                                 "growth/size", "rescan s", "rescan us/msg"))
    ok = True
    with tempfile.TemporaryDirectory(prefix="mgr-bench-") as tmp:
        for separate in (False, True):
            layout = "answers into own dir" if separate else "answers into netmail"
            first = None
            for n in sizes:
                master = os.path.join(tmp, "master-%d" % n)
                if not os.path.isdir(master):
                    os.makedirs(os.path.join(master, "net"))
                    generate(os.path.join(master, "net"), n)
                requests = n // 10
                best = None
                rescan = None
                for _ in range(args.repeat):
                    work = os.path.join(tmp, "run")
                    shutil.rmtree(work, ignore_errors=True)
                    shutil.copytree(master, work)
                    station(work, build, separate)
                    start = time.perf_counter()
                    r = subprocess.run([robot, "MGR"], cwd=work, stdin=subprocess.DEVNULL,
                                       stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
                    elapsed = time.perf_counter() - start
                    if r.returncode != 0:
                        sys.exit("MGR ended with %d: %s" % (r.returncode, r.stderr.decode()))
                    problems = check(work, n, requests, separate)
                    if problems:
                        ok = False
                        print("  check failed:", "; ".join(problems))
                    best = elapsed if best is None else min(best, elapsed)
                    start = time.perf_counter()
                    subprocess.run([robot, "MGR"], cwd=work, stdin=subprocess.DEVNULL,
                                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, check=True)
                    again = time.perf_counter() - start
                    rescan = again if rescan is None else min(rescan, again)
                    if check(work, n, requests, separate):
                        ok = False
                        print("  the second run changed the results")
                if first is None:
                    first = (n, best)
                growth = (best / first[1]) / (n / first[0])
                print("%-22s %8d %9.3f %10.1f %12.2f %10.3f %12.1f" %
                      (layout, n, best, best / n * 1e6, growth, rescan, rescan / n * 1e6))
    sys.exit(0 if ok else 1)


if __name__ == "__main__":
    main()
