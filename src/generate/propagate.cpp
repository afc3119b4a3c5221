// Propagation: keeps the counters of every rule and constraint in step with the
// interpretation and draws the consequences of each assignment.
//
// Invariants whenever the queue is empty, for every rule r that is not satisfied:
// undefinedHead counts its open head atoms, mbtHead the MUST_BE_TRUE ones; undefinedPosBody
// its open positive body atoms, mbtPosBody the MUST_BE_TRUE ones; undefinedNegBody its
// UNDEFINED negative body atoms. A satisfied rule's counters are frozen. For every atom a,
// potentiallySupportingRules counts the rules with a in the head that are unsatisfied or
// whose supportedHeadPos names a; a true or MUST_BE_TRUE atom needs one of them.
//
// An assignment only updates the value and queues it; its consequences are drawn when
// Propagate takes it from the queue, so counters may lag behind values that are still
// queued. They then over-count open literals, which delays a derivation but never makes
// a wrong one: the scans for "the first UNDEFINED literal" look at the values themselves.
//
// Example, the rule a v b :- c. with c true: c's turn makes undefinedPosBody 0, so u(r) is
// 2 (a and b). When a becomes FALSE, undefinedHead drops to 1, u(r) to 1, and
// Propagate_DeriveFromRule makes b TRUE_FROM_UNDEFINED; b's turn then satisfies the rule by
// its head and records b as the atom it supports.
#include <cassert>

#include "generate/generate.hpp"

namespace {

// The first atom of atoms whose value is accepted, or ~0u.
template <class ACCEPT>
uint32_t firstAtom(std::span<const uint32_t> atoms, const GINTERPRET &I, ACCEPT accept) {
    for (uint32_t a : atoms)
        if (accept(I[a])) return a;
    return ~0u;
}

bool isUndefined(TruthValue v) { return v == UNDEFINED; }

}  // namespace

// --- assignments ---

void MODEL_GENERATOR::assign(uint32_t atom, TruthValue value, GINTERPRET &I) {
    countAssignment(atom, I[atom], value);
    I.assign(atom, value);
    propagationQueue_.push(value, atom);
}

void MODEL_GENERATOR::countAssignment(uint32_t atom, TruthValue from, TruthValue to) {
    HeuristicCounters &count = currentCounters;
    unsigned support = potentiallySupportingRules_[atom];
    if (from == UNDEFINED) ++count.undefEliminated;
    if (to == MUST_BE_TRUE) {
        ++count.mbtIntroduced;
        count.mbt2Introduced += support == 2;
        count.mbt3Introduced += support == 3;
    } else if (from == MUST_BE_TRUE) {
        ++count.mbtEliminated;
        count.mbt2Eliminated += support == 2;
        count.mbt3Eliminated += support == 3;
    }
}

void MODEL_GENERATOR::deriveTrue(uint32_t atom, GINTERPRET &I) {
    assign(atom, I[atom] == MUST_BE_TRUE ? TRUE_FROM_MUST_BE_TRUE : TRUE_FROM_UNDEFINED, I);
}

unsigned MODEL_GENERATOR::decreaseSupport(uint32_t atom, const GINTERPRET &I) {
    supportTrail_.push(currentLevel, atom);
    unsigned count = --potentiallySupportingRules_[atom];
    TruthValue v = I[atom];
    if (gusEnabled_ && v != FALSE) pushComponent(atom);
    if (v == MUST_BE_TRUE) {
        currentCounters.mbt2Introduced += count == 2;
        currentCounters.mbt3Eliminated += count == 2;
        currentCounters.mbt3Introduced += count == 3;
    }
    return count;
}

void MODEL_GENERATOR::openLevel(GINTERPRET &I) {
    assert(I.trailEnabled);
    I.pushLevel();
    levelAssumedTrue_.push_back(assumedTrueList.size());
    ++currentLevel;
}

void MODEL_GENERATOR::closeLevel(GINTERPRET &I) {
    --currentLevel;
    I.undoLevel();
    counterTrail_.undo(currentLevel);
    supportTrail_.undo(currentLevel);
    gusSourceTrail_.undo(currentLevel);
    aggregateTrail_.undo(currentLevel);
    for (size_t keep = levelAssumedTrue_.back(); assumedTrueList.size() > keep; assumedTrueList.pop_back())
        assumedTrue.remove(GATOM::fromIndex(assumedTrueList.back()));
    levelAssumedTrue_.pop_back();
}

// --- the propagation loop ---

