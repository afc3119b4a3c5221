// Aggregate propagation: keeps the bounds of every aggregate function in step with the
// values of its set atoms, decides the aggregate atoms whose guards the bounds satisfy or
// exclude, and forces the set atoms that an aggregate atom which must be true, or is
// false, leaves no choice about.
//
// Bounds. For function f, aggregateBounds_[f] holds the smallest and largest value the
// aggregate can still take given the set atoms already propagated: a MUST_BE_TRUE set
// atom counts as true. Before every change the old bounds are pushed on aggregateTrail_,
// so closing a level restores them. Example: 1 <= #count{p(a), p(b)} <= 1 starts with
// bounds [0, 2]; p(a) true makes them [1, 2]; if the aggregate must be true, lower = 1 =
// U, so p(b) becomes FALSE, whose turn makes them [1, 1] and the aggregate true.
//
// Like the rule counters, bounds may lag behind values still queued: they then still count
// an element that became false as possible, and leave out one that became true. Every
// forcing below stays sound under such bounds (a lagging upper bound only overestimates,
// a lagging lower bound only underestimates), and the element's own turn catches up.
#include <algorithm>
#include <cassert>
#include <climits>

#include "generate/generate.hpp"

namespace {

const AGGREGATEATOM &aggregateOf(uint32_t atom) {
    return GATOM::fromIndex(atom).getTheRealOne().getAggregate();
}
const AGGREGATEFUNCTION &functionNumbered(uint32_t f) { return *AGGREGATEATOM::i2hAggregateFunctionTable[f]; }

}  // namespace

// --- set-up ---

bool MODEL_GENERATOR::initialiseAggregates(GINTERPRET &I) {
    unsigned functions = aggregateFunctionCount;
    aggregateFunctionOfAtom_.assign(GINTERPRET::SIZE, NONE);
    aggregateAtomsByFunction_.assign(functions, {});
    aggregateTrail_.release();
    auto visit = [&](std::span<const uint32_t> atoms) {
        for (uint32_t a : atoms)
            if (aggregateFunctionOfAtom_[a] == NONE && isAggregateAtom(a))
                updateAggregatesLinearStructures(a);
    };
    for (uint32_t r = 0; r < program_.ruleCount(); ++r) {
        visit(program_.posBody(r));
        visit(program_.negBody(r));
    }
    for (uint32_t c = 0; c < program_.allConstraintCount(); ++c) {
        visit(program_.posLiterals(c));
        visit(program_.negLiterals(c));
    }
    buildAggregateOccurrences(I);
    for (uint32_t f = 0; f < functions; ++f)
        if (!aggregateAtomsByFunction_[f].empty() && !PropagateAggregateBoundUpdate(f, I)) return false;
    return true;
}

void MODEL_GENERATOR::updateAggregatesLinearStructures(uint32_t g) {
    uint32_t f = aggregateOf(g).functionIndex;
    aggregateFunctionOfAtom_[g] = f;
    aggregateAtomsByFunction_[f].push_back(g);
}

/*
 * The elements of every function in use, in set order, and each set atom's occurrences.
 * An atom occurs at most once in one set (its instance determines the element's terms),
 * so one occurrence per function and element. The bounds start from grounding's and take
 * in the set atoms that I has already decided.
 */
void MODEL_GENERATOR::buildAggregateOccurrences(const GINTERPRET &I) {
    unsigned functions = aggregateFunctionCount;
    aggregateElementStart_.assign(functions + 1, 0);
    aggregateElements_.clear();
    aggregateOccurrenceStart_.assign(GINTERPRET::SIZE + 1, 0);
    aggregateBounds_.assign(functions, AGGREGATE_BOUNDS{});
    for (uint32_t f = 0; f < functions; ++f) {
        const AGGREGATEFUNCTION &function = functionNumbered(f);
        aggregateBounds_[f] = function;
        if (!aggregateAtomsByFunction_[f].empty() && function.groundSet)
            for (const GROUND_SET_ELEMENT &element : *function.groundSet) {
                uint32_t a = element.atom.getIndex();
                aggregateElements_.push_back({a, function.valueOf(element.terms)});
                ++aggregateOccurrenceStart_[a + 1];
            }
        aggregateElementStart_[f + 1] = static_cast<uint32_t>(aggregateElements_.size());
    }
    for (uint32_t a = 0; a < GINTERPRET::SIZE; ++a)
        aggregateOccurrenceStart_[a + 1] += aggregateOccurrenceStart_[a];
    aggregateOccurrences_.resize(aggregateElements_.size());
    std::vector<uint32_t> next(aggregateOccurrenceStart_.begin(), aggregateOccurrenceStart_.end() - 1);
    for (uint32_t f = 0; f < functions; ++f) {
        const AGGREGATEFUNCTION &function = functionNumbered(f);
        AGGREGATE_BOUNDS &b = aggregateBounds_[f];
        bool decided = false;
        for (const AGGREGATE_ELEMENT &e : aggregateElements(f)) {
            aggregateOccurrences_[next[e.atom]++] = {f, e.value};
            decided = decided || I[e.atom] != UNDEFINED;
        }
        if (!decided) continue;
        if (function.kind == AGGREGATEFUNCTION::MAX) b.undefinedExtreme = findMaxUndefInAggregateSet(f, I);
        if (function.kind == AGGREGATEFUNCTION::MIN) b.undefinedExtreme = findMinUndefInAggregateSet(f, I);
        for (const AGGREGATE_ELEMENT &e : aggregateElements(f))
            if (I[e.atom] != UNDEFINED) function.updateBounds(b, e.value, isTrueOrMustBeTrue(I[e.atom]));
    }
}

