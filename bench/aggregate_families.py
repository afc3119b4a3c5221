#!/usr/bin/env python3
"""Aggregate families: kesp against clingo on a knapsack (#sum under a capacity, #sum over a
target value) and a vertex cover bounded by #count.

Each instance is generated from a seed, written in both languages and solved for its first
answer set by both with a time limit. Prints one line per instance: family, size, kesp
seconds, clingo seconds, ratio kesp/clingo and whether both agree on satisfiability.

    aggregate_families.py [--kesp build/kesp] [--timeout 60] [FAMILY:SIZE ...]
"""
import argparse
import random
import subprocess
import sys
import tempfile
import time


def knapsack(n, seed):
    rng = random.Random(seed)
    items = [(i, rng.randint(1, 30), rng.randint(1, 30)) for i in range(1, n + 1)]
    capacity = sum(w for _, w, _ in items) // 3
    target = sum(v for _, _, v in items) // 2
    facts = "".join("item(%d). w(%d,%d). v(%d,%d).\n" % (i, i, w, i, v) for i, w, v in items)
    # One set atom per item, whose tuple names the item, so that equal weights stay apart.
    kesp = (facts + "in(I) v out(I) :- item(I).\ninw(I,W) :- in(I), w(I,W).\ninv(I,V) :- in(I), v(I,V).\n"
            ":- not #sum{W,I : inw(I,W)} <= %d.\n:- not #sum{V,I : inv(I,V)} >= %d.\n" % (capacity, target))
    clingo = (facts + "in(I) | out(I) :- item(I).\n"
              ":- not #sum{W,I : in(I), w(I,W)} <= %d.\n:- not #sum{V,I : in(I), v(I,V)} >= %d.\n"
              % (capacity, target))
    return kesp, clingo


def cover(n, seed):
    rng = random.Random(seed)
    edges = set()
    while len(edges) < 2 * n:
        x, y = rng.sample(range(1, n + 1), 2)
        edges.add((min(x, y), max(x, y)))
    facts = "".join("node(%d).\n" % i for i in range(1, n + 1)) + "".join("edge(%d,%d).\n" % e for e in sorted(edges))
    bound = int(0.6 * n)
    rules = "in(X) {v} out(X) :- node(X).\n:- edge(X,Y), out(X), out(Y).\n:- not #count{{X : in(X)}} <= %d.\n" % bound
    return facts + rules.format(v="v"), facts + rules.format(v="|")


FAMILIES = {"knapsack": knapsack, "cover": cover}


def timed(args, text, suffix, timeout):
    with tempfile.NamedTemporaryFile("w", suffix=suffix) as f:
        f.write(text)
        f.flush()
        start = time.time()
        try:
            r = subprocess.run(args + [f.name], capture_output=True, text=True, timeout=timeout)
        except subprocess.TimeoutExpired:
            return None, None
        return time.time() - start, r.stdout


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--kesp", default="build/kesp")
    ap.add_argument("--timeout", type=float, default=60)
    ap.add_argument("instances", nargs="*", default=["knapsack:20", "knapsack:40", "cover:40", "cover:80"])
    opts = ap.parse_args()
    print("family size kesp clingo ratio agree")
    for spec in opts.instances:
        family, size = spec.split(":")
        kesp_text, clingo_text = FAMILIES[family](int(size), 1)
        tk, out_k = timed([opts.kesp, "-silent", "-n=1"], kesp_text, ".lp", opts.timeout)
        tc, out_c = timed(["clingo", "1"], clingo_text, ".lp", opts.timeout)
        sat_k = None if out_k is None else "{" in out_k
        sat_c = None if out_c is None else "SATISFIABLE" in out_c and "UNSATISFIABLE" not in out_c
        show = lambda t: "timeout" if t is None else "%.2f" % t
        ratio = "-" if tk is None or tc is None or tc == 0 else "%.2f" % (tk / tc)
        print(family, size, show(tk), show(tc), ratio, "yes" if sat_k == sat_c else "NO")
    return 0


if __name__ == "__main__":
    sys.exit(main())
