#include "driver/options.hpp"

#include <cerrno>
#include <charconv>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <string_view>

// --- option variables and shared run state ---

namespace {
constexpr int largestNumberOption = 999999999;
}  // namespace

int OptionFrontend;
int FDiag;
bool DatabaseSupport;
bool SemiNaiveMetod;
bool OptionCostBound;
bool OptionTraceComputationWC;
bool OptionPrintSATlike;
bool OptionSilent;
int OptionVerbosity;
int OptionStatsLevel;
bool OptionWait;
bool OptionPrintFacts;
std::set<std::string, PredicateNameLess> PredFilter;
std::set<std::string, PredicateNameLess> PredPFilter;
bool OptionDisjunctiveMagicSets;
bool OptionOptimizedDisjunctiveMagicSets;
bool OptionSubsumptionChecking;
bool OptionRewrite;
bool OptionRewriteDeleteRules;
bool OptionGroundingProp;
int OptionGroundingReorder;
bool OptionGroundingSemiNaive;
bool OptionUseHeuristics;
bool OptionPartialChecksForwards;
int OptionModelCheckMode;
bool OptionUseOldPTs;
unsigned OptionPTCacheSize;
bool OptionHeuristicsConsiderComplementaryPT;
unsigned OptionHeuristicsCombineComplementaryPT;
bool OptionHeuristicsCanChooseComplementaryPT;
bool OptionComputeGUS;
int OptionLearn;
static bool LookAheadOptionGiven;  // an option of the look-ahead search was given
std::vector<unsigned> HeuristicSequence;
std::vector<unsigned> HeuristicSequenceChecker;
std::vector<unsigned> HeuristicCombinationSequence;
const char *const heuristicSequenceDefault = "0,2,4,15,7,8,9,10,11";
const char *const heuristicSequenceCheckerDefault = "6";

// The definitions above take their values from resetOptions, so that every default is written once.
void resetOptions() {
    OptionFrontend = FRONTEND_PLAIN;
    FDiag = 0;
    FPlan = 0;
    FPcheck = 0;
    FPsoundcheck = -1;
    FPcompletecheck = -1;
    maxPlanLength = -1;
    minActions = 0;
    maxActions = 0;
    planCacheSize = defaultPlanCacheSize;
    DatabaseSupport = false;
    SemiNaiveMetod = true;
    MaxInteger = -1;
    MaxIntegerSeen = -1;
    OptionCostBound = false;
    OptionTraceComputationWC = false;
    OptionPrintSATlike = false;
    OptionSilent = false;
    OptionVerbosity = 0;
    OptionStatsLevel = 0;
    OptionWait = false;
    OptionPrintFacts = true;
    PredFilter.clear();
    PredPFilter.clear();
    OptionDisjunctiveMagicSets = false;
    OptionOptimizedDisjunctiveMagicSets = false;
    OptionSubsumptionChecking = false;
    OptionRewrite = true;
    OptionRewriteDeleteRules = true;
    OptionGroundingProp = true;
    OptionGroundingReorder = 2;
    OptionGroundingSemiNaive = true;
    OptionUseHeuristics = true;
    OptionPartialChecksForwards = true;
    OptionModelCheckMode = 0;
    OptionUseOldPTs = true;
    OptionPTCacheSize = 5;
    OptionHeuristicsConsiderComplementaryPT = true;
    OptionHeuristicsCombineComplementaryPT = 0;
    OptionHeuristicsCanChooseComplementaryPT = true;
    OptionComputeGUS = true;
    OptionLearn = -1;
    LookAheadOptionGiven = false;
    HeuristicSequence.clear();
    HeuristicSequenceChecker.clear();
    HeuristicCombinationSequence.clear();
}

namespace {
[[maybe_unused]] const bool optionsHaveDefaults = (resetOptions(), true);
}  // namespace

const char *WhoAmI = "kesp";
bool ObjectsExist = false;
bool IsQueryGround = true;
bool QueryAnswered = false;
bool ProjectionsExist = false;
void (*CallbackAfterParsing)() = nullptr;
void (*CallbackAfterGrounding)() = nullptr;

// --- option values ---

