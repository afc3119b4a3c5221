// The driver: option variables, the one error and exit paths, and the run sequence.
// Every stage reads the option variables declared here; only the option pass in dl.cpp
// sets them from the command line.
#pragma once

#include <iosfwd>
#include <set>
#include <string>
#include <vector>

// --- option variables ---
extern int OptionFrontend;  // 0 plain, 1 brave, 2 cautious, 3 diagnosis, 4 Reiter, 5 SQL3, 6 C, 7 K
extern int FDiag;
extern int FPlan;
extern int FPcheck;
extern int FPsoundcheck;
extern int FPcompletecheck;
extern int maxPlanLength;
extern int minActions;
extern int maxActions;
extern int planCacheSize;
extern bool DatabaseSupport;
extern bool SemiNaiveMetod;
extern int MaxInteger;      // -1 while neither -N= nor #maxint has set it
extern int MaxIntegerSeen;  // largest integer literal read so far, -1 at start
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
extern std::vector<unsigned> HeuristicSequence;
extern std::vector<unsigned> HeuristicSequenceChecker;
extern std::vector<unsigned> HeuristicCombinationSequence;
extern const char *const heuristicSequenceDefault;
extern const char *const heuristicSequenceCheckerDefault;

// --- shared run state ---
extern const char *WhoAmI;
extern std::string parser_file;  // "" for standard input
extern unsigned parser_line;
extern unsigned parser_errors;
extern bool ParserStateInternal;
extern bool ObjectsExist;
extern bool IsQueryGround;
extern bool IsIDBGround;
extern bool IsConstraintsGround;
extern bool IsWConstraintsGround;

// --- error and exit paths ---
// Reports an input error in the file:line form; the caller counts it in parser_errors.
void yyerror(const char *message);
// Reports that arithmetic needs #maxint when it has not been set, counting a parser error.
void checkMaxintDefined();
// Ends the process with status 99 after the internal-error text.
[[noreturn]] void InternalError(const char *message);
// The one exit path of a run: closing query answer, -wait, clean-up, then exit(code).
[[noreturn]] void SafeExit(int code);

// --- option helpers, exposed for their tests ---
bool readNumberOption(const char *prefix, const char *argument, int &target, int min, int max);
void ParseFilteredPredicates(const char *text, std::set<std::string, PredicateNameLess> &set);
void ParseHeuristicSpecification(const char *text, unsigned offset, std::vector<unsigned> &vector);
void printUsage(std::ostream &out, bool full);
void printLogo(const char *prefix);

// The whole run; returns main's status (-1 for a bad command line).
int kespMain(int argc, char **argv);
