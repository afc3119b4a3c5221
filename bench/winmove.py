#!/usr/bin/env python3
"""Win-move game over a random acyclic move graph: a normal program that is not
stratified but whose well-founded model is total, so kesp -det and clingo both decide it
without search.

    winmove.py POSITIONS SEED > file.lp
"""
import random
import sys


def main():
    positions, seed = int(sys.argv[1]), int(sys.argv[2])
    rng = random.Random(seed)
    out = sys.stdout
    for x in range(positions):
        # Moves go to later positions only, so the graph has no cycle and no draw.
        for _ in range(rng.randint(0, 3)):
            if x + 1 < positions:
                out.write("move(%d,%d).\n" % (x, rng.randint(x + 1, min(positions - 1, x + 50))))
    out.write("win(X) :- move(X,Y), not win(Y).\n")


if __name__ == "__main__":
    main()
