// The SAT solver behind the stability check of programs with head cycles: a complete
// Davis-Putnam-Logemann-Loveland search with unit propagation, pure literals, failed-literal
// look-ahead and a branching rule that weighs what each value of a variable would reduce.
#pragma once

#include <vector>

#include "program/atom.hpp"
#include "program/rule.hpp"

// True when the clauses are satisfiable. The variables are the atoms of X; a rule gives the
// clause "head atoms or not body atoms" (the signs of body literals are ignored), a
// constraint the clause "not its atoms"; an atom outside X is an internal error. When
// satisfiable and unfoundedSetOut is not null, it holds exactly the atoms whose variable is
// true. The solver keeps its arrays from call to call and is not re-entrant.
bool run_satz(const std::vector<GRULE> &rules, const std::vector<GCONSTRAINT> &constraints, const GATOMSET &X,
              GATOMSET *unfoundedSetOut);
