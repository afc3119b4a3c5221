// Program construction: rules, facts, constraints and weak constraints are simplified by
// their equalities, checked for safety and filed into the program containers.
#pragma once

#include "program/rule.hpp"

// The weight (in thousandths) and the level of a weak constraint.
struct WEIGHT_LEVEL {
    TERM weight;
    TERM level;
};

// Reports an error of the input through yyerror and counts it in parser_errors.
void parserError(const char *message);

// The integer term of a weight in thousandths; a weight beyond the integer range is
// reported and becomes 0.
TERM weightTerm(long long thousandths);

// A predicate found in a rule head becomes an IDB predicate; facts it had move from EDB to
// IDB as rules without body, in the order of the fact set.
void makeIDB(unsigned predicate);

// Files a rule or a fact; clears LocalVariables.
void newRule(RULE rule);
// Files a rule without touching LocalVariables: for the auxiliary rules made while the
// statement that needs them is still being read.
void fileRule(RULE rule);
// Files an integrity constraint; clears LocalVariables.
void newConstraint(CONJUNCTION body);
// Files a weak constraint; weights is null after a weight-format conflict, which leaves
// nothing to file. Clears LocalVariables.
void newWeakConstraint(CONJUNCTION body, const WEIGHT_LEVEL *weights);

// Replaces the terms that an equality of the body binds, everywhere in the statement.
void bindTermOfBuiltinEquality(DISJUNCTION *head, CONJUNCTION &body, WEIGHT_LEVEL *weights = nullptr);
