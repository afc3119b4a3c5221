// Aggregate literals in the body search of the instantiator: the evaluation of an
// aggregate's set against what is known, the decision whether the literal is already
// true or false, and the ground aggregate atoms that the ground rules keep when it is not.
#include <algorithm>
#include <climits>
#include <iostream>

#include "grounding/grounding.hpp"
#include "program/containers.hpp"

namespace {

const ATOM &setAtomOf(const AGGREGATEATOM &aggregate) {
    return aggregate.getFunction().conjunction[0].getAtom();
}

// A #max or #min that found no element has no value; a sum or product beyond the integers
// has none that a variable can take, as arithmetic beyond its bound has no result.
bool hasNoValue(const AGGREGATEFUNCTION &function) {
    if (function.lowerBound < INT_MIN || function.lowerBound > INT_MAX) return true;
    return (function.kind == AGGREGATEFUNCTION::MAX || function.kind == AGGREGATEFUNCTION::MIN) &&
           function.lowerBound == INT_MIN;
}

}  // namespace

// --- stratification ---

// An aggregate reads its set as final, so the set's predicate must be complete before the
// rule is grounded: it must lie in an earlier component.
bool GROUNDING::hasUnstratifiedAggregates(const RULE &rule, unsigned c) const {
    if (!rule.getBody()) return false;
    for (const LITERAL &literal : *rule.getBody()) {
        if (!literal.getAtom().isAggregate()) continue;
        unsigned component = graph.componentOf(setAtomOf(literal.getAtom().getAggregate()).getIndex());
        if (component != DEPGRAPH<ATOM>::NONE && component < c) continue;
        std::cout.flush();
        std::cerr << "Error on rule " << rule
                  << " : the predicats appearing in the aggregate atom cannot be recursive with the head of "
                     "the rule.\n";
        return true;
    }
    return false;
}

// --- evaluation in the body search ---

// One working copy of each aggregate function of the body, reused by every instance.
void GROUNDING::prepareAggregates(const CONJUNCTION &body) {
    aggregates_.clear();
    for (unsigned i = 0; i < body.size(); ++i) {
        const ATOM &atom = body[i].getAtom();
        if (!atom.isAggregate()) continue;
        aggregates_.resize(body.size());
        aggregates_[i].function = atom.getAggregate().getFunction().newAggregateFunction();
    }
}

bool GROUNDING::MatchAggregate(const LITERAL &literal, unsigned i, cell &c) {
    AGGREGATE_MATCH &match = aggregates_[i];
    const AGGREGATEATOM &aggregate = literal.getAtom().getAggregate();
    match.assignment = aggregate.assignment && substituted(aggregate.lowerGuard, substitution).isVar();
    if (!match.assignment && !requireIntegerGuards(literal)) return false;
    RestoreAggregate(i);
    AGGREGATEFUNCTION &function = *match.function;
    if (size[setAtomOf(aggregate).getIndex()] != 0) collectElements(function);
    if (status != RUNNING) return false;
    function.finishBounds();
    return !checkViolatedAggregate(literal, match, c) && status == RUNNING;
}

/*
 * Enters every instance of the set atom that is known: a certain one (a fact, or true in
 * I) counts in both bounds, an undefined one only in the upper bound and is kept in the
 * ground set with its values. The set atom's own variables are bound only while its
 * instance is looked at. A value that is not an integer is an error.
 */
void GROUNDING::collectElements(AGGREGATEFUNCTION &function) {
    const ATOM &setAtom = function.conjunction[0].getAtom();
    const unsigned p = setAtom.getIndex();
    const bool edb = setAtom.getType() == PREDICATE_NAMES::TYPE_EDB;
    cell elements(setAtom, substitution, I, nullptr, RANGE_I);
    while (Match(setAtom, elements, substitution)) {
        std::span<const TERM> params = groundParams(setAtom);
        elementTerms_.clear();
        for (const TERM &t : function.terms) elementTerms_.push_back(substituted(t, substitution));
        if (!function.hasValue(elementTerms_)) {
            std::cout.flush();
            std::cerr << "Error: the free variable inside the aggregate can be \n"
                      << "instantiated only with integers values.\n";
            status = REFUSED;
            Restore(setAtom, elements.freeVariables, substitution);
            return;
        }
        int v = function.valueOf(elementTerms_);
        if ((edb && EDB.contains(p, params)) || I.positive.contains(p, params)) {
            function.updateBounds(v, true);
        } else if (I.undefined.contains(p, params)) {
            if (!function.groundSet) function.groundSet = std::make_shared<GROUND_SET>();
            function.groundSet->insert({elementTerms_, GATOM(p, params)});
        }
        function.updateBounds(v);
        Restore(setAtom, elements.freeVariables, substitution);
    }
}