// Draws consequences breadth-first, in the order the values were assigned. Unfounded sets
// are recomputed after the queue has run dry, and weak constraints re-examined after a
// violation raised the cost; either may queue more.
bool MODEL_GENERATOR::Propagate(GINTERPRET &I) {
    do {
        weakRecheck_ = false;
        while (!propagationQueue_.empty()) {
            auto [value, atom] = propagationQueue_.pop();
            bool consistent = true;
            switch (value) {
                case FALSE:
                    consistent = PropagateNegative(atom, I);
                    break;
                case MUST_BE_TRUE:
                    consistent = PropagateMustBeTrue(atom, I);
                    break;
                case TRUE_FROM_MUST_BE_TRUE:
                    consistent = PropagatePositiveFromMustBeTrue(atom, I);
                    break;
                case TRUE_FROM_UNDEFINED:
                    consistent = PropagatePositiveFromUndefined(atom, I);
                    break;
                case UNDEFINED:
                    break;
            }
            if (!consistent) return abandonPropagation();
        }
        for (; gusEnabled_ && !gusQueue_.empty(); gusQueue_.pop())
            if (!computeGUS(gusQueue_.front(), I)) return abandonPropagation();
        if (weakRecheck_)
            for (uint32_t c : program_.weakConstraints())
                if (!get(c, ConstraintCounter::satisfied) && possibleInferenceFromWeakConstraint(c, I.cost))
                    Propagate_DeriveFromConstraint(c, I);
    } while (!propagationQueue_.empty());
    return true;
}

bool MODEL_GENERATOR::abandonPropagation() {
    propagationQueue_.clear();
    gusQueue_.clear();
    return false;
}

// --- consequences of one assignment ---

bool MODEL_GENERATOR::PropagateNegative(uint32_t a, GINTERPRET &I) {
    if (hasAggregates && !propagateAggregates(a, FALSE, I)) return false;
    if (!literalsBecameFalse(a, true, I)) return false;
    for (uint32_t r : negBodyOccurrences(a)) {
        if (get(r, RuleCounter::satisfied)) continue;
        bool lastNegative = decrement(r, RuleCounter::undefinedNegBody) == 0;
        currentCounters.pvcIntroduced += undecidedBody(r) == 0;
        if (undecided(r) < 2) {
            if (!Propagate_DeriveFromRule(r, I)) return false;
        } else if (lastNegative && get(r, RuleCounter::undefinedPosBody) == 0 &&
                   get(r, RuleCounter::mbtHead) > 0) {
            if (!Propagate_DeriveMBTFromHead(r, I)) return false;
        }
    }
    for (uint32_t r : headOccurrences(a)) {
        if (get(r, RuleCounter::satisfied)) continue;
        currentCounters.pvcIntroduced += decrement(r, RuleCounter::undefinedHead) == 0;
        if (undecided(r) < 2 && !Propagate_DeriveFromRule(r, I)) return false;
    }
    return constraintLiteralsBecameTrue(a, false, I);
}

// A MUST_BE_TRUE atom counts as true in constraints, as open in rules.
bool MODEL_GENERATOR::PropagateMustBeTrue(uint32_t a, GINTERPRET &I) {
    if (hasAggregates && !propagateAggregates(a, MUST_BE_TRUE, I)) return false;
    if (!literalsBecameFalse(a, false, I)) return false;
    if (potentiallySupportingRules_[a] == 1 && !Propagate_OnePotentiallySupportingRule(a, I)) return false;
    for (uint32_t r : headOccurrences(a)) {
        if (get(r, RuleCounter::satisfied)) continue;
        set(r, RuleCounter::mbtHead, get(r, RuleCounter::mbtHead) + 1);
        if (get(r, RuleCounter::undefinedPosBody) == 0 && get(r, RuleCounter::undefinedNegBody) == 0 &&
            !Propagate_DeriveMBTFromHead(r, I))
            return false;
    }
    for (uint32_t r : posBodyOccurrences(a)) {
        if (get(r, RuleCounter::satisfied)) continue;
        set(r, RuleCounter::mbtPosBody, get(r, RuleCounter::mbtPosBody) + 1);
        if (undecided(r) < 2 && !Propagate_DeriveFromRule(r, I)) return false;
    }
    return constraintLiteralsBecameTrue(a, true, I);
}

