// The diagnosis front-end: reads hypotheses (".hyp") and observations (".obs"), extends the
// theory so that every answer set selects one diagnosis, and prints the diagnoses.
#pragma once

#include <cstdio>
#include <vector>

#include "program/rule.hpp"

class INTERPRET;
class GINTERPRET;
class MODEL_GENERATOR;

// The kind of diagnosis and the variant, as chosen on the command line.
enum DIAG_VARIANT { DIAG_GENERAL = 0, DIAG_MINIMAL = 1, DIAG_SINGLE = 2, DIAG_MINCOST = 3 };
struct DiagnosisSettings {
    bool reiter = false;  // consistency-based instead of abductive
    int variant = DIAG_GENERAL;
    bool silent = false;  // no empty line after each diagnosis
};
extern DiagnosisSettings diag_settings;

// One hypothesis with the penalty written beside it (0 when none was written).
struct WEIGHTEDATOM {
    ATOM atom;
    int weight;
};

// Filled by the diagnosis parser in file order; hypothesis k (from 1) is diagH[k - 1].
extern std::vector<WEIGHTEDATOM> diagH;
extern std::vector<LITERAL> diagO;
// True while an observation file is read, false for a hypothesis file.
extern bool diagParseLiterals;

// The generated parser and its input.
int diagyyparse();
extern FILE *diagyyin;
// Reads one hypothesis or observation file (parser_file and parser_line name its position).
void parseDiagnosisFile(FILE *input, bool observations);

// The grammar's actions; each takes over the heap values it is given.
void diagyyerror(const char *message);
ATOM *newDiagnosisAtom(char *name, std::vector<TERM> *arguments, bool strong);
TERM *newDiagnosisInteger(int value);
// line is where the statement ended: the parser has read past it to see whether a weight follows.
void storeDiagnosisLiteral(LITERAL *literal, int weight, bool weighted, unsigned line);

// A predicate named in a hypothesis or observation is defined by rules: its facts leave EDB
// and become rules without body.
void setAtomIDB(const ATOM &atom);

// Checks the theory against the variant's restrictions and appends the rules, constraints
// and weak constraints whose answer sets are the diagnoses. A failure ends the process with
// status 1 after its message.
void CreateDiagnosis(std::vector<RULE> &idb, const std::vector<WEIGHTEDATOM> &hypotheses,
                     const std::vector<LITERAL> &observations);

// For the subset-minimal variants, once the program is ground: adds what keeps only the
// diagnoses whose every hypothesis is indispensable. Nothing for the other variants.
void CreateMinimalityCheck();

// The answer callback: prints "Diagnosis:" and the hypotheses the answer set selects.
bool DiagCallback(MODEL_GENERATOR *generator, const INTERPRET *facts, const GINTERPRET *model);
