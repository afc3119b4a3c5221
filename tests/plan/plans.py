#!/usr/bin/env python3
"""The plans that kesp prints for a planning domain must be exactly the plans of a
hand-written clingo encoding of the same domain, compared as sets.

Each encoding in domains/NAME.lp describes the trajectories of a plan given as occ(A,T)
facts, with the ground actions as action(A), the action times as step(T), the atom goal
when the goal holds at the end and abnormal when a planned action cannot be executed.
  optimistic: the plans with a trajectory that reaches the goal normally;
  optimal:    those of least cost (the encoding's #minimize);
  secure:     the optimistic plans whose every trajectory reaches the goal normally.
"""
import json
import re
import subprocess
import sys
from pathlib import Path

DOMAINS = Path(__file__).parent / "domains"

CASES = [
    ("blocks", ["-FPopt"], "optimistic"),
    ("blocks", ["-FPopt", "-planmaxactions=1"], "optimistic-sequential"),
    ("bomb", ["-FPopt"], "optimistic"),
    ("bomb", ["-FPsec"], "secure"),
    ("bomb", ["-FPsec", "-FPcheck=2"], "secure"),
    ("coin", ["-FPopt"], "optimistic"),
    ("coin", ["-FPsec"], "secure"),
    ("coin", ["-FPsec", "-FPcheck=2"], "secure"),
    ("costs", ["-FPopt"], "optimal"),
    ("toilet", ["-FPopt"], "optimistic"),
    ("toilet", ["-FPsec"], "secure"),
    ("toilet", ["-FPsec", "-FPcheck=2"], "secure"),
]

GUESS = "{ occ(A,T) : action(A) } :- step(T).\n"


def kesp_plans(kesp, name, options):
    files = [str(DOMAINS / f"{name}.plan")]
    if (DOMAINS / f"{name}.dl").exists():
        files.insert(0, str(DOMAINS / f"{name}.dl"))
    out = subprocess.run([kesp, "-silent", *options, *files], capture_output=True, text=True, check=True).stdout
    plans = set()
    for line in out.splitlines():
        match = re.match(r"PLAN[^:]*: (.*?)(  COST: .*)?$", line)
        if not match:
            continue
        steps = []
        for step in match.group(1).split("; "):
            actions = re.findall(r"\w+(?:\([^)]*\))?", re.sub(r"(:\d+|<[^>]*>)", "", step))
            steps.append(frozenset() if step == "(no action)" else frozenset(actions))
        plans.add(tuple(steps))
    return plans


def clingo_models(program, *options, models="0"):
    result = subprocess.run(["clingo", "--outf=2", "-n", models, *options, "-"], input=program, capture_output=True,
                            text=True)
    data = json.loads(result.stdout)
    return [(witness["Value"], witness.get("Costs")) for call in data["Call"] for witness in call.get("Witnesses", [])]


def plan_of(atoms, length):
    steps = [set() for _ in range(length)]
    for atom in atoms:
        match = re.match(r"occ\((.*),(\d+)\)$", atom)
        if match:
            steps[int(match.group(2))].add(match.group(1))
    return tuple(frozenset(s) for s in steps)


def clingo_plans(name, mode, length):
    encoding = (DOMAINS / f"{name}.lp").read_text()
    program = encoding + GUESS + ":- not goal.\n:- abnormal.\n#show occ/2.\n"
    if mode == "optimistic-sequential":
        program += ":- occ(A,T), occ(B,T), A < B.\n"
    if mode == "optimal":
        models = clingo_models(program, "--opt-mode=optN", "--project")
        best = min(cost for _, cost in models)
        return {plan_of(atoms, length) for atoms, cost in models if cost == best}
    plans = {plan_of(atoms, length) for atoms, _ in clingo_models(program, "--project")}
    if mode != "secure":
        return plans
    return {plan for plan in plans if not counterexample(encoding, plan)}


def counterexample(encoding, plan):
    facts = "".join(f"occ({a},{t}).\n" for t, step in enumerate(plan) for a in step)
    return bool(clingo_models(encoding + facts + ":- goal, not abnormal.\n", models="1"))


def main():
    kesp = sys.argv[1]
    failures = 0
    for name, options, mode in CASES:
        expected = kesp_plans(kesp, name, options)
        length = len(next(iter(expected))) if expected else 0
        wanted = clingo_plans(name, mode, length)
        if expected != wanted or not wanted:
            failures += 1
            print(f"FAIL {name} {' '.join(options)}: kesp {sorted(map(str, expected))} clingo {sorted(map(str, wanted))}")
        else:
            print(f"ok   {name} {' '.join(options)}: {len(wanted)} plans")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
