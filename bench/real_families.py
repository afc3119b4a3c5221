#!/usr/bin/env python3
"""Real problems: clingo encodings (encoding.lp, run by clingo as they stand) beside their
translations into kesp's language (bench/real/<problem>/encoding.kesp), on public instances
or on the classic instances generated here (pigeonhole, Mycielski and queen graphs, knight's tour boards, random graphs of
competition size, the first cities of TSPLIB instances).
The sources of the files are recorded in bench/README.md. Files taken from public
collections (the original encodings and the instances of hanoi, labyrinth, tsp, ppm,
crossing, partner and knightholes) are not kept in this repository: they are read from $KESP_BENCH_DATA/real/<problem>/ (by default
bench-data/ beside the project's folder), and a problem whose files are missing is skipped.
The answers compared are satisfiability, and the optimum cost for the optimisation problems.

    real_families.py [--kesp build/kesp] [--timeout 120] [--kesp-args "--nolearn"] [PROBLEM:INSTANCE ...]
"""
import argparse
import os
import random
import re

import search_families

HERE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "real")
DATA = os.path.join(os.environ.get("KESP_BENCH_DATA") or
                    os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "bench-data"), "real")
# The problems whose original encoding and instances come from public collections.
FETCHED = {"hanoi", "labyrinth", "tsp", "ppm", "crossing", "partner", "knightholes"}


def folder(problem):
    return os.path.join(DATA if problem in FETCHED else HERE, problem)


def available(problem):
    """Whether the files a problem reads are here (those of public collections are fetched apart)."""
    return problem not in FETCHED or os.path.isdir(folder(problem))


def encodings(problem):
    with open(os.path.join(folder(problem), "encoding.lp")) as f:
        clingo = f.read()
    with open(os.path.join(HERE, problem, "encoding.kesp")) as f:
        kesp = f.read()
    return kesp, clingo


def mycielski(k):
    """The Mycielski graph M_k (M_2 is one edge): chromatic number k, no triangle."""
    n, edges = 2, {(1, 2)}
    for _ in range(k - 2):
        # Each node i gets a shadow n + i linked to i's neighbours; a new apex links every shadow.
        shadows = {(min(a, n + b), max(a, n + b)) for (x, y) in edges for (a, b) in ((x, y), (y, x))}
        edges |= shadows | {(n + i, 2 * n + 1) for i in range(1, n + 1)}
        n = 2 * n + 1
    return n, sorted(edges)


def queen_graph(n):
    """The queen graph of an n x n board: a node per square, linked to the squares a queen there attacks."""
    squares = [(r, c) for r in range(n) for c in range(n)]
    edges = [(n * r + c + 1, n * s + d + 1) for (r, c) in squares for (s, d) in squares
             if (r, c) < (s, d) and (r == s or c == d or abs(r - s) == abs(c - d))]
    return n * n, edges


def random_graph(nodes, links, seed):
    rng = random.Random(seed)
    edges = set()
    while len(edges) < links:
        x, y = rng.sample(range(1, nodes + 1), 2)
        edges.add((min(x, y), max(x, y)))
    return nodes, sorted(edges)


def colouring_facts(graph, colours):
    nodes, edges = graph
    return "".join("node(%d).\n" % i for i in range(1, nodes + 1)) + \
        "".join("link(%d,%d).\n" % e for e in edges) + "".join("colour(%d).\n" % c for c in range(1, colours + 1))


def instance_file(problem, name):
    with open(os.path.join(folder(problem), "instances", name)) as f:
        return f.read()


def competition(problem, files, maxint):
    """Competition instance files, named by their number and size ("0045-labyrinth-11-0.lp": 0045-11)."""
    return {name.split("-")[0] + "-" + name.split("-")[2]: (lambda name=name: instance_file(problem, name), maxint)
            for name in files}


def above_largest(facts):
    """A #maxint for a translation that adds one to the numbers of its facts."""
    return max(int(n) for n in re.findall(r"\b\d+\b", facts)) + 1


def tsp_facts(matrix, cities):
    """The first cities of a full distance matrix (its size, then its rows) as a complete graph."""
    numbers = [int(n) for n in instance_file("tsp", matrix).split()]
    n, rows = numbers[0], numbers[1:]
    pairs = [(i, j) for i in range(1, cities + 1) for j in range(1, cities + 1) if i != j]
    return "".join("node(%d).\n" % i for i in range(1, cities + 1)) + \
        "".join("edge(%d,%d). cost(%d,%d,%d).\n" % (i, j, i, j, rows[(i - 1) * n + j - 1]) for i, j in pairs)


