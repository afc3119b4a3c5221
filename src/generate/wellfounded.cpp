// The well-founded pass, and the greatest unfounded sets of the cyclic head-cycle-free
// components of the ground dependency graph.
#include "generate/generate.hpp"

// --- the first deterministic pass ---

// Atoms without any rule are false; rules, constraints and weak constraints with one
// undecided literal force it; the propagation then also makes every greatest unfounded
// set false, as init queued every cyclic head-cycle-free component.
bool MODEL_GENERATOR::ComputeWellFounded(GINTERPRET &I) {
    if (!nonStrictPruning) {
        bestCost = costBound;
        if (useCostBound) nonStrictPruning = true;
    }
    for (uint32_t a = 0; a < GINTERPRET::SIZE; ++a) {
        if (potentiallySupportingRules_[a] != 0 || I[a] == FALSE || isAggregateAtom(a)) continue;
        if (I[a] != UNDEFINED) return abandonPropagation();  // must be true, but nothing derives it
        // An atom that occurs in no body has no consequences to draw.
        if (occurrences_.occursInBody(a))
            assign(a, FALSE, I);
        else
            I.assign(a, FALSE);
    }
    for (uint32_t r = 0; r < program_.ruleCount(); ++r)
        if (!get(r, RuleCounter::satisfied) && undecided(r) < 2 && !Propagate_DeriveFromRule(r, I))
            return abandonPropagation();
    for (uint32_t c = 0; c < program_.constraintCount(); ++c)
        if (!get(c, ConstraintCounter::satisfied) && undefinedLiterals(c) < 2 &&
            !Propagate_DeriveFromConstraint(c, I))
            return abandonPropagation();
    for (uint32_t c : program_.weakConstraints())
        if (!get(c, ConstraintCounter::satisfied) && possibleInferenceFromWeakConstraint(c, I.cost))
            Propagate_DeriveFromConstraint(c, I);
    return Propagate(I);
}

void MODEL_GENERATOR::detcons(std::ostream &out, MODEL_PRINTER printModel) {
    GINTERPRET I(levels);
    init(I);
    wellFoundedInconsistent = !ComputeWellFounded(I);
    if (wellFoundedInconsistent) {
        out << "Inconsistency!\n";
    } else {
        printModel(out, facts, &I);
        out << '\n';
    }
    done();
}

// --- greatest unfounded sets ---

namespace {
constexpr TruthValue RECORDED = TRUE_FROM_MUST_BE_TRUE;
constexpr TruthValue FOUND = TRUE_FROM_UNDEFINED;
}  // namespace

void MODEL_GENERATOR::pushComponent(uint32_t atom) {
    unsigned c = depgraph_->componentOf(atom);
    if (c != DEPGRAPH<GATOM>::NONE && gusComponent_[c]) gusQueue_.push(c);
}

// The greatest unfounded set of component c: the atoms of c that cannot be derived without
// assuming atoms of c. Within a head-cycle-free component every rule has one head atom in c.
// A rule r with head atom a in c can support a when its body is not false and no head
// atom outside c is true or MUST_BE_TRUE. Each atom found supported records the rule that
// supports it (gusSource_); the records of all atoms that are not FALSE form a derivation:
// a recorded rule's body atoms in c were found supported before its head atom.
//
// A computation starts from the records: an atom whose rule no longer supports it (or
// that has none) is unsupported, and so is every atom whose recorded rule has an
// unsupported body atom in c (found through the front part of the positive-body lists,
// which holds exactly the rules whose head lies in c). Only the unsupported atoms look for
// new support, as a derivation from the supported ones: a possible support whose
// gusPendingBody unsupported body atoms in c have all been found supported supports its
// head atom; one without such body atoms supports it from outside and seeds gusAtomQueue.
// What is never found supported is unfounded: FALSE, in the component's order. The first
// computation has no records and examines every rule of the component; later ones, most
// of them after a rule that supported nothing lost its chance, examine only what changed.
//
// Example, c = {a, b} with a :- b. b :- a. b :- not x. and x UNDEFINED: b is supported
// from outside (no body atom in c), so the rule a :- b counts down to 0 and a is
// supported; nothing is unfounded. Once x is true, b's outside rule is satisfied by its
// body, b is unsupported and so is a, whose rule needs b; neither finds a new support,
// and a and b both become FALSE.
//
// gusInterpretation_ tells the atoms of c apart during a computation: FALSE; RECORDED,
// supported by its record; UNDEFINED, unsupported; FOUND, unsupported at first and found
// supported since (each such atom is queued once and counts down the rules that wait for it).
bool MODEL_GENERATOR::computeGUS(unsigned c, GINTERPRET &I) {
    gusUnsupported_.clear();
    for (uint32_t a : depgraph_->component(c)) {
        if (I[a] == FALSE) {
            gusInterpretation_[a] = FALSE;
        } else if (isAggregateAtom(a) || sourceStillSupports(a, c, I)) {
            gusInterpretation_[a] = RECORDED;
        } else {
            gusInterpretation_[a] = UNDEFINED;
            gusUnsupported_.push_back(a);
        }
    }
    for (size_t i = 0; i < gusUnsupported_.size(); ++i)
        for (uint32_t r : occurrences_.front(gusUnsupported_[i], OCCURRENCES::POS_BODY)) {
            uint32_t h = findHeadGatomInC(r, c);
            if (gusInterpretation_[h] != RECORDED || gusSource_[h] != r) continue;
            gusInterpretation_[h] = UNDEFINED;
            gusUnsupported_.push_back(h);
        }
    if (gusUnsupported_.empty()) return true;
    for (uint32_t a : gusUnsupported_) seekSupport(a, c, I);
    return propagateGUS(c, I);
}

