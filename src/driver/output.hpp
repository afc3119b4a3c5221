// Answer-set output and the reasoning modes: printing answer sets, the answer callbacks of
// plain, brave and cautious reasoning, and the preparation of the query.
#pragma once

#include <memory>
#include <ostream>
#include <string>

class INTERPRET;
class GINTERPRET;
class MODEL_GENERATOR;

// False for the auxiliary predicates that rewritings and front-ends introduce.
bool isVisiblePredicate(const std::string &name);
// Visible, and shown by -filter= and -pfilter=.
bool isPrintedPredicate(const std::string &name);

// Writes one answer set: EDB facts (unless -nofacts), the atoms of facts, and the atoms true
// in model, hidden and filtered predicates left out.
void printModel(std::ostream &out, const INTERPRET *facts, const GINTERPRET *model);

// Prepares the query before grounding: constraints for its ground literals, or the "#query"
// rule for a non-ground one. False, after a message, when the run cannot go on.
bool HandleQuery();

// The answer callbacks of plain, brave and cautious reasoning. Each gets the generator (null
// when grounding alone decided the program), the atoms grounding found true, and the answer
// set; false stops the search.
bool DatalogCallback(MODEL_GENERATOR *generator, const INTERPRET *facts, const GINTERPRET *model);
bool BraveCallback(MODEL_GENERATOR *generator, const INTERPRET *facts, const GINTERPRET *model);
bool CautiousCallback(MODEL_GENERATOR *generator, const INTERPRET *facts, const GINTERPRET *model);

// The answers of a non-ground query collected across answer sets: true "#query" atoms are
// answers. Null until an answer callback has seen an answer set.
extern std::unique_ptr<GINTERPRET> QueryI;

// Writes the answers of a non-ground query, one tuple of bindings per line.
void printQueryI(std::ostream &out, const INTERPRET *facts, const GINTERPRET &answers);
