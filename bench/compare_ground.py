#!/usr/bin/env python3
"""Grounding-bound families: kesp -instantiate against clingo --mode=gringo --text.

Families (seeded generators): transitive closure over random graphs, same-generation over
random trees, a non-recursive three-way join, and a join written in a bad order. Prints wall-clock seconds and the ratio
kesp/clingo per instance.

    compare_ground.py [--kesp build/kesp] [--sizes 1000,2000]
"""
import argparse
import random
import subprocess
import sys
import tempfile
import time


def transitive_closure(n, rng):
    lines = ["edge(%d,%d)." % (x, min(n - 1, x + rng.randint(1, 10))) for x in range(n) for _ in range(2)]
    lines += ["tc(X,Y) :- edge(X,Y).", "tc(X,Z) :- tc(X,Y), edge(Y,Z)."]
    return lines


def same_generation(n, rng):
    lines = ["node(0)."] + ["par(%d,%d). node(%d)." % (x, rng.randrange(x), x) for x in range(1, n)]
    lines += ["sg(X,X) :- node(X).", "sg(X,Y) :- par(X,XP), sg(XP,YP), par(Y,YP)."]
    return lines


def join(n, rng):
    k = max(2, n // 20)
    lines = []
    for name in "abc":
        lines += ["%s(%d,%d)." % (name, rng.randrange(k), rng.randrange(k)) for _ in range(n)]
    lines.append("r(X,Y,Z) :- a(X,Y), b(Y,Z), c(Z,X).")
    return lines


def bad_join(n, rng):
    """A join written in a bad order: the large relation first, the selective literal last,
    and a literal that only the join variables connect between them."""
    k = max(2, n // 10)
    lines = ["big(%d,%d)." % (rng.randrange(k), rng.randrange(k)) for _ in range(n)]
    lines += ["mid(%d,%d)." % (rng.randrange(k), rng.randrange(k)) for _ in range(n // 2)]
    lines += ["small(%d)." % rng.randrange(k) for _ in range(20)]
    lines.append("r(X,W) :- big(X,Y), big(Y,Z), mid(Z,W), small(X).")
    return lines


FAMILIES = {"tc": transitive_closure, "sg": same_generation, "join": join, "badjoin": bad_join}


def timed(args):
    start = time.perf_counter()
    result = subprocess.run(args, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True)
    if result.returncode != 0:
        sys.exit("%s failed: %s" % (args[0], result.stderr))
    return time.perf_counter() - start


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--kesp", default="build/kesp")
    ap.add_argument("--sizes", default="1000,2000")
    opts = ap.parse_args()
    print("%-6s %-7s %-8s %-8s %s" % ("family", "size", "kesp", "clingo", "ratio"))
    for family, generate in FAMILIES.items():
        for n in [int(s) for s in opts.sizes.split(",")]:
            with tempfile.NamedTemporaryFile("w", suffix=".lp") as f:
                f.write("\n".join(generate(n, random.Random(n))) + "\n")
                f.flush()
                k = timed([opts.kesp, "-silent", "-instantiate", f.name])
                c = timed(["clingo", "--mode=gringo", "--text", f.name])
            print("%-6s %-7d %-8.2f %-8.2f %.2f" % (family, n, k, c, k / c))


if __name__ == "__main__":
    main()