// --- bounds after a set atom changed ---

bool MODEL_GENERATOR::propagateAggregates(uint32_t a, TruthValue value, GINTERPRET &I) {
    if (aggregateFunctionOfAtom_[a] == NONE) return PropagateInAggregate(a, I, value != FALSE);
    if (value == TRUE_FROM_UNDEFINED) return true;
    return decideAggregateAtom(a, I);
}

bool MODEL_GENERATOR::PropagateInAggregate(uint32_t a, GINTERPRET &I, bool positive) {
    for (const AGGREGATE_OCCURRENCE &occurrence : aggregateOccurrences(a)) {
        uint32_t f = occurrence.function;
        aggregateTrail_.push(currentLevel, f);
        updateAggregate(occurrence, I);
        functionNumbered(f).updateBounds(aggregateBounds_[f], occurrence.value, positive);
        if (!PropagateAggregateBoundUpdate(f, I)) return false;
    }
    return true;
}

// The element has been decided: if it became false and held the undefined extreme of a
// #max or #min, the next one takes its place.
void MODEL_GENERATOR::updateAggregate(const AGGREGATE_OCCURRENCE &occurrence, const GINTERPRET &I) {
    uint32_t f = occurrence.function;
    AGGREGATE_BOUNDS &b = aggregateBounds_[f];
    if (occurrence.value != b.undefinedExtreme) return;
    switch (functionNumbered(f).kind) {
        case AGGREGATEFUNCTION::MAX:
            b.undefinedExtreme = findMaxUndefInAggregateSet(f, I);
            break;
        case AGGREGATEFUNCTION::MIN:
            b.undefinedExtreme = findMinUndefInAggregateSet(f, I);
            break;
        default:
            break;
    }
}

/*
 * The extreme value of the elements that are not false. Counting the true ones too keeps
 * the bounds sound while assignments wait in the queue: an element that is already true,
 * or MUST_BE_TRUE, but not yet entered into trueExtreme must not vanish from the bounds.
 * It changes nothing once entered, as the true extreme covers it. Example: #max over
 * values 3 and 4; 3 becomes MUST_BE_TRUE, then 4 FALSE, and 4's turn comes first: the
 * undefined extreme must fall to 3, not to nothing, or the aggregate would look empty.
 */
int MODEL_GENERATOR::findMaxUndefInAggregateSet(uint32_t f, const GINTERPRET &I) const {
    auto elements = aggregateElements(f);
    for (auto e = elements.rbegin(); e != elements.rend(); ++e)
        if (I[e->atom] != FALSE) return e->value;
    return INT_MIN;
}

int MODEL_GENERATOR::findMinUndefInAggregateSet(uint32_t f, const GINTERPRET &I) const {
    for (const AGGREGATE_ELEMENT &e : aggregateElements(f))
        if (I[e.atom] != FALSE) return e.value;
    return INT_MAX;
}

bool MODEL_GENERATOR::PropagateAggregateBoundUpdate(uint32_t f, GINTERPRET &I) {
    for (uint32_t g : aggregateAtomsByFunction_[f])
        if (!decideAggregateAtom(g, I)) return false;
    return true;
}

// Decides g when its bounds lie within or outside its guards, then draws what its value
// demands of the set atoms; false when its value contradicts the bounds.
bool MODEL_GENERATOR::decideAggregateAtom(uint32_t g, GINTERPRET &I) {
    const AGGREGATE_BOUNDS &b = aggregateBounds_[aggregateFunctionOfAtom_[g]];
    GUARD_VALUES guards = aggregateOf(g).guardValues();
    TruthValue v = I[g];
    if (!guards.canBeTrue(b)) {
        if (isTrueOrMustBeTrue(v)) return false;
        if (v == UNDEFINED) assign(g, FALSE, I);
    } else if (guards.isCertainlyTrue(b)) {
        if (v == FALSE) return false;
        if (isOpen(v)) deriveTrue(g, I);
    }
    if (I[g] == MUST_BE_TRUE) PropagateMustBeTrueAggregate(g, I);
    if (I[g] == FALSE) PropagateFalseAggregate(g, I);
    return true;
}

