#!/usr/bin/env python3
"""Queries with a bound argument over large recursive relations, the case magic sets are for.

magic-tc: transitive closure over n edges in components of 20 nodes and 50 edges each,
with the query tc(0,X)?. magic-sg: same generation over a forest of binary trees of depth 5
with n parent edges, with the query sg(L,Y)? for a leaf L of the first tree. clingo has no
rewriting for queries: it grounds the whole relation and shows the atoms of the answer.

run.py times kesp -brave with -DMS (rows magic-tc, magic-sg) and without (rows ending in
-off) against clingo; run as a script, this prints how many atoms kesp instantiates with
and without -DMS:

    magic_families.py [--kesp build/kesp] [n ...]
"""
import argparse
import random
import re
import subprocess

COMPONENT_NODES, COMPONENT_EDGES = 20, 50
DEPTH = 5


def transitive_closure(n):
    rng = random.Random(n)
    edges = set()
    for c in range(n // COMPONENT_EDGES):
        first = c * COMPONENT_NODES
        while len(edges) < (c + 1) * COMPONENT_EDGES:
            x, y = rng.sample(range(first, first + COMPONENT_NODES), 2)
            edges.add((x, y))
    rules = "tc(X,Y) :- e(X,Y).\ntc(X,Y) :- tc(X,Z), e(Z,Y).\n"
    facts = "".join("e(%d,%d).\n" % edge for edge in sorted(edges))
    return facts + rules + "tc(0,X)?\n", facts + rules + "ans(X) :- tc(0,X).\n#show ans/1.\n"


def same_generation(n):
    """Trees of 2^(DEPTH+1)-1 nodes numbered breadth-first: the parent of node i of a tree is
    (i-1)//2; the first tree's last node is a leaf."""
    size = 2 ** (DEPTH + 1) - 1
    trees = max(1, n // (size - 1))
    facts = []
    for t in range(trees):
        base = t * size
        facts += ["par(%d,%d).\n" % (base + i, base + (i - 1) // 2) for i in range(1, size)]
        facts += ["node(%d).\n" % (base + i) for i in range(size)]
    rules = "sg(X,X) :- node(X).\nsg(X,Y) :- par(X,XP), sg(XP,YP), par(Y,YP).\n"
    text = "".join(facts) + rules
    leaf = size - 1
    return text + "sg(%d,Y)?\n" % leaf, text + "ans(Y) :- sg(%d,Y).\n#show ans/1.\n" % leaf


FAMILIES = {"magic-tc": transitive_closure, "magic-sg": same_generation}


def answer(kout, cout):
    """kesp prints one binding per line; clingo the ans atoms."""
    k = set(kout.split())
    c = set(re.findall(r"ans\(([^)]*)\)", cout))
    return "same (%d)" % len(k) if k == c else "DIFFERENT %d/%d" % (len(k), len(c))


def instantiated_atoms(kesp, text, options):
    """The atoms kesp's instantiation holds: the facts it derived and those of the residual program."""
    out = subprocess.run([kesp, "-instantiate", "-nofacts", "-brave", "--"] + options, input=text,
                         capture_output=True, text=True).stdout
    return sum(1 for line in out.splitlines() if line and not line.startswith("%"))


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--kesp", default="build/kesp")
    ap.add_argument("sizes", nargs="*", type=int, default=[100000])
    opts = ap.parse_args()
    print("%-10s %8s %14s %14s" % ("family", "edges", "atoms -DMS", "atoms without"))
    for family, make in FAMILIES.items():
        for n in opts.sizes:
            text = make(n)[0]
            print("%-10s %8d %14d %14d" % (family, n, instantiated_atoms(opts.kesp, text, ["-DMS"]),
                                           instantiated_atoms(opts.kesp, text, [])))


if __name__ == "__main__":
    main()
