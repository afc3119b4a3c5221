// The grounder of programs without variables: a change of representation only, with the
// EDB literals evaluated against the facts on the way. Nothing is simplified against
// derived atoms: IDB facts become ground rules without body.
#pragma once

#include <vector>

#include "program/interpret.hpp"
#include "program/rule.hpp"

// The ground statements of a variable-free program. The level of every weak constraint
// raises maxLevel. False when a constraint is violated in every answer set; with
// printInstantiation that is printed as a program without answer set.
struct PROPOSITIONAL_GROUND_PROGRAM {
    std::vector<GRULE> &rules;
    std::vector<GCONSTRAINT> &constraints;
    std::vector<GWEAKCONSTRAINT> &weakConstraints;
    std::vector<GWEAKCONSTRAINT> &violatedWeakConstraints;
    unsigned &maxLevel;
};
bool GroundPropositionalInput(const std::vector<RULE> &rules, const std::vector<CONSTRAINT> &constraints,
                              const std::vector<WEAKCONSTRAINT> &weakConstraints, const VATOMSET &edb,
                              const PROPOSITIONAL_GROUND_PROGRAM &ground, bool printInstantiation);
// The body without its EDB literals and those of undefined predicates, each other literal
// once; false when such a literal is false, so that the body can never hold.
bool transformConjunction(const CONJUNCTION &body, const VATOMSET &edb, GCONJUNCTION &groundBody);
