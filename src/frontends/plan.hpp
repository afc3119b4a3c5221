// The planning front-end. The planning parser (plan.y, plan_scanner.l) reads the ".plan"
// files of the action languages K and C into the planning state below; once all input is
// read, PlanCallbackAfterParsing (plan_translate.cpp) turns that state into rules over
// time-stamped atoms. After grounding, the callbacks of plan_output.cpp print each answer
// set as a plan and, for secure planning, have plan_check.cpp decide whether the plan
// reaches the goal in every trajectory.
#pragma once

#include <cstdio>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "generate/generate.hpp"
#include "program/atom.hpp"

// --- the planning description as read ---

// The arguments of a planning atom: each the text of a variable, a constant, a number,
// "_" or "T$1" (the later time of a transition).
using KPARAMS = std::vector<std::string>;

// A planning atom; negative is strong negation.
struct KATOM {
    bool negative = false;
    std::string name;
    KPARAMS params;  // empty for an atom without arguments
};

struct KLITERAL {
    bool naf = false;  // default negation
    KATOM atom;
};
using KLITERALS = std::vector<KLITERAL>;

// One planning statement or one declaration. For a declaration, ifPart holds the
// "requires" literals and afterPart the "where" literals.
struct KRULE {
    KRULE(const KATOM *head, const KLITERALS *ifPart, const KLITERALS *afterPart, bool initial, bool guess,
          bool declaration, const char *costs);

    bool initial, guess, declaration;
    std::optional<std::string> costs;  // weight ":" level
    std::optional<KATOM> head;         // none: a constraint
    std::optional<KLITERALS> ifPart, afterPart;

    // Adds to the if part the declared types of the atoms whose variables need them.
    void save();
    // Emits the rule as program text; false when the program parser rejected it.
    bool translate() const;
};

std::ostream &operator<<(std::ostream &out, const KATOM &atom);
std::ostream &operator<<(std::ostream &out, const KLITERAL &literal);
std::ostream &operator<<(std::ostream &out, const KLITERALS &literals);
std::ostream &operator<<(std::ostream &out, const KRULE &rule);

// --- the planning state: filled by the parser, completed by the translation ---
extern PREDICATE_NAMES fluents, actions;  // arity: declared parameters + 1 (the time)
extern std::vector<KRULE> declarations;
extern std::vector<KRULE> krules;
extern std::optional<KLITERALS> Goal;
extern int maxActionArity;
extern int declType;  // 0: inside "actions", 1: inside "fluents"
extern bool init;     // inside "initially"
extern bool timeAllowed;
extern bool costsUsed, costLevelsUsed;
extern bool execCyclic;
extern int minActions, maxActions;  // per time step, 0: no bound
extern int maxPlanLength;           // -planlength=, -1 when not given
extern int maxPlanLengthParsed;     // written in the goal, -1 when none
// The planning variant, a bit set.
enum PlanVariant : int { PLAN_SECURE = 1, PLAN_OPTIMISTIC = 2, PLAN_INTERACTIVE = 4 };
extern int FPlan;
// Security-check methods (0 or 1); -1: not used.
extern int FPcheck, FPsoundcheck, FPcompletecheck;
extern int planCacheSize;

// What the driver tells the front-end once, before the first planning file is read.
struct PlanSettings {
    bool languageC = false;  // -FPc: the action language C
    bool silent = false;     // no empty line between plans
    // The nested model generators of the security check search as the driver's does.
    std::vector<unsigned> heuristicSequence, combinationSequence;
    GeneratorSettings generator;
};
extern PlanSettings plan_settings;

// --- parsing (plan.cpp, plan.y) ---
// Reads one planning file; errors are reported through yyerror and counted in parser_errors.
void parsePlan(FILE *input);
void processDecl(const KATOM &atom, const KLITERALS *required, const char *costs, const KLITERALS *where);
void processRule(const KATOM *head, const KLITERALS *ifPart, const KLITERALS *afterPart, bool guess);

// --- translation (plan_translate.cpp) ---
// Checks the background knowledge and adds the translated description to the program;
// false, after a message, when the run cannot go on.
bool PlanCallbackAfterParsing();

// --- plans (plan_output.cpp, plan_check.cpp) ---
void PlanCallbackAfterGrounding();
bool PlanCallback(MODEL_GENERATOR *generator, const INTERPRET *facts, const GINTERPRET *model);
bool PlanCallbackCheck(MODEL_GENERATOR *generator, const INTERPRET *facts, const GINTERPRET *model);
// The number of security checks asked for, and of those the cache answered.
extern unsigned planCheckCounter, planCacheHit;