# By problem, its instances: name -> (facts, #maxint the translation needs: a number, a function
# of the facts, or None).
INSTANCES = {
    "hanoi": competition("hanoi", ["0010-hanoi_tower-29-0.lp", "0047-hanoi_tower-120-0.lp", "0004-hanoi_tower-60-0.lp"],
                         64),
    "knight": {str(n): (lambda n=n: "size(%d).\n" % n, n + 2) for n in (8, 12, 16)},
    # 4 colours near the threshold: two colourable, one not.
    "colouring": {"125-%d-%d" % (links, seed): (lambda links=links, seed=seed: colouring_facts(
        random_graph(125, links, seed), 4), None) for links, seed in ((540, 1), (540, 2), (550, 1))},
    # myciel3, 4, 5 of the graph colouring collections: chromatic numbers 4, 5, 6.
    "myciel": {"myciel%d-%d" % (k - 1, c): (lambda k=k, c=c: colouring_facts(mycielski(k), c), None)
               for k, c in ((4, 3), (5, 4), (6, 6))},
    # queen6_6, 7_7, 8_8 of the DIMACS colouring collection: chromatic numbers 7, 7, 9.
    "queengraph": {"queen%d_%d-%d" % (n, n, c): (lambda n=n, c=c: colouring_facts(queen_graph(n), c), None)
                   for n, c in ((6, 6), (7, 7), (8, 9))},
    "pigeons": {"%d-%d" % (n + 1, n): (lambda n=n: "".join("pigeon(%d).\n" % p for p in range(1, n + 2)) +
                                       "".join("hole(%d).\n" % h for h in range(1, n + 1)), None)
                for n in (6, 7, 8)},
    # 0045 last: it takes kesp the longest, and run.py --quick runs the first instance only.
    "labyrinth": competition("labyrinth", ["0060-labyrinth-13-0.lp", "0082-labyrinth-14-0.lp",
                                           "0045-labyrinth-11-0.lp"], above_largest),
    # The first 10 or 12 cities of TSPLIB instances: the whole ones take clingo minutes.
    "tsp": {"%s-%d" % (matrix, cities): (lambda matrix=matrix, cities=cities: tsp_facts(matrix + ".mat", cities), None)
            for matrix, cities in (("gr17", 10), ("gr21", 12), ("gr17", 12))},
    "ppm": competition("ppm", ["0128-ppm-120-0.lp", "0182-ppm-120-0.lp", "0093-ppm-70-0.lp"], above_largest),
    "crossing": competition("crossing", ["0030-crossing_minimization-8-0.lp", "0002-crossing_minimization-9-0.lp",
                                         "0028-crossing_minimization-8-0.lp"], above_largest),
    "partner": competition("partner", ["195-partner_units_polynomial-60-0.lp", "26-partner_units_polynomial-60-0.lp",
                                       "174-partner_units_polynomial-45-0.lp"], above_largest),
    # A knight's move adds up to two to a coordinate: #maxint the board size plus two.
    "knightholes": competition("knightholes", ["44-knight_tour-40-0.lp", "92-knight_tour-50-0.lp",
                                               "318-knight_tour-58-1.lp"], lambda facts: above_largest(facts) + 1),
}
ENCODING = {"myciel": "colouring", "queengraph": "colouring"}
OPTIMISE = {"tsp", "crossing"}


def arguments(problem):
    """kesp's and clingo's options: one answer set, or (optimisation) the optimum and its cost."""
    clingo = ["--quiet=1"] if problem in OPTIMISE else ["-n", "1", "--outf=0", "-V0"]
    return ["-silent", "-n=1"], clingo


def compare(problem, kout, cout):
    """Satisfiability, and the optimum cost for an optimisation problem."""
    if problem in OPTIMISE:
        return search_families.compare_optimum(kout, cout)
    return search_families.compare_first(kout, cout)


def texts(problem, name):
    """The kesp program and the clingo program of one instance."""
    facts, maxint = INSTANCES[problem][name]
    kesp, clingo = encodings(ENCODING.get(problem, problem))
    facts = facts()
    if callable(maxint):
        maxint = maxint(facts)
    header = "#maxint = %d.\n" % maxint if maxint else ""
    return header + kesp + facts, clingo + facts


def everything():
    return ["%s:%s" % (p, name) for p, names in INSTANCES.items() if available(p) for name in names]


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--kesp", default="build/kesp")
    ap.add_argument("--kesp-args", default="")
    ap.add_argument("--timeout", type=float, default=120)
    ap.add_argument("instances", nargs="*")
    opts = ap.parse_args()
    print("%-10s %-16s %-8s %-8s %-7s %s" % ("problem", "instance", "kesp", "clingo", "ratio", "answers"))
    for instance in opts.instances or everything():
        problem, name = instance.split(":", 1)
        kesp_text, clingo_text = texts(problem, name)
        kesp_args, clingo_args = arguments(problem)
        k, kout, c, cout = search_families.time_both(
            opts.kesp, kesp_args + opts.kesp_args.split(), kesp_text, clingo_args, clingo_text, opts.timeout)
        cells = search_families.timing_cells(problem, k, kout, c, cout, compare)
        print("%-10s %-16s %-8s %-8s %-7s %s" % ((problem, name) + cells), flush=True)


if __name__ == "__main__":
    main()