// --- set atoms forced by an aggregate atom ---

void MODEL_GENERATOR::PropagateMustBeTrueAggregate(uint32_t g, GINTERPRET &I) {
    uint32_t f = aggregateFunctionOfAtom_[g];
    GUARD_VALUES guards = aggregateOf(g).guardValues();
    switch (functionNumbered(f).kind) {
        case AGGREGATEFUNCTION::COUNT:
            return PropagateMustBeTrueCount(f, guards, I);
        case AGGREGATEFUNCTION::SUM:
        case AGGREGATEFUNCTION::AVG:
            return PropagateMustBeTrueSum(f, guards, I);
        case AGGREGATEFUNCTION::TIMES:
            return PropagateMustBeTrueTimes(f, guards, I);
        case AGGREGATEFUNCTION::MAX:
            return PropagateMustBeTrueMax(f, guards, I);
        default:
            return;  // #min is decided from its bounds alone
    }
}

void MODEL_GENERATOR::PropagateFalseAggregate(uint32_t g, GINTERPRET &I) {
    uint32_t f = aggregateFunctionOfAtom_[g];
    GUARD_VALUES guards = aggregateOf(g).guardValues();
    switch (functionNumbered(f).kind) {
        case AGGREGATEFUNCTION::COUNT:
            return PropagateFalseCount(f, guards, I);
        case AGGREGATEFUNCTION::SUM:
        case AGGREGATEFUNCTION::AVG:
            return PropagateFalseSum(f, guards, I);
        case AGGREGATEFUNCTION::TIMES:
            return PropagateFalseTimes(f, guards, I);
        case AGGREGATEFUNCTION::MAX:
            return PropagateFalseMax(f, guards, I);
        default:
            return;
    }
}

/*
 * Every forcing scan walks the undefined elements by decreasing value (the set is ordered
 * by its terms, the value first) and stops at the first element it cannot force, since
 * no smaller value can be forced either. Example: #sum, U = 5, lower = 3 and undefined
 * values 4, 3, 1 with the aggregate true: 4 and 3 would exceed 5 and become FALSE; 1 ends
 * the scan.
 */
namespace {

// decide(v) tells what an undefined element of value v becomes: FALSE, MUST_BE_TRUE, or
// UNDEFINED to end the scan; force makes the assignment.
template <class ELEMENT, class DECIDE, class FORCE>
void scanUndefined(std::span<const ELEMENT> elements, const GINTERPRET &I, DECIDE decide, FORCE force) {
    for (auto e = elements.rbegin(); e != elements.rend(); ++e) {
        if (I[e->atom] != UNDEFINED) continue;
        TruthValue forced = decide(static_cast<long long>(e->value));
        if (forced == UNDEFINED) return;
        force(e->atom, forced);
    }
}

}  // namespace

void MODEL_GENERATOR::PropagateMustBeTrueCount(uint32_t f, GUARD_VALUES guards, GINTERPRET &I) {
    const AGGREGATE_BOUNDS &b = aggregateBounds_[f];
    if (b.lowerBound == guards.highest())
        forceEveryUndefined(f, FALSE, I);
    else if (b.upperBound == guards.lowest())
        forceEveryUndefined(f, MUST_BE_TRUE, I);
}

void MODEL_GENERATOR::PropagateFalseCount(uint32_t f, GUARD_VALUES guards, GINTERPRET &I) {
    const AGGREGATE_BOUNDS &b = aggregateBounds_[f];
    long long l = guards.lowest(), u = guards.highest();
    if (b.lowerBound >= l && b.upperBound - 1 == u)
        forceEveryUndefined(f, MUST_BE_TRUE, I);  // the count must pass U: every possible element is needed
    else if (u >= b.upperBound && l == b.lowerBound + 1LL)
        forceEveryUndefined(f, FALSE, I);  // the count must stay below L: no further element may be true
}

// No element becomes undefined again before the level is closed, which restores the flag
// with the bounds.
void MODEL_GENERATOR::forceEveryUndefined(uint32_t f, TruthValue forced, GINTERPRET &I) {
    if (!aggregateBounds_[f].undefinedLeft) return;
    for (const AGGREGATE_ELEMENT &e : aggregateElements(f))
        if (I[e.atom] == UNDEFINED) assign(e.atom, forced, I);
    aggregateTrail_.push(currentLevel, f);
    aggregateBounds_[f].undefinedLeft = false;
}