bool MODEL_GENERATOR::PropagatePositiveFromUndefined(uint32_t a, GINTERPRET &I) {
    if (hasAggregates && !propagateAggregates(a, TRUE_FROM_UNDEFINED, I)) return false;
    if (!literalsBecameFalse(a, false, I)) return false;
    for (uint32_t r : headOccurrences(a))
        if (!headAtomBecameTrue(r, a, I)) return false;
    if (potentiallySupportingRules_[a] == 1 && !Propagate_OnePotentiallySupportingRule(a, I)) return false;
    for (uint32_t r : posBodyOccurrences(a))
        if (!posBodyAtomBecameTrue(r, false, I)) return false;
    return constraintLiteralsBecameTrue(a, true, I);
}

// The constraints were settled when the atom became MUST_BE_TRUE: it counted as true there.
bool MODEL_GENERATOR::PropagatePositiveFromMustBeTrue(uint32_t a, GINTERPRET &I) {
    for (uint32_t r : negBodyOccurrences(a))
        if (!Propagate_RuleBecomesSatisfiedByBody(r, I)) return false;
    for (uint32_t r : headOccurrences(a))
        if (!headAtomBecameTrue(r, a, I)) return false;
    if (potentiallySupportingRules_[a] == 1 && !Propagate_OnePotentiallySupportingRule(a, I)) return false;
    for (uint32_t r : posBodyOccurrences(a))
        if (!posBodyAtomBecameTrue(r, true, I)) return false;
    return true;
}

// The literals of atom a with the given sign became false: the rules, constraints and weak
// constraints in whose bodies they occur are satisfied.
bool MODEL_GENERATOR::literalsBecameFalse(uint32_t a, bool positive, GINTERPRET &I) {
    for (uint32_t r : positive ? posBodyOccurrences(a) : negBodyOccurrences(a))
        if (!Propagate_RuleBecomesSatisfiedByBody(r, I)) return false;
    // Most of these constraints are satisfied already: the test stays in the loop.
    for (uint32_t c : positive ? posConstraintOccurrences(a) : negConstraintOccurrences(a))
        if (!get(c, ConstraintCounter::satisfied)) satisfyConstraint(c);
    for (uint32_t c : positive ? posWeakOccurrences(a) : negWeakOccurrences(a))
        if (!get(c, ConstraintCounter::satisfied)) satisfyConstraint(c);
    return true;
}

// The literals of atom a with the given sign became true: each constraint and weak
// constraint that holds one loses an undefined literal.
bool MODEL_GENERATOR::constraintLiteralsBecameTrue(uint32_t a, bool positive, GINTERPRET &I) {
    ConstraintCounter field = positive ? ConstraintCounter::undefinedPos : ConstraintCounter::undefinedNeg;
    for (uint32_t c : positive ? posConstraintOccurrences(a) : negConstraintOccurrences(a))
        if (!constraintLostUndefined(c, field, I)) return false;
    for (uint32_t c : positive ? posWeakOccurrences(a) : negWeakOccurrences(a))
        if (!weakConstraintLostUndefined(c, field, I)) return false;
    return true;
}

// Head atom a of rule r became true: an unsatisfied rule is now satisfied by a and supports
// it; a rule that already had a true head atom supports neither of them alone.
bool MODEL_GENERATOR::headAtomBecameTrue(uint32_t r, uint32_t a, GINTERPRET &I) {
    switch (get(r, RuleCounter::satisfied)) {
        case 0:
            satisfyRule(r, 2);
            return Propagate_RuleSatisfaction_AdjustPotentialSupport(r, a, I);
        case 1:
            set(r, RuleCounter::satisfied, 3);
            return true;
        default:
            return withdrawSupport(r, I);
    }
}

// A positive body atom of rule r became true (from MUST_BE_TRUE when wasMustBeTrue).
bool MODEL_GENERATOR::posBodyAtomBecameTrue(uint32_t r, bool wasMustBeTrue, GINTERPRET &I) {
    if (get(r, RuleCounter::satisfied)) return true;
    bool lastPositive = decrement(r, RuleCounter::undefinedPosBody) == 0;
    if (wasMustBeTrue) decrement(r, RuleCounter::mbtPosBody);
    currentCounters.pvcIntroduced += undecidedBody(r) == 0;
    if (undecided(r) < 2) return Propagate_DeriveFromRule(r, I);
    if (lastPositive && get(r, RuleCounter::undefinedNegBody) == 0 && get(r, RuleCounter::mbtHead) > 0)
        return Propagate_DeriveMBTFromHead(r, I);
    return true;
}

// --- derivations from one rule or constraint ---

