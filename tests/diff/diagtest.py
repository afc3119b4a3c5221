#!/usr/bin/env python3
"""Differential test of the diagnosis front-end: random theories, hypotheses and
observations are diagnosed by kesp under every variant and by a clingo encoding written
from the definitions, and the two sets of diagnoses must agree.

Abductive diagnosis: D is a set of hypotheses such that the theory with D has an answer set
in which the observations hold. Reiter's diagnosis: the theory with the observations, with
ab(c) for every c in D and no other ab atom, has an answer set. The single-error variants
keep the diagnoses of one hypothesis, the minimal ones those with no smaller diagnosis
inside (filtered here from all diagnoses), the penalized one the diagnoses whose true
hypothesis atoms weigh least.

    diagtest.py --kesp build/kesp --seed 1 --count 100
"""
import argparse
import json
import os
import random
import subprocess
import sys
import tempfile

VARIANTS = ["-FD", "-FDmin", "-FDsingle", "-FDmincost", "-FR", "-FRmin", "-FRsingle"]


class Problem:
    def __init__(self, variant):
        self.variant = variant
        self.theory = []  # (kesp text, clingo text)
        self.hypotheses = []  # (atom, weight)
        self.observations = []  # (atom, negative)

    def reiter(self):
        return self.variant.startswith("-FR")

    def files(self):
        theory = "\n".join(k for k, _ in self.theory) + "\n"
        weighted = self.variant == "-FDmincost"
        hyp = "".join("%s.%s\n" % (a, " [%d]" % w if weighted else "") for a, w in self.hypotheses)
        obs = "".join("%s%s.\n" % ("not " if n else "", a) for a, n in self.observations)
        return theory, hyp, obs

    def describe(self):
        theory, hyp, obs = self.files()
        return "%s\n--- theory\n%s--- hypotheses\n%s--- observations\n%s" % (self.variant, theory, hyp, obs)


class Generator:
    """Theories over p0..p3 (arity 0 or 1 over the domain dom), hypotheses h0..h3 or
    ab(c1)..ab(c4). Each variant gets only what it accepts: no disjunction and no negation
    for the abductive minimal one, negation only of ab for Reiter's. Constraints of the
    minimal variants keep one polarity (all of their non-ab literals positive, or all
    negative), for which dropping one hypothesis at a time decides minimality."""

    def __init__(self, rng, variant):
        self.rng = rng
        self.variant = variant
        self.minimal = variant in ("-FDmin", "-FRmin")
        self.reiter = variant.startswith("-FR")
        self.disjunctive = not self.minimal and rng.random() < 0.4
        self.strong = rng.random() < 0.4
        self.preds = [("p%d" % i, rng.choice([0, 1])) for i in range(4)]
        self.heads = []  # observations lean towards what the rules derive
        if self.reiter:
            self.hyps = ["ab(c%d)" % i for i in range(1, rng.randint(1, 4) + 1)]
        else:
            self.hyps = []
            for i in range(rng.randint(0, 4)):
                self.hyps.append("h%d" % i if rng.random() < 0.6 else "h%d(%s)" % (i, rng.choice("ab")))

    def atom(self, variable=True):
        name, arity = self.rng.choice(self.preds)
        if self.strong and self.rng.random() < 0.3:
            name = "-" + name
        if arity == 0:
            return name
        return "%s(%s)" % (name, "X" if variable and self.rng.random() < 0.7 else self.rng.choice("ab"))

    def body_atom(self):
        if self.hyps and self.rng.random() < 0.5 and not (self.reiter and self.minimal):
            return self.rng.choice(self.hyps)
        return self.atom()

    def negative_atom(self):
        if self.reiter:
            return self.rng.choice(self.hyps)
        return self.atom()

    def rule(self):
        rng = self.rng
        size = rng.randint(2, 3) if self.disjunctive and rng.random() < 0.5 else 1
        head = [self.atom() for _ in range(size)]
        self.heads += head
        if self.reiter and not self.minimal and rng.random() < 0.1:
            head = [rng.choice(self.hyps)]
        pos = [self.body_atom() for _ in range(rng.randint(0, 3 if self.minimal else 2))]
        neg = []
        if not self.variant == "-FDmin" and rng.random() < 0.5:
            neg = [self.negative_atom() for _ in range(rng.randint(1, 2))]
        return head, pos, neg

    def statement(self, head, pos, neg):
        """kesp and clingo text; dom(X) binds X wherever it occurs."""
        everything = head + pos + neg
        body = (["dom(X)"] if any("(X)" in a for a in everything) else []) + pos + ["not " + n for n in neg]
        tail = (" :- " + ", ".join(body)) if body else ""
        return (" v ".join(head) + tail + ".", " | ".join(head) + tail + ".")

    def constraint(self):
        rng = self.rng
        polarity = rng.choice(["pos", "neg", "mixed"]) if not self.minimal else rng.choice(["pos", "neg"])
        pos, neg = [], []
        for _ in range(rng.randint(1, 2)):
            if polarity == "pos" or (polarity == "mixed" and rng.random() < 0.5):
                pos.append(self.atom())
            else:
                neg.append(self.atom())
        if self.reiter:
            # negative literals other than ab are refused; ab in a positive literal would make
            # consistency depend on D both ways
            neg = [rng.choice(self.hyps) for _ in neg]
            if not pos and not neg:
                pos = [self.atom()]
        return self.statement([], pos, neg)

    def problem(self):
        rng = self.rng
        prob = Problem(self.variant)
        prob.theory.append(("dom(a). dom(b).", "dom(a). dom(b)."))
        for _ in range(rng.randint(0, 2)):
            fact = self.atom(variable=False)
            prob.theory.append((fact + ".", fact + "."))
        for _ in range(rng.randint(1, 6)):
            prob.theory.append(self.statement(*self.rule()))
        for _ in range(rng.randint(0, 1)):
            k, c = self.constraint()
            prob.theory.append((k[1:] if k.startswith(" ") else k, c[1:] if c.startswith(" ") else c))
        prob.hypotheses = [(h, rng.randint(1, 5)) for h in self.hyps]
        negative_allowed = self.variant != "-FDmin"
        for _ in range(rng.randint(0, 2)):
            atom = self.atom(variable=False)
            if self.heads and rng.random() < 0.7:
                atom = rng.choice(self.heads).replace("(X)", "(%s)" % rng.choice("ab"))
            if atom not in [a for a, _ in prob.observations]:
                prob.observations.append((atom, negative_allowed and rng.random() < 0.3))
        return prob