bool readNumberOption(const char *prefix, const char *argument, int &target, int min, int max) {
    size_t length = std::strlen(prefix);
    if (std::strncmp(argument, prefix, length) != 0) return false;
    const char *rest = argument + length;
    char *end;
    errno = 0;
    long value = std::strtol(rest, &end, 10);
    bool wholeNumber = end != rest && *end == '\0' && errno != ERANGE &&
                       (*rest == '+' || *rest == '-' || (*rest >= '0' && *rest <= '9'));
    if (wholeNumber && value >= min && value <= max) {
        target = static_cast<int>(value);
    } else {
        std::cerr << "Argument to " << prefix << "<n> must be an integer between " << min << " and " << max
                  << " (inclusive) - ignored.\n";
    }
    return true;
}

void ParseFilteredPredicates(const char *text, std::set<std::string, PredicateNameLess> &set) {
    for (const char *comma; (comma = std::strchr(text, ',')); text = comma + 1) set.emplace(text, comma);
    if (*text) set.emplace(text);
}

namespace {

struct ListWarnings {
    const char *bad;  // followed by the rest of the text and "'"
    const char *trailingComma;
    const char *badDelimiter;  // followed by the character and "'"
    const char *empty;
};

/*
 * Appends the comma-separated unsigned numbers of text to values; with allowUnbounded an
 * entry "_" stands for UINT_MAX. A fault warns and stops, keeping what was read before it:
 * "4,x" appends 4 and warns that "x" is bad; "4," appends 4 and warns about the comma.
 */
void parseUnsignedList(const char *text, bool allowUnbounded, const ListWarnings &warnings,
                       std::vector<unsigned> &values) {
    while (*text) {
        if (allowUnbounded && *text == '_') {
            values.push_back(UINT_MAX);
            ++text;
        } else {
            unsigned value;
            auto [end, error] = std::from_chars(text, text + std::strlen(text), value);
            if (error != std::errc()) {
                std::cerr << warnings.bad << text << "'\n";
                break;
            }
            values.push_back(value);
            text = end;
        }
        if (*text == '\0') break;
        if (*text != ',') {
            std::cerr << warnings.badDelimiter << *text << "'\n";
            break;
        }
        if (*++text == '\0') {
            std::cerr << warnings.trailingComma << '\n';
            break;
        }
    }
    if (values.empty()) std::cerr << warnings.empty << '\n';
}

constexpr ListWarnings heuristicWarnings = {
    "Warning: Heuristic specification is bad: '", "Warning: Heuristic specification terminated by comma.",
    "Warning: Heuristic specification contains a bad delimiter: '",
    "Warning: Empty heuristic specification. Using default heuristic."};

constexpr ListWarnings costBoundWarnings = {
    "Warning: costbound specification is bad: '", "Warning: costbound specification terminated by comma.",
    "Warning: costbound specification contains a bad delimiter: '",
    "Warning: Empty costbound specification. Using default costbound."};

}  // namespace

void ParseHeuristicSpecification(const char *text, unsigned offset, std::vector<unsigned> &vector) {
    parseUnsignedList(text + offset, false, heuristicWarnings, vector);
}

void ParseCostBoundSpecification(const char *text, unsigned offset, std::vector<unsigned> &bounds) {
    parseUnsignedList(text + offset, true, costBoundWarnings, bounds);
}

// --- the option table ---

