// Aggregates as the parser builds them: the guards, the aggregate atom, and the
// auxiliary rules that leave every aggregate set with a single atom.
#pragma once

#include <memory>
#include <string>

#include "program/aggregate.hpp"

// An integer or variable guard; an integer one made inclusive (a strict lower guard c
// becomes c + 1, a strict upper one c - 1). An invalid guard is reported and replaced by
// the constant "#invalid_guard#".
GUARD standardizeGuard(TERM term, bool inclusive, bool isLower);

// The aggregate atom of the set's keyword predicate between the two guards.
ATOM newAggregate(GUARD lower, GUARD upper, std::unique_ptr<AGGREGATEFUNCTION> set);

// Gives every aggregate of the body a single set atom with one instance per tuple of
// aggregated terms: a set of several literals (and the body literals that restrict it), or
// a single literal with variables local to the set, becomes the body of an auxiliary rule,
// filed at once, whose head replaces the set.
void standardizeBody(CONJUNCTION &body);

// The auxiliary predicate's name for an aggregate and the auxiliary body: aggregates that
// differ only in their variable names share it.
std::string createAuxAtomName(const AGGREGATEATOM &aggregate, const CONJUNCTION &conjunction, unsigned arity);

// True when every aggregated term occurs in the set and no guard is aggregated over.
bool freeVarsToBeAggregatedOver(const AGGREGATEATOM &aggregate);
