// The option variables, the run state that the stages share, and the option pass that sets
// the variables from the command line.
#pragma once

#include <set>
#include <string>
#include <vector>

#include "frontends/plan.hpp"
#include "parser/parser.hpp"
#include "program/term.hpp"

// --- option variables ---
// The values of OptionFrontend. The first three reason over the program itself; the others
// bring their own input and answers.
enum Frontend : int {
    FRONTEND_PLAIN,
    FRONTEND_BRAVE,
    FRONTEND_CAUTIOUS,
    FRONTEND_DIAGNOSIS,
    FRONTEND_REITER,
    FRONTEND_SQL,
    FRONTEND_C,
    FRONTEND_K
};
extern int OptionFrontend;  // a Frontend
extern int FDiag;
// The planning options FPlan, FPcheck, FPsoundcheck, FPcompletecheck, maxPlanLength,
// minActions, maxActions and planCacheSize belong to the planning state (frontends/plan.hpp).
constexpr int defaultPlanCacheSize = 10000;
extern bool DatabaseSupport;
extern bool SemiNaiveMetod;
extern bool OptionCostBound;
extern bool OptionTraceComputationWC;
extern bool OptionPrintSATlike;
extern bool OptionSilent;
extern int OptionVerbosity;
extern int OptionStatsLevel;
extern bool OptionWait;
extern bool OptionPrintFacts;

// Predicate names ordered by plain string comparison.
struct PredicateNameLess {
    using is_transparent = void;
    bool operator()(const std::string &a, const std::string &b) const { return a < b; }
};
extern std::set<std::string, PredicateNameLess> PredFilter;
extern std::set<std::string, PredicateNameLess> PredPFilter;

extern bool OptionDisjunctiveMagicSets;
extern bool OptionOptimizedDisjunctiveMagicSets;
extern bool OptionSubsumptionChecking;
extern bool OptionRewrite;
extern bool OptionRewriteDeleteRules;
extern bool OptionGroundingProp;
extern int OptionGroundingReorder;
extern bool OptionGroundingSemiNaive;
extern bool OptionUseHeuristics;
extern bool OptionPartialChecksForwards;
extern int OptionModelCheckMode;
extern bool OptionUseOldPTs;
extern unsigned OptionPTCacheSize;
extern bool OptionHeuristicsConsiderComplementaryPT;
extern unsigned OptionHeuristicsCombineComplementaryPT;
extern bool OptionHeuristicsCanChooseComplementaryPT;
extern bool OptionComputeGUS;
extern int OptionLearn;  // 1 --learn, 0 --nolearn, -1 neither
// The conflict-driven search, unless --nolearn or an option of the look-ahead search asks
// for the other.
bool learningSearch();
extern std::vector<unsigned> HeuristicSequence;
extern std::vector<unsigned> HeuristicSequenceChecker;
extern std::vector<unsigned> HeuristicCombinationSequence;
extern const char *const heuristicSequenceDefault;
extern const char *const heuristicSequenceCheckerDefault;
// Gives every option variable above its value before the command line is read.
void resetOptions();

// --- shared run state ---
extern const char *WhoAmI;
extern bool ObjectsExist;
extern bool IsQueryGround;
extern bool QueryAnswered;     // set once an answer callback has decided a ground query
extern bool ProjectionsExist;  // the projection rewriting replaced at least one literal
// Front-end hooks, null unless a planning front-end installs them.
extern void (*CallbackAfterParsing)();
extern void (*CallbackAfterGrounding)();

// --- command line ---
// Bits of the print requests, one per --print-... option.
enum PrintRequest : unsigned {
    PRINT_EDB = 1,
    PRINT_IDB = 2,
    PRINT_GIDB = 4,
    PRINT_CONSTRAINTS = 8,
    PRINT_GCONSTRAINTS = 16,
    PRINT_WCONSTRAINTS = 32,
    PRINT_GWCONSTRAINTS = 64,
    PRINT_INTERPRET = 128
};

// What the command line asks of this run beyond the option variables; only the driver reads it.
struct RunSettings {
    enum class Outcome { Run, Help, License, BadOption };
    Outcome outcome = Outcome::Run;   // anything but Run stopped the option pass there
    unsigned models = 0;              // answer sets to compute, 0 for all
    std::vector<unsigned> costBound;  // per level from 1; UINT_MAX where no bound is set
    bool instantiateOnly = false;
    bool detConsOnly = false;
    bool readStdin = false;
    bool printDepGraphs = false;
    bool specialModelChecker = false;
    unsigned printRequests = 0;            // PrintRequest bits
    const char *frontendOption = nullptr;  // the argument that chose OptionFrontend, as written
    std::vector<const char *> files;
};

// Applies argv to the option variables and returns the run settings; prints only warnings.
RunSettings readCommandLine(int argc, char **argv);

// --- option values ---
bool readNumberOption(const char *prefix, const char *argument, int &target, int min, int max);
void ParseFilteredPredicates(const char *text, std::set<std::string, PredicateNameLess> &set);
void ParseHeuristicSpecification(const char *text, unsigned offset, std::vector<unsigned> &vector);
void ParseCostBoundSpecification(const char *text, unsigned offset, std::vector<unsigned> &bounds);
