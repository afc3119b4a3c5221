// The steps of a run that are also taken one by one, outside kespMain: by tests and fuzz
// targets that run a part of the pipeline on the production code. In pipeline order.
#pragma once

#include <cstdio>

#include "driver/options.hpp"

// The built-in predicates take the first predicate indices; the default object holds the
// program outside object definitions.
void setUpTables();
// Reads the files of the command line, then standard input when asked; standardInput
// stands in for it.
void readInput(const RunSettings &run, FILE *standardInput = stdin);
// Parse errors are counted while all input is read, and stop the run only afterwards.
void abortOnParserErrors();
// Forbids an atom and its strong negation together; every predicate is tried before a
// failure stops the run.
void addStrongNegationConstraints();
// What the grounding found: the program may have answer sets, has none, or an error was
// reported (the run cannot go on).
enum class Grounded { Consistent, Inconsistent, Failed };
// The general instantiator; the run takes the propositional route instead where it can.
Grounded groundProgram(const RunSettings &run);
// From here on a ground atom is an index: the table must not grow.
void freezeGroundAtoms();
