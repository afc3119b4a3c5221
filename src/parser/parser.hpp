// The program parser: reads program text into the global program containers.
#pragma once

#include <cstdio>
#include <sstream>
#include <string>

// What the driver tells the parser once, before the first input is read.
struct ParserSettings {
    const char *programName = "kesp";  // named in verbose error reports
    bool verbose = false;
    bool databaseSupport = false;  // #any and #avg are accepted
};
extern ParserSettings parser_settings;

// --- the position and the errors of the input being read ---
extern std::string parser_file;  // "" for standard input
extern unsigned parser_line;
extern unsigned parser_errors;
// Set while the system parses text it generated: '$' names are allowed, and errors are
// reported as internal.
extern bool ParserStateInternal;
// Reports an input error in the file:line form; the caller counts it in parser_errors.
void yyerror(const char *message);
// Reports that arithmetic needs #maxint when it has not been set, counting a parser error.
void checkMaxintDefined();

// --- what the parser found out about the program ---
// Cleared when a rule, constraint or weak constraint with variables is read.
extern bool IsIDBGround;
extern bool IsConstraintsGround;
extern bool IsWConstraintsGround;
// The largest integer literal read so far, -1 at start.
extern int MaxIntegerSeen;
// A function or list term needs a built-in that binds its variables where it stands: the
// body order may not keep comparisons in place.
extern bool ExternalBuiltinsUsed;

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