// u(r) < 2 and r unsatisfied: the one undecided literal is forced. A body with a
// MUST_BE_TRUE atom is not yet true, so it can only force a head atom MUST_BE_TRUE.
bool MODEL_GENERATOR::Propagate_DeriveFromRule(uint32_t r, GINTERPRET &I) {
    bool bodyTrue = get(r, RuleCounter::mbtPosBody) == 0;
    uint32_t atom;
    if (get(r, RuleCounter::undefinedHead) == 1) {
        if (bodyTrue) {
            if ((atom = firstAtom(program_.head(r), I, isOpen)) != NONE) deriveTrue(atom, I);
        } else if ((atom = firstAtom(program_.head(r), I, isUndefined)) != NONE) {
            assign(atom, MUST_BE_TRUE, I);
        }
    } else if (get(r, RuleCounter::undefinedPosBody) - get(r, RuleCounter::mbtPosBody) == 1) {
        if ((atom = firstAtom(program_.posBody(r), I, isUndefined)) != NONE) assign(atom, FALSE, I);
    } else if (get(r, RuleCounter::undefinedNegBody) == 1) {
        if ((atom = firstAtom(program_.negBody(r), I, isUndefined)) != NONE) assign(atom, MUST_BE_TRUE, I);
    } else {
        return false;  // every head atom false, the body true or about to be
    }
    return true;
}

// r's body is true: its first MUST_BE_TRUE head atom is promoted to true, which the
// stability check must confirm, as other head atoms may still be open.
bool MODEL_GENERATOR::Propagate_DeriveMBTFromHead(uint32_t r, GINTERPRET &I) {
    uint32_t q = firstAtom(program_.head(r), I, [](TruthValue v) { return v == MUST_BE_TRUE; });
    if (q == NONE) return true;
    if (potentiallySupportingRules_[q] == 1 && get(r, RuleCounter::mbtHead) > 1) return false;
    assign(q, TRUE_FROM_MUST_BE_TRUE, I);
    assumedTrue.add(GATOM::fromIndex(q));
    assumedTrueList.push_back(q);
    return true;
}

// False when the constraint has no undefined literal left (all its literals are true).
bool MODEL_GENERATOR::Propagate_DeriveFromConstraint(uint32_t c, GINTERPRET &I) {
    uint32_t atom;
    if (get(c, ConstraintCounter::undefinedPos) == 1) {
        if ((atom = firstAtom(program_.posLiterals(c), I, isUndefined)) != NONE) assign(atom, FALSE, I);
    } else if (get(c, ConstraintCounter::undefinedNeg) == 1) {
        if ((atom = firstAtom(program_.negLiterals(c), I, isUndefined)) != NONE)
            assign(atom, MUST_BE_TRUE, I);
    } else {
        return false;
    }
    return true;
}

// --- satisfaction and support ---

bool MODEL_GENERATOR::Propagate_RuleBecomesSatisfiedByBody(uint32_t r, GINTERPRET &I) {
    switch (get(r, RuleCounter::satisfied)) {
        case 0:
            satisfyRule(r, 1);
            return Propagate_RuleSatisfaction_AdjustPotentialSupport(r, NONE, I);
        case 2:
            set(r, RuleCounter::satisfied, 3);
            return withdrawSupport(r, I);
        default:
            return true;  // already satisfied by its body
    }
}

// Rule r became satisfied, by its head atom trueAtom (which it now supports) or by its body
// (NONE): every other head atom loses r as a possible support.
bool MODEL_GENERATOR::Propagate_RuleSatisfaction_AdjustPotentialSupport(uint32_t r, uint32_t trueAtom,
                                                                        GINTERPRET &I) {
    auto head = program_.head(r);
    for (size_t i = 0; i < head.size(); ++i) {
        uint32_t q = head[i];
        if (q == trueAtom) {
            set(r, RuleCounter::supportedHeadPos, uint16_t(i + 1));
            continue;
        }
        unsigned count = decreaseSupport(q, I);
        TruthValue v = I[q];
        if (count == 1 && isTrueOrMustBeTrue(v)) {
            if (!Propagate_OnePotentiallySupportingRule(q, I)) return false;
        } else if (count == 0 && v == UNDEFINED) {
            assign(q, FALSE, I);
        } else if (count == 0 && v != FALSE) {
            return false;  // a true or MUST_BE_TRUE atom without support
        }
    }
    return true;
}

bool MODEL_GENERATOR::supportsAlone(uint32_t r, uint32_t atom) const {
    uint16_t position = get(r, RuleCounter::supportedHeadPos);
    return position != 0 && program_.head(r)[position - 1] == atom;
}

