// What the planning parser, its lexer and the statement checks share inside the front-end.
#pragma once

#include <cctype>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "frontends/plan.hpp"

inline bool isFluent(const std::string &name) { return fluents.find(name).second; }
inline bool isAction(const std::string &name) { return actions.find(name).second; }
// A term or cost written with an upper-case first letter is a variable.
inline bool isVariable(const std::string &text) { return std::isupper(static_cast<unsigned char>(text[0])); }

// Reports an error in the planning file at the current line and counts it.
void planError(const char *message);
void planScanFile(FILE *input);

// The "if" and "after" parts of a statement, each none when not written.
struct CONDITIONS {
    KLITERALS *ifPart = nullptr, *afterPart = nullptr;
};

// The statements that are not a plain processRule.
void declarationStatement(const KATOM &atom, const KLITERALS *required, const std::string *costs,
                          const KLITERALS *where);
void nonexecutableStatement(const KLITERALS *actions, const CONDITIONS &conditions);
void executableStatement(const KATOM &action, const CONDITIONS &conditions);
void inertialStatement(const KLITERALS *literals, const CONDITIONS &conditions);
void totalStatement(const KATOM &fluent, const CONDITIONS &conditions);
void defaultStatement(const KLITERALS *literals);
void noConcurrencyStatement();
void securePlanStatement();
// A goal with the written plan length, or with none (length < 0).
void goalStatement(KLITERALS *literals, int length);
// The value of a number written in a planning file, noted as the largest integer seen.
int planNumber(const char *text);
// A cost, a cost level or an integer term as written; an error when it is not allowed here.
std::string planCostValue(const std::string &identifier);
std::string planInteger(int value);
std::string planMaxint();
std::string planTimeTerm();
std::string planIdentifier(char *text);

// --- after grounding: shared by plan output and plan checking ---
// One flag per ground atom: a fluent atom (also strongly negated), an action atom, a cost atom.
extern std::vector<uint8_t> fluentGatoms, actionGatoms, costGatoms;
// A plan: one byte per ground atom, 1 for the action atoms true in the answer set. A
// string, whose order is the byte order.
using PLAN = std::string;
PLAN planOf(const GINTERPRET *model);
// The ground atom "$abs" or "$goal", entered before grounding.
GATOM namedAtom(const char *name);
// The integer value of the atom's last argument: its time.
int getLastParamAsInt(const ATOM &atom);
// True when the plan of the model is secure under the check method (0 or 1).
bool checkPlan(const GINTERPRET &model, const std::vector<GRULE> &rules,
               const std::vector<GCONSTRAINT> &constraints, unsigned method);
// Warns when some step's causation rules are probably not mux-stratified.
void testMuxStratification();