// The rules of unsupported atom a that may still support it become candidates; one
// without unsupported body atoms in c supports it at once.
void MODEL_GENERATOR::seekSupport(uint32_t a, unsigned c, const GINTERPRET &I) {
    for (uint32_t r : headOccurrences(a)) {
        gusCandidate_[r] = 0;
        if (gusInterpretation_[a] != UNDEFINED || !possibleSupportInGUS(r, c, I)) continue;
        gusPendingBody_[r] = countUnsupportedBodyInC(r, c);
        if (gusPendingBody_[r] > 0) {
            gusCandidate_[r] = 1;
        } else {
            foundSupport(a, r);
        }
    }
}

void MODEL_GENERATOR::foundSupport(uint32_t a, uint32_t r) {
    gusInterpretation_[a] = FOUND;
    setGUSSource(a, r);
    gusAtomQueue_.push(FOUND, a);
}

bool MODEL_GENERATOR::propagateGUS(unsigned c, GINTERPRET &I) {
    size_t found = 0;
    for (; !gusAtomQueue_.empty(); ++found) {
        uint32_t b = gusAtomQueue_.pop().atom;
        for (uint32_t r : occurrences_.front(b, OCCURRENCES::POS_BODY)) {
            if (!gusCandidate_[r] || --gusPendingBody_[r] != 0) continue;
            uint32_t h = findHeadGatomInC(r, c);
            // A candidate left from an earlier computation may name a supported atom.
            if (gusInterpretation_[h] == UNDEFINED) foundSupport(h, r);
        }
    }
    if (found == gusUnsupported_.size()) return true;
    for (uint32_t a : depgraph_->component(c)) {
        if (gusInterpretation_[a] != UNDEFINED) continue;
        setGUSSource(a, NONE);
        if (isTrueOrMustBeTrue(I[a])) return false;
        if (I[a] == UNDEFINED) assign(a, FALSE, I);
    }
    return true;
}

void MODEL_GENERATOR::setGUSSource(uint32_t atom, uint32_t r) {
    if (gusSource_[atom] == r) return;
    gusSourceTrail_.push(currentLevel, atom);
    gusSource_[atom] = r;
}

// Whether the rule recorded for atom a, not FALSE, may still support it: a possible
// support without FALSE body atoms in c.
bool MODEL_GENERATOR::sourceStillSupports(uint32_t a, unsigned c, const GINTERPRET &I) const {
    uint32_t r = gusSource_[a];
    if (r == NONE || !possibleSupportInGUS(r, c, I)) return false;
    for (uint32_t b : program_.posBody(r))
        if (I[b] == FALSE && depgraph_->componentOf(b) == c && !isAggregateAtom(b)) return false;
    return true;
}

// Whether rule r, with a head atom in component c, may still support it.
bool MODEL_GENERATOR::possibleSupportInGUS(uint32_t r, unsigned c, const GINTERPRET &I) const {
    uint16_t satisfied = get(r, RuleCounter::satisfied);
    if (satisfied & 1) return false;
    return !((satisfied & 2) || get(r, RuleCounter::mbtHead) > 0) || !trueByExternal(r, c, I);
}

bool MODEL_GENERATOR::trueByExternal(uint32_t r, unsigned c, const GINTERPRET &I) const {
    for (uint32_t h : program_.head(r))
        if (depgraph_->componentOf(h) != c && isTrueOrMustBeTrue(I[h])) return true;
    return false;
}

// The body atoms of r in c that were unsupported when this computation began.
uint32_t MODEL_GENERATOR::countUnsupportedBodyInC(uint32_t r, unsigned c) const {
    uint32_t count = 0;
    for (uint32_t b : program_.posBody(r))
        count += depgraph_->componentOf(b) == c && !isAggregateAtom(b) &&
                 (gusInterpretation_[b] == UNDEFINED || gusInterpretation_[b] == FOUND);
    return count;
}

uint32_t MODEL_GENERATOR::findHeadGatomInC(uint32_t r, unsigned c) const {
    for (uint32_t h : program_.head(r))
        if (depgraph_->componentOf(h) == c) return h;
    return NONE;
}
