"""Diagnosis benchmarks: a row of n components cut into segments of four, each segment fed
by an input of its own and probed at one point. Every probe shows a fault, so a diagnosis
needs one fault per segment: the probe at the segment's first component names it, the
probe at the second (three segments) leaves two candidates. So there are eight minimal
diagnoses of n/4 faults each, among very many non-minimal ones.

Abductive (-FDmin): a fault makes its component's signal bad, and a bad signal spreads
along the segment; the observations are the bad probes. Reiter's (-FRmin): a component
passes its input on unless abnormal; a low probe is the strong negation of its output.
clingo enumerates the subset-minimal models over the fault atoms (domain heuristic,
domRec enumeration)."""

SEGMENT = 4


def layout(n):
    """The components by segment, and the probed component of each segment."""
    segments = [list(range(s * SEGMENT + 1, (s + 1) * SEGMENT + 1)) for s in range(n // SEGMENT)]
    ambiguous = {0, len(segments) // 2, len(segments) - 1}
    probes = [seg[1] if i in ambiguous else seg[0] for i, seg in enumerate(segments)]
    return segments, probes


def edges(segments):
    return "".join("next(%d,%d).\n" % (a, b) for seg in segments for a, b in zip(seg, seg[1:]))


def abductive(n):
    segments, probes = layout(n)
    theory = edges(segments) + "bad(I) :- fault(I).\nbad(I) :- bad(J), next(J,I).\n"
    hyp = "".join("fault(%d).\n" % c for seg in segments for c in seg)
    obs = "".join("bad(%d).\n" % p for p in probes)
    clingo = (theory + "comp(1..%d).\n{ fault(I) : comp(I) }.\n" % (len(segments) * SEGMENT) +
              "".join(":- not bad(%d).\n" % p for p in probes) +
              "#heuristic fault(I) : comp(I). [1,false]\n#show fault/1.\n")
    return [(".lp", theory), (".hyp", hyp), (".obs", obs)], clingo


def reiter(n):
    segments, probes = layout(n)
    theory = (edges(segments) + "".join("in(%d).\n" % seg[0] for seg in segments) +
              "o(I) :- in(I), not ab(I).\no(I) :- o(J), next(J,I), not ab(I).\n-o(I) :- low(I).\n")
    hyp = "".join("ab(%d).\n" % c for seg in segments for c in seg)
    obs = "".join("low(%d).\n" % p for p in probes)
    clingo = (theory + "comp(1..%d).\n{ ab(I) : comp(I) }.\n" % (len(segments) * SEGMENT) +
              "".join("low(%d).\n" % p for p in probes) +
              "#heuristic ab(I) : comp(I). [1,false]\n#show ab/1.\n")
    return [(".lp", theory), (".hyp", hyp), (".obs", obs)], clingo


FAMILIES = {"diag-FDmin": ("-FDmin", abductive), "diag-FRmin": ("-FRmin", reiter)}
CLINGO_ARGS = ["0", "--heuristic=Domain", "--enum-mode=domRec"]