bool GROUNDING::requireIntegerGuards(const LITERAL &literal) {
    const AGGREGATEATOM &aggregate = literal.getAtom().getAggregate();
    const char *which = !substituted(aggregate.lowerGuard, substitution).isInt()   ? "Lower"
                        : !substituted(aggregate.upperGuard, substitution).isInt() ? "Upper"
                                                                                   : nullptr;
    if (!which) return true;
    std::cout.flush();
    std::cerr << which << " guard must be an integer in " << (literal.isNegative() ? "not " : "")
              << literal.getAtom() << '\n';
    status = REFUSED;
    return false;
}

GUARD_VALUES GROUNDING::guardValues(const AGGREGATEATOM &aggregate) const {
    return {substituted(aggregate.lowerGuard, substitution).getInt(), aggregate.lowerInclusive,
            substituted(aggregate.upperGuard, substitution).getInt(), aggregate.upperInclusive};
}

/*
 * True when the literal is false for certain. An assignment takes the aggregate's value,
 * which is exact only over a set without undefined atoms; the variable is bound through
 * the literal's cell so that backtracking unbinds it. A #max or #min without elements has
 * no value to assign: the instance does not exist.
 */
bool GROUNDING::checkViolatedAggregate(const LITERAL &literal, AGGREGATE_MATCH &match, cell &c) {
    const AGGREGATEATOM &aggregate = literal.getAtom().getAggregate();
    const AGGREGATEFUNCTION &function = *match.function;
    if (match.assignment) {
        if (!noUndefined[setAtomOf(aggregate).getIndex()]) {
            std::cout.flush();
            std::cerr << AssignmentOverOpenSet << '\n';
            status = FAILED;
            return false;
        }
        if (hasNoValue(function)) return true;
        substitution[aggregate.lowerGuard.getIndex()] = TERM(int(function.lowerBound), 0);
        c.freeVariables = uint64_t{1} << aggregate.lowerGuard.getIndex();
        return false;
    }
    GUARD_VALUES guards = guardValues(aggregate);
    if (!guards.canBeTrue(function)) return !literal.isNegative();
    return literal.isNegative() && guards.isCertainlyTrue(function);
}

// Forgets what the previous match of the literal at body index i found.
void GROUNDING::RestoreAggregate(unsigned i) {
    AGGREGATEFUNCTION &function = *aggregates_[i].function;
    function.initBounds();
    if (function.groundSet) function.groundSet->clear();
}

// --- ground aggregate atoms ---

// A literal whose value the bounds decide is left out: a set without undefined atoms
// decides it, and so do bounds within the guards (true) or, for a negative literal,
// outside them.
void GROUNDING::addAggregateLiteral(const LITERAL &literal, unsigned i) {
    const AGGREGATE_MATCH &match = aggregates_[i];
    const AGGREGATEATOM &aggregate = literal.getAtom().getAggregate();
    if (match.assignment || noUndefined[setAtomOf(aggregate).getIndex()]) return;
    GUARD_VALUES guards = guardValues(aggregate);
    if (literal.isNegative() ? !guards.canBeTrue(*match.function) : guards.isCertainlyTrue(*match.function))
        return;
    GLITERAL g(groundAggregate(literal.getAtom(), *match.function), literal.isNegative());
    if (std::find(groundBody_.begin(), groundBody_.end(), g) == groundBody_.end()) groundBody_.push_back(g);
}

// The ground aggregate atom of the instance: the function with its global variables
// instantiated (the aggregated terms stay variables of the set) and its bounds.
GATOM GROUNDING::groundAggregate(const ATOM &atom, const AGGREGATEFUNCTION &function) const {
    std::unique_ptr<AGGREGATEFUNCTION> copy = function.newAggregateFunction();
    LITERAL &setLiteral = copy->conjunction[0];
    setLiteral = LITERAL(instantiate(setLiteral.getAtom(), substitution), setLiteral.isNegative());
    return shareGroundAggregate(atom.getIndex(), std::move(copy), guardValues(atom.getAggregate()));
}
