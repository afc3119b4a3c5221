// Safety: every variable of a statement must be bound by a literal that enumerates
// finitely many values.
#pragma once

#include "program/aggregate.hpp"

// A positive ordinary atom, a positive #int, #succ, + or *, or a positive aggregate that
// assigns its value to its guard variable: a literal whose variables it binds.
bool isBindingLiteral(const LITERAL &literal);

// True when a literal of body binds the variable.
bool Saves(const CONJUNCTION &body, const TERM &variable);
// True when every variable of the literal is bound by body or, when given, by more.
bool variablesSaved(const LITERAL &literal, const CONJUNCTION &body, const CONJUNCTION *more = nullptr);
// True when every variable of every literal that only tests is bound by the body.
bool isSafe(const CONJUNCTION &body);
// True when the head's variables are bound by the body and the body is safe.
bool isSafe(const RULE &rule);
// True when a variable weight or level is bound by the body.
bool safeWeights(const TERM &weight, const TERM &level, const CONJUNCTION &body);
// Checks that the inputs of the external built-ins (all arguments but the last) are
// bound, reporting each unbound one: with external the message about external built-ins,
// otherwise "Rule is not safe.".
void isSafeRewriting(const CONJUNCTION &body, bool external);

// Calls f on each variable of a literal's atom: the arguments of an atom, the guards of an
// aggregate (whose inner variables are local to it).
template <class F>
void forEachVariable(const ATOM &atom, F &&f) {
    if (atom.isAggregate()) {
        const AGGREGATEATOM &aggregate = atom.getAggregate();
        if (aggregate.lowerGuard.isVar()) f(aggregate.lowerGuard);
        if (aggregate.upperGuard.isVar()) f(aggregate.upperGuard);
        return;
    }
    for (const TERM &term : atom.getParams())
        if (term.isVar()) f(term);
}