// Rule r, satisfied by a true head atom, stops supporting the one it supported.
bool MODEL_GENERATOR::withdrawSupport(uint32_t r, const GINTERPRET &I) {
    uint16_t position = get(r, RuleCounter::supportedHeadPos);
    if (position == 0) return true;
    if (decreaseSupport(program_.head(r)[position - 1], I) == 0) return false;
    set(r, RuleCounter::supportedHeadPos, 0);
    return true;
}

uint32_t MODEL_GENERATOR::onlySupportingRule(uint32_t a) const {
    for (uint32_t r : headOccurrences(a))
        if (!get(r, RuleCounter::satisfied) || supportsAlone(r, a)) return r;
    return NONE;
}

// Atom a, true or MUST_BE_TRUE, has one rule left that can support it: that rule's body must
// become true and its other head atoms false.
bool MODEL_GENERATOR::Propagate_OnePotentiallySupportingRule(uint32_t a, GINTERPRET &I) {
    uint32_t r = onlySupportingRule(a);
    assert(r != NONE);
    if (r == NONE) return true;
    if (get(r, RuleCounter::mbtHead) > 1) return false;
    for (uint32_t b : program_.posBody(r))
        if (I[b] == FALSE) return false;
    for (uint32_t b : program_.negBody(r))
        if (isTrueOrMustBeTrue(I[b])) return false;
    for (uint32_t h : program_.head(r)) {
        if (h == a || I[h] == FALSE) continue;
        if (I[h] != UNDEFINED) return false;
        assign(h, FALSE, I);
    }
    // The head atoms just made false may occur in the body too.
    for (uint32_t b : program_.posBody(r)) {
        if (I[b] == FALSE) return false;
        if (I[b] == UNDEFINED) assign(b, MUST_BE_TRUE, I);
    }
    for (uint32_t b : program_.negBody(r)) {
        if (isTrueOrMustBeTrue(I[b])) return false;
        if (I[b] == UNDEFINED) assign(b, FALSE, I);
    }
    return true;
}

void MODEL_GENERATOR::satisfyRule(uint32_t r, uint16_t how) {
    ++currentCounters.satisfiedCount;
    currentCounters.pvcEliminated += get(r, RuleCounter::undefinedHead) == 0 || undecidedBody(r) == 0;
    set(r, RuleCounter::satisfied, how);
}

// A literal of constraint c, not yet satisfied, became false. A weak constraint so escapes
// its weight.
void MODEL_GENERATOR::satisfyConstraint(uint32_t c) {
    set(c, ConstraintCounter::satisfied, 1);
    if (!program_.isWeak(c)) {
        ++currentCounters.satisfiedCount;
        ++currentCounters.pvcEliminated;
    } else if (currentCounters.elimWCCost) {
        currentCounters.elimWCCost->add(program_.level(c), program_.weight(c));
    }
}

// --- constraints and weak constraints ---

// A literal of constraint c that was undefined became true: with one undefined literal
// left, it is forced; with none, the constraint is violated.
bool MODEL_GENERATOR::constraintLostUndefined(uint32_t c, ConstraintCounter field, GINTERPRET &I) {
    if (get(c, ConstraintCounter::satisfied)) return true;
    decrement(c, field);
    return undefinedLiterals(c) >= 2 || Propagate_DeriveFromConstraint(c, I);
}

// The same for a weak constraint: its last undefined literal is forced when violating it
// would cut the branch anyway; when it is violated, its weight is added to the cost.
bool MODEL_GENERATOR::weakConstraintLostUndefined(uint32_t c, ConstraintCounter field, GINTERPRET &I) {
    if (get(c, ConstraintCounter::satisfied)) return true;
    decrement(c, field);
    if (possibleInferenceFromWeakConstraint(c, I.cost)) return Propagate_DeriveFromConstraint(c, I);
    if (undefinedLiterals(c) != 0) return true;
    I.addCost(program_.level(c), program_.weight(c));
    if (exceedsBestCost(I.cost, 0, 0)) return false;
    weakRecheck_ = true;
    return true;
}

bool MODEL_GENERATOR::possibleInferenceFromWeakConstraint(uint32_t c, const COST &cost) const {
    return undefinedLiterals(c) == 1 && exceedsBestCost(cost, program_.level(c), program_.weight(c));
}

// Whether cost, with weight added at level, is beyond what the search may still accept.
bool MODEL_GENERATOR::exceedsBestCost(const COST &cost, unsigned level, unsigned weight) const {
    std::strong_ordering order = cost.compareWithAdded(level, weight, bestCost);
    return nonStrictPruning ? order > 0 : order >= 0;
}