void MODEL_GENERATOR::PropagateMustBeTrueSum(uint32_t f, GUARD_VALUES guards, GINTERPRET &I) {
    long long lower = aggregateBounds_[f].lowerBound, upper = aggregateBounds_[f].upperBound;
    long long l = guards.lowest(), u = guards.highest();
    scanUndefined(
        aggregateElements(f), I,
        [&](long long v) {
            if (u < lower + v) return FALSE;
            if (upper - v < l) return MUST_BE_TRUE;
            return UNDEFINED;
        },
        [&](uint32_t a, TruthValue forced) { assign(a, forced, I); });
}

// False: the sum must stay below L when it cannot pass U, and pass U when it cannot stay
// below L.
void MODEL_GENERATOR::PropagateFalseSum(uint32_t f, GUARD_VALUES guards, GINTERPRET &I) {
    long long lower = aggregateBounds_[f].lowerBound, upper = aggregateBounds_[f].upperBound;
    long long l = guards.lowest(), u = guards.highest();
    scanUndefined(
        aggregateElements(f), I,
        [&](long long v) {
            if (u >= upper && lower + v >= l) return FALSE;
            if (lower < l || u < upper - v) return UNDEFINED;
            return MUST_BE_TRUE;
        },
        [&](uint32_t a, TruthValue forced) { assign(a, forced, I); });
}

void MODEL_GENERATOR::PropagateMustBeTrueTimes(uint32_t f, GUARD_VALUES guards, GINTERPRET &I) {
    long long lower = aggregateBounds_[f].lowerBound, upper = aggregateBounds_[f].upperBound;
    long long l = guards.lowest(), u = guards.highest();
    scanUndefined(
        aggregateElements(f), I,
        [&](long long v) {
            if (u < saturatedProduct(lower, v)) return FALSE;
            if (v <= 0 || upper / v >= l) return UNDEFINED;
            return MUST_BE_TRUE;
        },
        [&](uint32_t a, TruthValue forced) { assign(a, forced, I); });
}

void MODEL_GENERATOR::PropagateFalseTimes(uint32_t f, GUARD_VALUES guards, GINTERPRET &I) {
    long long lower = aggregateBounds_[f].lowerBound, upper = aggregateBounds_[f].upperBound;
    long long l = guards.lowest(), u = guards.highest();
    scanUndefined(
        aggregateElements(f), I,
        [&](long long v) {
            if (v <= 0) return UNDEFINED;
            if (u >= upper && saturatedProduct(lower, v) >= l) return FALSE;
            if (lower < l || u < upper / v) return UNDEFINED;
            return MUST_BE_TRUE;
        },
        [&](uint32_t a, TruthValue forced) { assign(a, forced, I); });
}

// Must be true: no element above U may be true, and a single candidate within the guards
// must be. The true extreme stands for the elements that grounding found true, so an
// element that became true since may be counted twice, which only holds back a forcing.
void MODEL_GENERATOR::PropagateMustBeTrueMax(uint32_t f, GUARD_VALUES guards, GINTERPRET &I) {
    const AGGREGATE_BOUNDS &b = aggregateBounds_[f];
    long long l = guards.lowest(), u = guards.highest();
    auto elements = aggregateElements(f);
    unsigned candidates = b.trueExtreme >= l && b.trueExtreme <= u;
    for (const AGGREGATE_ELEMENT &e : elements)
        candidates += e.value >= l && e.value <= u && I[e.atom] != FALSE;
    scanUndefined(
        elements, I,
        [&](long long v) {
            if (v > u) return FALSE;
            return v >= l && candidates == 1 ? MUST_BE_TRUE : UNDEFINED;
        },
        [&](uint32_t a, TruthValue forced) {
            assign(a, forced, I);
            if (forced == MUST_BE_TRUE) candidates = 0;  // the scan ends after it
        });
}

// False: with a value already at least L, the greatest element must pass U; otherwise,
// when it cannot pass U, it must stay below L.
void MODEL_GENERATOR::PropagateFalseMax(uint32_t f, GUARD_VALUES guards, GINTERPRET &I) {
    const AGGREGATE_BOUNDS &b = aggregateBounds_[f];
    if (b.trueExtreme == INT_MIN) return;
    long long l = guards.lowest(), u = guards.highest();
    auto elements = aggregateElements(f);
    if (b.lowerBound >= l) {
        if (b.trueExtreme > u) return;
        uint32_t above = NONE;
        for (auto e = elements.rbegin(); e != elements.rend() && e->value > u; ++e) {
            if (isTrueOrMustBeTrue(I[e->atom])) return;
            if (I[e->atom] != UNDEFINED) continue;
            if (above != NONE) return;
            above = e->atom;
        }
        if (above != NONE) assign(above, MUST_BE_TRUE, I);
    } else if (u >= b.upperBound) {
        scanUndefined(
            elements, I, [&](long long v) { return v >= l ? FALSE : UNDEFINED; },
            [&](uint32_t a, TruthValue forced) { assign(a, forced, I); });
    }
}
