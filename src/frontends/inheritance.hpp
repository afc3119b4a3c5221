// Objects and inheritance. The parser files the facts and rules of each object into the
// object's own containers; after parsing, InheritanceRewriting turns the object program
// into one ordinary program in EDB, IDB and Constraints, in which every atom of an
// object-tagged predicate (one whose strong-negation counterpart exists) carries its
// object as a new first argument, and a rule of an object is blocked when a descendant
// derives the complement of each of its head atoms.
#pragma once

#include <vector>

#include "program/objects.hpp"

// The number of the next override predicate "__ovr"N.
extern unsigned RuleID;

// Rewrites the object program into EDB, IDB, Constraints and WConstraints.
void InheritanceRewriting(std::vector<OID> &objects);
