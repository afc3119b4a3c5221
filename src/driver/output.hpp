// Answer-set output and the reasoning modes: printing answer sets, the answer callbacks of
// plain, brave and cautious reasoning, and the preparation of the query.
#pragma once

#include <ostream>
#include <string>

class INTERPRET;
class GINTERPRET;

// False for the auxiliary predicates that rewritings and front-ends introduce.
bool isVisiblePredicate(const std::string &name);

// Writes one answer set: EDB facts (unless -nofacts), the atoms of facts, and the atoms true
// in model, hidden and filtered predicates left out.
void printModel(std::ostream &out, const INTERPRET *facts, const GINTERPRET *model);

// Prepares the query before grounding: constraints for its ground literals, or the "#query"
// rule for a non-ground one. False, after a message, when the run cannot go on.
bool HandleQuery();
