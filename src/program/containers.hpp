// The global program containers. They live for the whole run; each stage reads them and
// replaces or extends them.
#pragma once

#include <memory>
#include <set>
#include <vector>

#include "program/interpret.hpp"
#include "program/rule.hpp"

// The facts of EDB predicates: filled by the parser and the ODBC import, read by grounding.
extern VATOMSET EDB;
// What grounding derived: certain atoms (printed as facts of every answer set) and the
// undefined atoms that occur in the heads of the ground rules kept.
extern INTERPRET I;
// Rules with a head and a body (and disjunctive facts), filled by the parser, rewritten
// by the rewriting stages, read by the grounder.
extern std::vector<RULE> IDB;
// Integrity constraints: the program's own and those the system generates; same path.
extern std::vector<CONSTRAINT> Constraints;
// Weak constraints as read; grounded into GroundWConstraints.
extern std::vector<WEAKCONSTRAINT> WConstraints;
// The query, or null; set by the parser, consumed by query handling.
extern std::unique_ptr<CONJUNCTION> Query;
// The residual ground program, filled by grounding, read by the model generator.
extern std::vector<GRULE> GroundIDB;
extern std::vector<GCONSTRAINT> GroundConstraints;
extern std::vector<GWEAKCONSTRAINT> GroundWConstraints;
// Ground weak constraints that grounding already found violated; they count in every cost.
extern std::vector<GWEAKCONSTRAINT> ViolatedWConstraints;
// Predicates used with strong negation, by index; drives the consistency constraints.
extern std::set<unsigned> NegativeAtoms;
// Highest level of any weak constraint (0 when there is none).
extern unsigned MaxWeakConstraintLevel;
