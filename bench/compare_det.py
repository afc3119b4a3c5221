#!/usr/bin/env python3
"""Propagation alone: the well-founded pass of kesp (-det) against clingo on win-move games.

Prints one line per size: positions, kesp seconds, clingo seconds, ratio kesp/clingo, and
checks that both find the same won positions.

    compare_det.py [--kesp build/kesp] [SIZES...]
"""
import argparse
import os
import re
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))


def timed(args):
    """Seconds and standard output; clingo's exit status tells satisfiability, not failure."""
    start = time.perf_counter()
    result = subprocess.run(args, capture_output=True, text=True)
    if result.returncode not in (0, 10, 20, 30):
        sys.exit("%s failed: %s" % (args[0], result.stderr))
    return time.perf_counter() - start, result.stdout


def won(text):
    return set(re.findall(r"win\((\d+)\)", text))


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--kesp", default="build/kesp")
    ap.add_argument("sizes", nargs="*", type=int, default=[10000, 30000, 100000])
    opts = ap.parse_args()
    here = os.path.dirname(os.path.abspath(__file__))
    print("%-10s %-8s %-8s %s" % ("positions", "kesp", "clingo", "ratio"))
    for n in opts.sizes:
        with tempfile.NamedTemporaryFile("w", suffix=".lp") as f:
            subprocess.run([sys.executable, os.path.join(here, "winmove.py"), str(n), "1"], stdout=f, check=True)
            k, kout = timed([opts.kesp, "-silent", "-det", f.name])
            c, cout = timed(["clingo", "--outf=0", "-V0", f.name])
        same = "" if won(kout) == won(cout) else "  DIFFERENT ANSWERS"
        print("%-10d %-8.2f %-8.2f %.2f%s" % (n, k, c, k / c if c else float("inf"), same))


if __name__ == "__main__":
    main()
