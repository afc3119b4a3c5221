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
        if (!get(r, RC::satisfied) && undecided(r) < 2 && !Propagate_DeriveFromRule(r, I))
            return abandonPropagation();
    for (uint32_t c = 0; c < program_.constraintCount(); ++c)
        if (!get(c, CC::satisfied) && undefinedLiterals(c) < 2 && !Propagate_DeriveFromConstraint(c, I))
            return abandonPropagation();
    for (uint32_t c : program_.weakConstraints())
        if (!get(c, CC::satisfied) && possibleInferenceFromWeakConstraint(c, I.cost))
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

void MODEL_GENERATOR::pushComponent(uint32_t atom) {
    unsigned c = depgraph_->componentOf(atom);
    if (c != DEPGRAPH<GATOM>::NONE && gusComponent_[c]) gusQueue_.push(c);
}

// The greatest unfounded set of component c: the atoms of c that cannot be derived without
// assuming atoms of c. Within a head-cycle-free component every rule has one head atom in c.
// A rule r with head atom a in c can support a when its body is not false and no head
// atom outside c is true or MUST_BE_TRUE; it does support a once its gusPendingBody
// positive body atoms in c have all been found supported. Atoms supported from outside
// seed gusAtomQueue; each atom taken from the queue counts down the pending atoms of the
// candidate rules in the front part of its positive-body list, which holds exactly the
// rules whose head lies in c. What is never found supported is unfounded: FALSE.
//
// Example, c = {a, b} with a :- b. b :- a. b :- not x. and x UNDEFINED: b is supported
// from outside (no body atom in c), so the rule a :- b counts down to 0 and a is
// supported; nothing is unfounded. Once x is true, b's outside rule is satisfied by its
// body, no atom is seeded, and a and b both become FALSE.
bool MODEL_GENERATOR::computeGUS(unsigned c, GINTERPRET &I) {
    bool allFalse = true;
    for (uint32_t a : depgraph_->component(c)) {
        bool isFalse = I[a] == FALSE;
        gusInterpretation_[a] = isFalse ? FALSE : UNDEFINED;
        allFalse &= isFalse;
        for (uint32_t r : headOccurrences(a)) {
            gusCandidate_[r] = 0;
            if (isFalse || gusInterpretation_[a] != UNDEFINED || !possibleSupportInGUS(r, c, I)) continue;
            gusPendingBody_[r] = countPosBodyOccInC(r, c);
            if (gusPendingBody_[r] > 0) {
                gusCandidate_[r] = 1;
            } else {
                gusInterpretation_[a] = TRUE_FROM_UNDEFINED;
                gusAtomQueue_.push(TRUE_FROM_UNDEFINED, a);
            }
        }
    }
    return allFalse || propagateGUS(c, I);
}

bool MODEL_GENERATOR::propagateGUS(unsigned c, GINTERPRET &I) {
    while (!gusAtomQueue_.empty()) {
        uint32_t b = gusAtomQueue_.pop().atom;
        for (uint32_t r : occurrences_.front(b, OCCURRENCES::POS_BODY)) {
            if (!gusCandidate_[r] || --gusPendingBody_[r] != 0) continue;
            uint32_t h = findHeadGatomInC(r, c);
            if (gusInterpretation_[h] == TRUE_FROM_UNDEFINED) continue;
            gusInterpretation_[h] = TRUE_FROM_UNDEFINED;
            gusAtomQueue_.push(TRUE_FROM_UNDEFINED, h);
        }
    }
    for (uint32_t a : depgraph_->component(c)) {
        if (gusInterpretation_[a] != UNDEFINED || isAggregateAtom(a)) continue;
        if (isTrueOrMustBeTrue(I[a])) return false;
        if (I[a] == UNDEFINED) assign(a, FALSE, I);
    }
    return true;
}

// Whether rule r, with a head atom in component c, may still support it.
bool MODEL_GENERATOR::possibleSupportInGUS(uint32_t r, unsigned c, const GINTERPRET &I) const {
    uint16_t satisfied = get(r, RC::satisfied);
    if (satisfied & 1) return false;
    return !((satisfied & 2) || get(r, RC::mbtHead) > 0) || !trueByExternal(r, c, I);
}

bool MODEL_GENERATOR::trueByExternal(uint32_t r, unsigned c, const GINTERPRET &I) const {
    for (uint32_t h : program_.head(r))
        if (depgraph_->componentOf(h) != c && isTrueOrMustBeTrue(I[h])) return true;
    return false;
}

uint32_t MODEL_GENERATOR::countPosBodyOccInC(uint32_t r, unsigned c) const {
    uint32_t count = 0;
    for (uint32_t b : program_.posBody(r)) count += depgraph_->componentOf(b) == c && !isAggregateAtom(b);
    return count;
}

uint32_t MODEL_GENERATOR::findHeadGatomInC(uint32_t r, unsigned c) const {
    for (uint32_t h : program_.head(r))
        if (depgraph_->componentOf(h) == c) return h;
    return NONE;
}
