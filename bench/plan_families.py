"""Planning families of the benchmark suite: each instance is a background program and a
planning file for kesp, and an encoding of the same domain for clingo.

blocks(n): a tower of n blocks is reversed, one move per step, at the optimal length n;
    every plan of that length (kesp -FPopt, clingo projected on the moves).
bomb(n): n packages, each armed or not: unknown at the start; dunking one disarms it, one
    dunk per step, length n. The secure plans are the n! orders of dunking (kesp -FPsec,
    clingo by saturation over the initial states).
"""

BLOCKS_PLAN = """fluents: on(B,L) requires block(B), location(L).
         blocked(B) requires block(B).
actions: move(B,L) requires block(B), location(L).
always:
  executable move(B,L) if B != L.
  nonexecutable move(B,L) if blocked(B).
  nonexecutable move(B,L) if blocked(L).
  caused on(B,L) after move(B,L).
  caused -on(B,L) after move(B,L1), on(B,L), L != L1.
  inertial on(B,L).
  caused blocked(B) if on(B1,B).
  noConcurrency.
"""

BLOCKS_CLINGO = """location(table).
location(B) :- block(B).
{ occ(B,L,T) : block(B), location(L), B != L } 1 :- step(T).
:- occ(B,L,T), blocked(B,T).
:- occ(B,L,T), blocked(L,T).
on(B,L,T+1) :- occ(B,L,T).
non(B,L,T+1) :- occ(B,L1,T), on(B,L,T), L != L1.
on(B,L,T+1) :- on(B,L,T), not non(B,L,T+1), step(T).
blocked(B,T) :- on(B1,B,T), block(B).
:- on(B,L,T), non(B,L,T).
#show occ/3.
"""


def blocks(n):
    names = ["b%d" % i for i in range(1, n + 1)]
    facts = "".join("block(%s).\n" % b for b in names)
    below = names[1:] + ["table"]
    initial = " ".join("on(%s,%s)." % (b, l) for b, l in zip(names, below))
    goal = ", ".join("on(%s,%s)" % (l, b) for b, l in zip(names, below) if l != "table")
    goal += ", on(%s,table)" % names[0]
    plan = BLOCKS_PLAN + "initially: %s\ngoal: %s ? (%d)\n" % (initial, goal, n)
    clingo_initial = "".join("on(%s,%s,0).\n" % (b, l) for b, l in zip(names, below))
    clingo_goal = ":- not on(%s,table,%d).\n" % (names[0], n) + "".join(
        ":- not on(%s,%s,%d).\n" % (l, b, n) for b, l in zip(names, below) if l != "table")
    clingo = facts + "step(0..%d).\n" % (n - 1) + clingo_initial + clingo_goal + BLOCKS_CLINGO
    return facts + "location(table).\nlocation(B) :- block(B).\n", plan, clingo


BOMB_PLAN = """fluents: armed(P) requires pkg(P).
actions: dunk(P) requires pkg(P).
always:
  executable dunk(P).
  caused -armed(P) after dunk(P).
  inertial armed(P).
  inertial -armed(P).
  noConcurrency.
initially: total armed(P).
"""

# A plan is secure when the goal holds from every initial state: the initial states are
# guessed disjunctively and saturated once the goal holds, so that an answer set remains
# exactly for a plan that reaches the goal from all of them.
BOMB_CLINGO = """{ occ(P,T) : pkg(P) } 1 :- step(T).
armed0(P) | disarmed(P,0) :- pkg(P).
armed0(P) :- secure, pkg(P).
disarmed(P,0) :- secure, pkg(P).
disarmed(P,T+1) :- occ(P,T).
disarmed(P,T+1) :- disarmed(P,T), step(T).
:- not secure.
#show occ/2.
"""


def bomb(n):
    packages = ["p%d" % i for i in range(1, n + 1)]
    facts = "".join("pkg(%s).\n" % p for p in packages)
    goal = ", ".join("-armed(%s)" % p for p in packages)
    plan = BOMB_PLAN + "goal: %s ? (%d)\n" % (goal, n)
    secure = "secure :- %s.\n" % ", ".join("disarmed(%s,%d)" % (p, n) for p in packages)
    clingo = facts + "step(0..%d).\n" % (n - 1) + secure + BOMB_CLINGO
    return facts, plan, clingo