# --- kesp ---

def kesp_diagnoses(kesp, prob, timeout):
    theory, hyp, obs = prob.files()
    with tempfile.TemporaryDirectory() as d:
        paths = []
        for name, text in (("t.lp", theory), ("t.hyp", hyp), ("t.obs", obs)):
            path = os.path.join(d, name)
            with open(path, "w") as f:
                f.write(text)
            paths.append(path)
        r = subprocess.run([kesp, "-silent", prob.variant] + paths, capture_output=True, text=True,
                           timeout=timeout)
    if r.returncode != 0:
        return ("error", r.returncode, r.stderr.strip())
    found = set()
    for line in r.stdout.splitlines():
        if line.startswith("Diagnosis:"):
            found.add(frozenset(line[len("Diagnosis:"):].split()))
    return ("diagnoses", found)


# --- clingo ---

def clingo_encoding(prob, single):
    lines = [c for _, c in prob.theory]
    for k, (atom, _) in enumerate(prob.hypotheses, 1):
        lines.append("hyp(%d)." % k)
        lines.append("%s :- sol(%d)." % (atom, k))
        if prob.reiter():
            lines.append(":- %s, not sol(%d)." % (atom, k))
    lines.append("1 { sol(K) : hyp(K) } 1." if single else "{ sol(K) : hyp(K) }.")
    for atom, negative in prob.observations:
        if prob.reiter():
            lines.append((":- %s." if negative else "%s.") % atom)
        else:
            lines.append((":- %s." if negative else ":- not %s.") % atom)
    if prob.variant == "-FDmincost":
        for k, (atom, weight) in enumerate(prob.hypotheses, 1):
            lines.append(":~ %s. [%d@1,%d]" % (atom, weight, k))
    lines.append("#show sol/1.")
    return "\n".join(lines) + "\n"


def clingo_diagnoses(prob, timeout):
    single = prob.variant in ("-FDsingle", "-FRsingle")
    if single and not prob.hypotheses:
        return ("error", 1, "Cannot perform single error diagnostic reasoning without hypotheses.")
    with tempfile.NamedTemporaryFile("w", suffix=".lp") as f:
        f.write(clingo_encoding(prob, single))
        f.flush()
        args = ["clingo", f.name, "0", "--outf=2"]
        if prob.variant == "-FDmincost":
            args.append("--opt-mode=optN")
        r = subprocess.run(args, capture_output=True, text=True, timeout=timeout)
    data = json.loads(r.stdout)
    witnesses = [w for call in data["Call"] for w in call.get("Witnesses", [])]
    if prob.variant == "-FDmincost":
        optimal = data["Models"].get("Optimal", len(witnesses))
        witnesses = witnesses[len(witnesses) - optimal:] if optimal else []
    names = [a for a, _ in prob.hypotheses]
    found = {frozenset(names[int(s[4:-1]) - 1] for s in w["Value"]) for w in witnesses}
    if prob.variant in ("-FDmin", "-FRmin"):
        found = {d for d in found if not any(o < d for o in found)}
    return ("diagnoses", found)


def run(kesp, seed, count, timeout=20):
    """Checks count problems, the variants in turn; prints each disagreement (at most five)
    and returns their number."""
    failures = 0
    for i in range(count):
        rng = random.Random(seed * 7919 + i)
        variant = VARIANTS[i % len(VARIANTS)]
        prob = Generator(rng, variant).problem()
        k = kesp_diagnoses(kesp, prob, timeout)
        c = clingo_diagnoses(prob, timeout)
        if k != c:
            failures += 1
            print("=== diagnosis problem %d (seed %d) disagrees" % (i, seed))
            print(prob.describe())
            print("--- kesp:   %s" % (k,))
            print("--- clingo: %s" % (c,))
            if failures >= 5:
                break
    print("diagnosis: %d problems, %d failed" % (i + 1 if count else 0, failures))
    return failures


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--kesp", required=True)
    ap.add_argument("--seed", type=int, default=1)
    ap.add_argument("--count", type=int, default=100)
    ap.add_argument("--timeout", type=float, default=20)
    opts = ap.parse_args()
    return 1 if run(opts.kesp, opts.seed, opts.count, opts.timeout) else 0


if __name__ == "__main__":
    sys.exit(main())
