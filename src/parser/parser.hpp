// The program parser: reads program text into the global program containers.
#pragma once

#include <cstdio>
#include <sstream>

// Parses one program text from input (parser_file and parser_line name its position).
// Errors are reported through yyerror and counted in parser_errors.
void parseProgram(FILE *input);

// Parses program text that the system generated, with '$' names allowed, and empties the
// stream. True when it held no error. Called only after the user's input was read.
bool parseStringStream(std::stringstream &text);

// Adds the constraint that p and -p never hold together, for the strongly negated
// predicate -p given by its index. False, after a message, when p and -p have different
// arities. The driver calls it for every entry of NegativeAtoms once all input was read.
bool createConstraint(unsigned negativePredicate);

// Set when a strict rule ("!" in place of the final ".") was read.
extern bool StrictRulesExist;