namespace {

enum class Match { Exact, Prefix };

// An option's effect; option is the table text, argument the whole command-line word.
using OptionAction = void (*)(const char *option, const char *argument, RunSettings &run);

struct OptionEntry {
    const char *text;
    Match match;
    OptionAction action;
};

template <auto &Variable, auto Value>
void assign(const char *, const char *, RunSettings &) {
    Variable = Value;
}

// An option that steers the look-ahead search selects it unless --learn is given.
template <OptionAction Action>
void lookAhead(const char *option, const char *argument, RunSettings &run) {
    LookAheadOptionGiven = true;
    Action(option, argument, run);
}

template <auto Member, auto Value>
void assignRun(const char *, const char *, RunSettings &run) {
    run.*Member = Value;
}

template <unsigned Bit>
void requestPrint(const char *, const char *, RunSettings &run) {
    run.printRequests |= Bit;
}

template <Frontend Selected>
void selectFrontend(const char *, const char *argument, RunSettings &run) {
    OptionFrontend = Selected;
    run.frontendOption = argument;
}

template <Frontend Selected, int &Variant, int Value>
void selectVariant(const char *option, const char *argument, RunSettings &run) {
    selectFrontend<Selected>(option, argument, run);
    Variant = Value;
}

// The option's value read like strtoul: no check, and 0 for what is no number.
unsigned unsignedValue(const char *option, const char *argument) {
    return static_cast<unsigned>(std::strtoul(argument + std::strlen(option), nullptr, 10));
}

template <auto &Variable>
void readUnsigned(const char *option, const char *argument, RunSettings &) {
    Variable = unsignedValue(option, argument);
}

template <int &Variable>
void readBounded(const char *option, const char *argument, RunSettings &) {
    readNumberOption(option, argument, Variable, 0, largestNumberOption);
}

template <auto &Set>
void readFilter(const char *option, const char *argument, RunSettings &) {
    ParseFilteredPredicates(argument + std::strlen(option), Set);
}

template <std::vector<unsigned> &Sequence>
void readHeuristic(const char *option, const char *argument, RunSettings &) {
    ParseHeuristicSpecification(argument, std::strlen(option), Sequence);
}

void readModels(const char *option, const char *argument, RunSettings &run) {
    run.models = unsignedValue(option, argument);
}

void readCostBound(const char *option, const char *argument, RunSettings &run) {
    ParseCostBoundSpecification(argument, std::strlen(option), run.costBound);
    OptionCostBound = true;
}

void disableOptimizations(const char *, const char *, RunSettings &) {
    OptionDisjunctiveMagicSets = OptionOptimizedDisjunctiveMagicSets = OptionSubsumptionChecking = false;
    OptionRewrite = OptionGroundingProp = OptionGroundingSemiNaive = false;
    OptionUseHeuristics = OptionPartialChecksForwards = false;
    OptionGroundingReorder = 0;
    OptionRewriteDeleteRules = true;
}

// A secure-planning check: value 1 or 2 is stored as 0 or 1; the front-end is chosen either way.
void readPlanCheck(const char *option, const char *argument, RunSettings &run, int &check,
                   const char *warning) {
    std::string_view value = argument + std::strlen(option);
    if (value == "1" || value == "2")
        check = value[0] - '1';
    else
        std::cerr << warning << '\n';
    selectVariant<FRONTEND_K, FPlan, 1>(option, argument, run);
}

using enum Match;
using Outcome = RunSettings::Outcome;

// Tried in this order; the first entry that matches wins.
constexpr OptionEntry optionTable[] = {
    {"-n=all", Exact, assignRun<&RunSettings::models, 0u>},
    {"-n=", Prefix, readModels},
    {"-N=", Prefix, readBounded<MaxInteger>},
    {"-costbound=", Prefix, readCostBound},
    {"-det", Exact, assignRun<&RunSettings::detConsOnly, true>},
    {"-instantiate", Exact, assignRun<&RunSettings::instantiateOnly, true>},
    {"-filter=", Prefix, readFilter<PredFilter>},
    {"-pfilter=", Prefix, readFilter<PredPFilter>},
    {"-facts", Exact, assign<OptionPrintFacts, true>},
    {"-nofacts", Exact, assign<OptionPrintFacts, false>},
    {"-satlike", Exact, assign<OptionPrintSATlike, true>},
    {"-wctrace", Exact, assign<OptionTraceComputationWC, true>},
    {"-silent", Exact, assign<OptionSilent, true>},
    {"-v", Exact, assign<OptionVerbosity, 1>},
    {"--depgraph", Exact, assignRun<&RunSettings::printDepGraphs, true>},
    {"--negpts", Exact, lookAhead<assign<OptionUseOldPTs, true>>},
    {"--pospts", Exact, lookAhead<assign<OptionUseOldPTs, false>>},
    {"--ptcache=", Prefix, lookAhead<readUnsigned<OptionPTCacheSize>>},
    {"--complpt", Exact, lookAhead<assign<OptionHeuristicsConsiderComplementaryPT, true>>},
    {"--nocomplpt", Exact, lookAhead<assign<OptionHeuristicsConsiderComplementaryPT, false>>},
    {"--combinecomplpt=", Prefix, lookAhead<readUnsigned<OptionHeuristicsCombineComplementaryPT>>},
    {"--canchoosecomplpt", Exact, lookAhead<assign<OptionHeuristicsCanChooseComplementaryPT, true>>},
    {"--cannotchoosecomplpt", Exact, lookAhead<assign<OptionHeuristicsCanChooseComplementaryPT, false>>},
    {"--GUS", Exact, assign<OptionComputeGUS, true>},
    {"--noGUS", Exact, assign<OptionComputeGUS, false>},
    {"--learn", Exact, assign<OptionLearn, 1>},
    {"--nolearn", Exact, assign<OptionLearn, 0>},
    {"--heuristic=", Prefix, lookAhead<readHeuristic<HeuristicSequence>>},
    {"--cheuristic=", Prefix, readHeuristic<HeuristicSequenceChecker>},
    {"--combineheuristic=", Prefix, lookAhead<readHeuristic<HeuristicCombinationSequence>>},
    {"-stats", Exact, assign<OptionStatsLevel, 1>},
    {"-stats++", Exact, assign<OptionStatsLevel, 2>},
    {"--print-edb", Exact, requestPrint<PRINT_EDB>},
    {"--print-idb", Exact, requestPrint<PRINT_IDB>},
    {"--print-gidb", Exact, requestPrint<PRINT_GIDB>},
    {"--print-constraints", Exact, requestPrint<PRINT_CONSTRAINTS>},
    {"--print-gconstraints", Exact, requestPrint<PRINT_GCONSTRAINTS>},
    {"--print-wconstraints", Exact, requestPrint<PRINT_WCONSTRAINTS>},
    {"--print-gwconstraints", Exact, requestPrint<PRINT_GWCONSTRAINTS>},
    {"--print-interpret", Exact, requestPrint<PRINT_INTERPRET>},
    {"-O0", Exact, disableOptimizations},
    {"-DMS", Exact, assign<OptionDisjunctiveMagicSets, true>},
    {"-DMS-", Exact, assign<OptionDisjunctiveMagicSets, false>},
    {"-ODMS", Exact, assign<OptionOptimizedDisjunctiveMagicSets, true>},
    {"-ODMS-", Exact, assign<OptionOptimizedDisjunctiveMagicSets, false>},
    {"-OS", Exact, assign<OptionSubsumptionChecking, true>},
    {"-OS-", Exact, assign<OptionSubsumptionChecking, false>},
    {"-OR", Exact, assign<OptionRewrite, true>},
    {"-OR-", Exact, assign<OptionRewrite, false>},
    {"-ORdr", Exact, assign<OptionRewriteDeleteRules, true>},
    {"-ORdr-", Exact, assign<OptionRewriteDeleteRules, false>},
    {"-OGp", Exact, assign<OptionGroundingProp, true>},
    {"-OGp-", Exact, assign<OptionGroundingProp, false>},
    {"-OGo0", Exact, assign<OptionGroundingReorder, 0>},
    {"-OGo1", Exact, assign<OptionGroundingReorder, 1>},
    {"-OGo2", Exact, assign<OptionGroundingReorder, 2>},
    {"-OGs", Exact, assign<OptionGroundingSemiNaive, true>},
    {"-OGs-", Exact, assign<OptionGroundingSemiNaive, false>},
    {"-OH", Exact, lookAhead<assign<OptionUseHeuristics, true>>},
    {"-OH-", Exact, lookAhead<assign<OptionUseHeuristics, false>>},
    {"-OM-", Exact, assignRun<&RunSettings::specialModelChecker, true>},
    {"-OMm=", Prefix, readUnsigned<OptionModelCheckMode>},
    {"-OPf-", Exact, lookAhead<assign<OptionPartialChecksForwards, false>>},
    {"-OPf", Exact, lookAhead<assign<OptionPartialChecksForwards, true>>},
    {"-brave", Exact, selectFrontend<FRONTEND_BRAVE>},
    {"-FB", Exact, selectFrontend<FRONTEND_BRAVE>},
    {"-cautious", Exact, selectFrontend<FRONTEND_CAUTIOUS>},
    {"-FC", Exact, selectFrontend<FRONTEND_CAUTIOUS>},
    {"-FD", Exact, selectVariant<FRONTEND_DIAGNOSIS, FDiag, 0>},
    {"-FDmincost", Exact, selectVariant<FRONTEND_DIAGNOSIS, FDiag, 3>},
    {"-FDmin", Exact, selectVariant<FRONTEND_DIAGNOSIS, FDiag, 1>},
    {"-FDsingle", Exact, selectVariant<FRONTEND_DIAGNOSIS, FDiag, 2>},
    {"-FR", Exact, selectVariant<FRONTEND_REITER, FDiag, 0>},
    {"-FRmin", Exact, selectVariant<FRONTEND_REITER, FDiag, 1>},
    {"-FRsingle", Exact, selectVariant<FRONTEND_REITER, FDiag, 2>},
    {"-FPc", Exact, selectVariant<FRONTEND_C, FPlan, 0>},
    {"-FP", Exact, selectVariant<FRONTEND_K, FPlan, 4>},
    {"-FPopt", Exact, selectVariant<FRONTEND_K, FPlan, 2>},
    {"-FPsec", Exact, selectVariant<FRONTEND_K, FPlan, 1>},
    {"-FPcheck=", Prefix,
     [](const char *option, const char *argument, RunSettings &run) {
         readPlanCheck(option, argument, run, FPcheck,
                       "-FPcheck Ignored - Implemented checks are 1 and 2. Check defaults to FPcheck=1.");
     }},
    {"-FPsoundcheck=", Prefix,
     [](const char *option, const char *argument, RunSettings &run) {
         readPlanCheck(option, argument, run, FPsoundcheck,
                       "-FPsoundcheck Ignored - Implemented checks are 1 and 2.");
     }},
    {"-FPcompletecheck=", Prefix,
     [](const char *option, const char *argument, RunSettings &run) {
         readPlanCheck(option, argument, run, FPcompletecheck,
                       "-FPcompletecheck Ignored - Implemented checks are 1 and 2.");
     }},
    {"-planlength=", Prefix, readBounded<maxPlanLength>},
    {"-planminactions=", Prefix, readBounded<minActions>},
    {"-planmaxactions=", Prefix, readBounded<maxActions>},
    {"-plancache=", Prefix, readBounded<planCacheSize>},
    {"-DBSupport", Exact, assign<DatabaseSupport, true>},
    {"-Naive", Exact, assign<SemiNaiveMetod, false>},
    {"-FS", Exact, selectFrontend<FRONTEND_SQL>},
    {"-wait", Exact, assign<OptionWait, true>},
    {"--", Exact, assignRun<&RunSettings::readStdin, true>},
    {"-license", Exact, assignRun<&RunSettings::outcome, Outcome::License>},
    {"-h", Exact, assignRun<&RunSettings::outcome, Outcome::Help>},
    {"-help", Exact, assignRun<&RunSettings::outcome, Outcome::Help>},
};

bool matches(const OptionEntry &entry, const char *argument) {
    if (entry.match == Exact) return std::strcmp(argument, entry.text) == 0;
    return std::strncmp(argument, entry.text, std::strlen(entry.text)) == 0;
}

void applyOption(const char *argument, RunSettings &run) {
    for (const OptionEntry &entry : optionTable) {
        if (matches(entry, argument)) {
            entry.action(entry.text, argument, run);
            return;
        }
    }
    run.outcome = Outcome::BadOption;
}

}  // namespace

RunSettings readCommandLine(int argc, char **argv) {
    if (argc > 0) WhoAmI = argv[0];
    RunSettings run;
    for (int i = 1; i < argc && run.outcome == Outcome::Run; ++i) {
        if (argv[i][0] == '-')
            applyOption(argv[i], run);
        else
            run.files.push_back(argv[i]);
    }
    return run;
}

bool learningSearch() {
    if (OptionLearn >= 0) return OptionLearn == 1;
    return !LookAheadOptionGiven;
}
