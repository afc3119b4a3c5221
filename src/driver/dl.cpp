#include "driver/dl.hpp"

#include <cassert>
#include <cerrno>
#include <charconv>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <string_view>

#include "driver/output.hpp"
#include "driver/stats.hpp"
#include "frontends/inheritance.hpp"
#include "generate/generate.hpp"
#include "grounding/grounding.hpp"
#include "grounding/interpret.hpp"
#include "parser/parser.hpp"
#include "program/atom.hpp"
#include "program/containers.hpp"
#include "rewrite/depgraph.hpp"

// --- option variables and shared run state ---

namespace {
constexpr int defaultPlanCacheSize = 10000;
constexpr int largestNumberOption = 999999999;
constexpr const char *modelOutputFile = "MODEL.OUTPUT.TXT";
}  // namespace

int OptionFrontend = 0;
int FDiag = 0;
int FPlan = 0;
int FPcheck = 0;
int FPsoundcheck = -1;
int FPcompletecheck = -1;
int maxPlanLength = -1;
int minActions = 0;
int maxActions = 0;
int planCacheSize = defaultPlanCacheSize;
bool DatabaseSupport = false;
bool SemiNaiveMetod = true;
int MaxInteger = -1;
int MaxIntegerSeen = -1;
bool OptionCostBound = false;
bool OptionTraceComputationWC = false;
bool OptionPrintSATlike = false;
bool OptionSilent = false;
int OptionVerbosity = 0;
int OptionStatsLevel = 0;
bool OptionWait = false;
bool OptionPrintFacts = true;
std::set<std::string, PredicateNameLess> PredFilter;
std::set<std::string, PredicateNameLess> PredPFilter;
bool OptionDisjunctiveMagicSets = false;
bool OptionOptimizedDisjunctiveMagicSets = false;
bool OptionSubsumptionChecking = false;
bool OptionRewrite = true;
bool OptionRewriteDeleteRules = true;
bool OptionGroundingProp = true;
int OptionGroundingReorder = 2;
bool OptionGroundingSemiNaive = true;
bool OptionUseHeuristics = true;
bool OptionPartialChecksForwards = true;
int OptionModelCheckMode = 0;
bool OptionUseOldPTs = true;
unsigned OptionPTCacheSize = 5;
bool OptionHeuristicsConsiderComplementaryPT = true;
unsigned OptionHeuristicsCombineComplementaryPT = 0;
bool OptionHeuristicsCanChooseComplementaryPT = true;
bool OptionComputeGUS = true;
std::vector<unsigned> HeuristicSequence;
std::vector<unsigned> HeuristicSequenceChecker;
std::vector<unsigned> HeuristicCombinationSequence;
const char *const heuristicSequenceDefault = "0,2,4,15,7,8,9,10,11";
const char *const heuristicSequenceCheckerDefault = "6";

const char *WhoAmI = "kesp";
std::string parser_file;
unsigned parser_line = 0;
unsigned parser_errors = 0;
bool ParserStateInternal = true;
bool ObjectsExist = false;
bool IsQueryGround = true;
bool IsIDBGround = true;
bool IsConstraintsGround = true;
bool IsWConstraintsGround = true;
bool QueryAnswered = false;
void (*CallbackAfterParsing)() = nullptr;
void (*CallbackAfterGrounding)() = nullptr;

// --- banner, usage and licence ---

namespace {

#if defined(__clang__)
constexpr const char *compilerName = "clang " __clang_version__;
#else
constexpr const char *compilerName = "gcc " __VERSION__;
#endif

// Paragraphs are separated by one empty line; -v shows the first three of them.
constexpr const char *licenceText =
    "Kesp, a deductive database system for disjunctive logic programs.\n"
    "Copyright (c) the Kesp developers.\n"
    "\n"
    "Everyone may use, copy, change and pass on this program, in source or in\n"
    "binary form, for any purpose and free of charge, as long as this licence\n"
    "goes with every copy and with every work derived from the program.\n"
    "\n"
    "The program is provided as it is, without any warranty: neither that it\n"
    "suits a particular purpose nor that its answers are correct. Whoever runs\n"
    "it bears the whole risk of what it computes.\n"
    "\n"
    "The developers are not liable for any damage, direct or indirect, that\n"
    "comes from using the program or from being unable to use it.\n"
    "\n"
    "Changed versions must be marked as changed, so that their faults are not\n"
    "taken for faults of the original.";

constexpr const char *usageFrontends =
    "Frontends:\n"
    "\n"
    "-DBSupport    Execution with database support\n"
    "-Naive        Execution of Naive Method\n"
    "-FD           Abductive diagnosis\n"
    "-FDmin        Abductive diagnosis, subset minimal\n"
    "-FDsingle     Abductive diagnosis, single error\n"
    "-FDmincost    Abductive diagnosis with Penalization\n"
    "-FR           Reiter's diagnosis\n"
    "-FRmin        Reiter's diagnosis, subset minimal\n"
    "-FRsingle     Reiter's diagnosis, single error\n"
    "-FP           Planning with \"K\" Action Language\n"
    "-FPopt        ...find optimistic plans in batch mode\n"
    "-FPsec        ...find secure plans in batch mode\n"
    "-FPc          Planning with \"C\" Action Language\n"
    "-FPcheck=<n>  Secure Check method <n>. Currently implemented: 1,2\n"
    "-FPsoundcheck=<n>    A sound secure check method.    \n"
    "-FPcompletecheck=<n> A complete secure check method. \n"
    "-planlength=<N> Maximum plan length for planning frontend\n"
    "-planminactions=<N> Minimum number of actions per time\n"
    "-planmaxactions=<N> Maximum number of actions per time\n"
    "-plancache=<N>  Size of the plan cache (number of plans, defaults to ";

constexpr const char *usageOptions =
    ")\n"
    "-FS           SQL3\n"
    "\n"
    "General Options:\n"
    "\n"
    "--            Also read input from stdin.\n"
    "-brave        Perform brave reasoning.\n"
    "-cautious     Perform cautious reasoning.\n"
    "-costbound=<N,..,N> Compute the models with cost <= <N,..,N> (N=_ indicates that no bound is "
    "required).\n"
    "-det          Only compute the deterministic consequences.\n"
    "-instantiate  Only ground and print the instantiation.\n"
    "-n=<n>        Compute at most <n> stable models (-n=0 and -n=all give all).\n"
    "-N=<N>        Limit integers to [0,<N>].\n"
    "-wait         Before terminating, wait until Return is pressed.\n"
    "\n"
    "Output Options:\n"
    "\n"
    "-filter=X[,Y[,...] Output only instances of the specified predicate(s).\n"
    " -pfilter=X[,Y[,...]\n"
    "              Output only positive instances of the specified predicate(s).\n"
    "-facts        Include facts as part of the output.\n"
    " -nofacts     Don't include facts as part of the output.\n"
    "-license      Print the license of this program.\n"
    "-silent       Suppress the startup banner and blank lines.\n"
    "-stats        Print statistics and timings regarding the computation.\n"
    "-v            Be a bit more verbose than usual.\n"
    "-wctrace      Print all (possibly not optimal) models \n"
    "              during computation of weak constraints.\n"
    "\n"
    "Optimizations:\n"
    "\n"
    "-DMS[-]       Disjunctive Magic Sets Rewriting.\n"
    "-ODMS[-]      Optimized Disjunctive Magic Sets Rewriting.\n"
    "-OS[-]        Input subsumption checking.\n"
    "-O0           Disable all optimizations.\n"
    "-OR[-]        Input rewriting.\n"
    "-ORdr[-]      Rewriting deletes rules whose body is\n"
    "              always false.\n"
    "-OGp[-]       Use special grounder for propositional input.\n"
    "-OGo(0|1|2)   Grounding performs (no|simple|advanced)\n"
    "              dynamic body reordering.\n"
    "-OGs          Grounding employs semi-naive evaluation.\n"
    "-OH[-]        Heuristics.\n"
    "-OM-          Special Model Checker mode. Not for general use!\n"
    "-OPf[-]       Partial model checking ``forwards''.\n"
    "\n"
    "Default options: -OR -ORdr -OGp -OGo2 -OGs -OH -OPf\n"
    "\n";

// Writes the licence up to its third paragraph break, without the empty separating lines.
void printLicenceOpening() {
    std::string_view text = licenceText;
    for (int paragraph = 0; paragraph < 3; ++paragraph) {
        size_t end = text.find("\n\n");
        assert(end != std::string_view::npos);
        std::cout << text.substr(0, end + 1);
        text.remove_prefix(end + 2);
    }
}

}  // namespace

void printLogo(const char *prefix) {
    std::cout << prefix << "Kesp [build BEN+ODBC/" << __DATE__ << "   " << compilerName << "]\n\n";
    if (!OptionVerbosity) return;
    printLicenceOpening();
    std::cout << '\n';
}

void printUsage(std::ostream &out, bool full) {
    out << "usage: " << WhoAmI << " {FRONTEND} {OPTIONS} [filename [filename [...]]]\n\n";
    if (full)
        out << usageFrontends << defaultPlanCacheSize << usageOptions;
    else
        std::cout << "Specify -help for more detailed usage information.\n\n";
}

// --- error and exit paths ---

void yyerror(const char *message) {
    if (ParserStateInternal) {
        std::cerr << "Internal parser invocation: " << message << ".\n";
        return;
    }
    if (OptionVerbosity) std::cerr << WhoAmI << " (";
    if (!parser_file.empty()) std::cerr << parser_file << ": ";
    std::cerr << "line " << parser_line;
    if (OptionVerbosity) std::cerr << ")";
    std::cerr << ": " << message << ".\n";
}

void checkMaxintDefined() {
    if (MaxInteger != -1) return;
    yyerror("arithmetics is only supported if #maxint has been set");
    ++parser_errors;
}

void ExitImmediately(int code) {
    std::cout.flush();
    std::cerr.flush();
    std::exit(code);
}

void InternalError(const char *message) {
    std::cerr << "\nAn internal error occurred (" << message << ").\n"
              << "Please report this error to the Kesp maintainers <kesp-bugs@kesp.invalid>.\n";
    ExitImmediately(99);
}

void printClosingQueryAnswer() {
    if (Query && IsQueryGround) {
        print_list(std::cout, *Query, ", ");
        std::cout << (OptionFrontend == 1 ? " is bravely false." : " is cautiously true.") << '\n';
    } else if (QueryI) {
        printQueryI(std::cout, &I, *QueryI);
    } else {
        std::cout << "No stable model found.\n";
    }
}

namespace {

void waitForReturn() {
    std::cout << '\n' << std::flush;
    char line[1024];
    std::cin.getline(line, sizeof line);
}

// The database evaluation leaves its result file behind; a run must not leave it to the next.
void removeModelOutputFile() {
    FILE *file = std::fopen(modelOutputFile, "r");
    if (!file) return;
    std::fclose(file);
    if (std::remove(modelOutputFile) != 0) std::cerr << "Error deleting file " << modelOutputFile << '\n';
}

}  // namespace

void SafeExit(int code) {
    if (code == 0 && (OptionFrontend == 1 || OptionFrontend == 2) && !QueryAnswered)
        printClosingQueryAnswer();
    if (OptionWait) waitForReturn();
    if (DatabaseSupport) removeModelOutputFile();
    ExitImmediately(code);
}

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

template <auto Member, auto Value>
void assignRun(const char *, const char *, RunSettings &run) {
    run.*Member = Value;
}

template <unsigned Bit>
void requestPrint(const char *, const char *, RunSettings &run) {
    run.printRequests |= Bit;
}

template <int Frontend>
void selectFrontend(const char *, const char *, RunSettings &) {
    OptionFrontend = Frontend;
}

template <int Frontend, int &Variant, int Value>
void selectVariant(const char *, const char *, RunSettings &) {
    OptionFrontend = Frontend;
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
void readPlanCheck(const char *option, const char *argument, int &check, const char *warning) {
    std::string_view value = argument + std::strlen(option);
    if (value == "1" || value == "2")
        check = value[0] - '1';
    else
        std::cerr << warning << '\n';
    OptionFrontend = 7;
    FPlan = 1;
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
    {"--negpts", Exact, assign<OptionUseOldPTs, true>},
    {"--pospts", Exact, assign<OptionUseOldPTs, false>},
    {"--ptcache=", Prefix, readUnsigned<OptionPTCacheSize>},
    {"--complpt", Exact, assign<OptionHeuristicsConsiderComplementaryPT, true>},
    {"--nocomplpt", Exact, assign<OptionHeuristicsConsiderComplementaryPT, false>},
    {"--combinecomplpt=", Prefix, readUnsigned<OptionHeuristicsCombineComplementaryPT>},
    {"--canchoosecomplpt", Exact, assign<OptionHeuristicsCanChooseComplementaryPT, true>},
    {"--cannotchoosecomplpt", Exact, assign<OptionHeuristicsCanChooseComplementaryPT, false>},
    {"--GUS", Exact, assign<OptionComputeGUS, true>},
    {"--noGUS", Exact, assign<OptionComputeGUS, false>},
    {"--heuristic=", Prefix, readHeuristic<HeuristicSequence>},
    {"--cheuristic=", Prefix, readHeuristic<HeuristicSequenceChecker>},
    {"--combineheuristic=", Prefix, readHeuristic<HeuristicCombinationSequence>},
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
    {"-OH", Exact, assign<OptionUseHeuristics, true>},
    {"-OH-", Exact, assign<OptionUseHeuristics, false>},
    {"-OM-", Exact, assignRun<&RunSettings::specialModelChecker, true>},
    {"-OMm=", Prefix, readUnsigned<OptionModelCheckMode>},
    {"-OPf-", Exact, assign<OptionPartialChecksForwards, false>},
    {"-OPf", Exact, assign<OptionPartialChecksForwards, true>},
    {"-brave", Exact, selectFrontend<1>},
    {"-FB", Exact, selectFrontend<1>},
    {"-cautious", Exact, selectFrontend<2>},
    {"-FC", Exact, selectFrontend<2>},
    {"-FD", Exact, selectVariant<3, FDiag, 0>},
    {"-FDmincost", Exact, selectVariant<3, FDiag, 3>},
    {"-FDmin", Exact, selectVariant<3, FDiag, 1>},
    {"-FDsingle", Exact, selectVariant<3, FDiag, 2>},
    {"-FR", Exact, selectVariant<4, FDiag, 0>},
    {"-FRmin", Exact, selectVariant<4, FDiag, 1>},
    {"-FRsingle", Exact, selectVariant<4, FDiag, 2>},
    {"-FPc", Exact, selectVariant<6, FPlan, 0>},
    {"-FP", Exact, selectVariant<7, FPlan, 4>},
    {"-FPopt", Exact, selectVariant<7, FPlan, 2>},
    {"-FPsec", Exact, selectVariant<7, FPlan, 1>},
    {"-FPcheck=", Prefix,
     [](const char *option, const char *argument, RunSettings &) {
         readPlanCheck(option, argument, FPcheck,
                       "-FPcheck Ignored - Implemented checks are 1 and 2. Check defaults to FPcheck=1.");
     }},
    {"-FPsoundcheck=", Prefix,
     [](const char *option, const char *argument, RunSettings &) {
         readPlanCheck(option, argument, FPsoundcheck,
                       "-FPsoundcheck Ignored - Implemented checks are 1 and 2.");
     }},
    {"-FPcompletecheck=", Prefix,
     [](const char *option, const char *argument, RunSettings &) {
         readPlanCheck(option, argument, FPcompletecheck,
                       "-FPcompletecheck Ignored - Implemented checks are 1 and 2.");
     }},
    {"-planlength=", Prefix, readBounded<maxPlanLength>},
    {"-planminactions=", Prefix, readBounded<minActions>},
    {"-planmaxactions=", Prefix, readBounded<maxActions>},
    {"-plancache=", Prefix, readBounded<planCacheSize>},
    {"-DBSupport", Exact, assign<DatabaseSupport, true>},
    {"-Naive", Exact, assign<SemiNaiveMetod, false>},
    {"-FS", Exact, selectFrontend<5>},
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

// --- input ---

namespace {

using InputParser = void (*)(FILE *input);

// The front-ends' parsers; empty until the front-ends exist.
void parseHypotheses(FILE *) {}
void parseObservations(FILE *) {}
void parseDirectives(FILE *) {}
void parseSql(FILE *) {}
void parsePlan(FILE *) {}

[[noreturn]] void refuseInput(const char *message) {
    std::cerr << message << '\n';
    ExitImmediately(1);
}

// The parser for a file, by its name's ending; a front-end's file without that front-end ends the process.
InputParser chooseParser(const std::string &name) {
    if (name.ends_with(".hyp")) return parseHypotheses;
    if (name.ends_with(".typ") && DatabaseSupport) return parseDirectives;
    if (name.ends_with(".obs")) return parseObservations;
    if (name.ends_with(".sql")) {
        if (OptionFrontend != 5) refuseInput("SQL frontend not selected.");
        return parseSql;
    }
    if (name.ends_with(".plan")) {
        if (OptionFrontend != 6 && OptionFrontend != 7) refuseInput("No planning frontend selected.");
        return parsePlan;
    }
    return parseProgram;
}

// An unreadable file is reported and skipped; it is no parser error.
void readFile(const char *name) {
    parser_file = name;
    parser_line = 0;
    FILE *input = std::fopen(name, "r");
    if (!input) {
        yyerror("can't open input");
        return;
    }
    if (OptionVerbosity) std::cout << "Reading \"" << name << "\"\n";
    parser_line = 1;
    chooseParser(parser_file)(input);
    std::fclose(input);
}

// --- run sequence ---
//
// One routine per step, called in pipeline order by runSequence. A step whose stage is
// not built yet has an empty body: it marks where that stage is called.

void checkOptionConflicts(const RunSettings &run) {
    if (run.detConsOnly && OptionFrontend != 0) {
        std::cerr << "Option -det is not applicable for front-ends.\n";
        SafeExit(1);
    }
    if (OptionTraceComputationWC && OptionCostBound) {
        std::cerr << "Options -costbound and -wctrace are not applicable together.\n";
        SafeExit(1);
    }
}

void startTimers() {
    timer[TIMER_TOTAL].start();
    timer[TIMER_PARSING].start();
}

// The built-in predicates take the first predicate indices; the default object holds the
// program outside object definitions.
void setUpTables() {
    registerBuiltinPredicates();
    addDefaultObject();
}

void readInput(const RunSettings &run) {
    ParserStateInternal = false;
    for (const char *name : run.files) readFile(name);
    if (!run.readStdin) return;
    parser_file = "";
    parser_line = 1;
    parseProgram(stdin);
}

// Parse errors are counted while all input is read, and stop the run only afterwards.
void abortOnParserErrors() {
    ParserStateInternal = true;
    if (parser_errors == 0) return;
    std::cerr << "Aborting due to parser errors.\n";
    SafeExit(1);
}

// Strict rules only make sense between objects.
void checkObjects() {
    ObjectsExist = ObjectIDs.size() > 1;
    if (!StrictRulesExist || ObjectsExist) return;
    std::cerr << "Error: Strict rules used without objects.\n";
    SafeExit(1);
}

// Front-ends and objects add non-ground rules, so the propositional grounder must not be chosen.
void clearGroundFlags() {
    if (OptionFrontend <= 2 && !ObjectsExist) return;
    IsIDBGround = IsConstraintsGround = IsWConstraintsGround = false;
}

// The callback that answers each answer set, by front-end; the diagnosis and planning
// front-ends bring their own.
MODEL_GENERATOR::CALLBACK answerCallback = nullptr;

void setUpFrontend() {
    static constexpr MODEL_GENERATOR::CALLBACK reasoningCallbacks[] = {DatalogCallback, BraveCallback,
                                                                       CautiousCallback};
    if (OptionFrontend <= 2) answerCallback = reasoningCallbacks[OptionFrontend];
    if (CallbackAfterParsing) CallbackAfterParsing();
}

// Forbids an atom and its strong negation together; every predicate is tried before a failure stops the run.
void addStrongNegationConstraints() {
    bool ok = true;
    for (unsigned predicate : NegativeAtoms) ok = createConstraint(predicate) && ok;
    if (!ok) SafeExit(1);
}

void handleQuery() {
    if (!HandleQuery()) SafeExit(1);
}

// Parsing ends here: the object program becomes an ordinary one.
void rewriteInheritance() {
    if (ObjectsExist) InheritanceRewriting(ObjectIDs);
    timer[TIMER_PARSING].stop();
}

// Runs one stage of the pipeline under its timer.
template <class STAGE>
void timed(DRIVER_TIMER stage, STAGE &&run) {
    timer[stage].start();
    run();
    timer[stage].stop();
}

void importFromDatabases() {}
void basicRewriting() {}
void projectionRewriting() {}
void subsumptionChecking() {}
void magicSets() {}
// Each list one statement per line, then a line end.
template <class LIST>
void printStatements(const LIST &list) {
    print_list(std::cout, list, "\n");
    std::cout << '\n';
}

void printProgramRequests(const RunSettings &run) {
    if (run.printRequests & PRINT_EDB) {
        std::cout << '{';
        EDB.forEach([](const ATOM &atom) { std::cout << atom << ' '; });
        std::cout << "}\n";
    }
    if (run.printRequests & PRINT_IDB) printStatements(IDB);
    if (run.printRequests & PRINT_CONSTRAINTS) printStatements(Constraints);
    if (run.printRequests & PRINT_WCONSTRAINTS) printStatements(WConstraints);
}

// Returns false when the grounding found the program inconsistent. The instantiator grounds
// every program: the propositional and the database routes are not built yet.
bool groundProgram(const RunSettings &run) {
    timer[TIMER_DEPGRAPH].start();
    DEPGRAPH<ATOM> graph(IDB, {}, DEPGRAPH_SPECIAL_ORDERING | DEPGRAPH_PREDICATE_LEVEL);
    timer[TIMER_DEPGRAPH].stop();
    GROUNDING grounding(graph, run.instantiateOnly);
    grounding.init();
    return grounding.Ground();
}

void printGroundRequests(const RunSettings &run) {
    if (run.printRequests & PRINT_GIDB) printStatements(GroundIDB);
    if (run.printRequests & PRINT_GCONSTRAINTS) printStatements(GroundConstraints);
    if (run.printRequests & PRINT_GWCONSTRAINTS) printStatements(GroundWConstraints);
    if (run.printRequests & PRINT_INTERPRET) std::cout << I << '\n';
}
// The cost bound of -costbound= and the cost of the weak constraints that grounding found
// violated, both per level; a violation already above the bound leaves no answer set.
struct Costs {
    COST bound, violation;
};

Costs setUpCosts(const RunSettings &run) {
    Costs costs{COST(MaxWeakConstraintLevel, COST::UNBOUNDED), COST(MaxWeakConstraintLevel)};
    for (unsigned i = 0; i < std::min<size_t>(run.costBound.size(), MaxWeakConstraintLevel); ++i)
        if (run.costBound[i] != COST::UNBOUNDED) costs.bound.values[i] = run.costBound[i] * 1000;
    for (const GWEAKCONSTRAINT &wc : ViolatedWConstraints) {
        costs.violation.add(wc.getLevel().getInt(), wc.getWeight().getInt());
        if (costs.violation > costs.bound) SafeExit(1);
    }
    return costs;
}

// From here on a ground atom is an index: the table must not grow.
void freezeGroundAtoms() {
    GATOM::frozen = true;
    GINTERPRET::SIZE = GATOMSET::SIZE = GATOM::count();
}

// The residual program after the facts, so that the output is itself a program.
void printInstantiation(const RunSettings &run) {
    if (!run.instantiateOnly) return;
    if (OptionPrintFacts) {
        std::cout << "% EDB facts:\n";
        EDB.forEach([](const ATOM &atom) { std::cout << atom << ".\n"; });
    }
    if (I.positive.size()) std::cout << "% Facts derived to be true in every answer set:\n";
    I.positive.forEach([](const ATOM &atom) { std::cout << atom << ".\n"; });
    if (!GroundIDB.empty() || !GroundConstraints.empty() || !GroundWConstraints.empty())
        std::cout << "% Residual ground instantiation of the program:\n";
    printStatements(GroundIDB);
    printStatements(GroundConstraints);
    printStatements(GroundWConstraints);
    if (!OptionPrintSATlike) return;
    for (unsigned i = 0; i < GATOM::count(); ++i) {
        const ATOM &atom = GATOM::fromIndex(i).getTheRealOne();
        std::cout << i << '\t' << atom << '\n';
    }
}

// Instantiate-only runs and inconsistent programs end before the search, so the total
// time ends here too.
void stopAfterGrounding(const RunSettings &run, bool consistent) {
    if (!run.instantiateOnly && consistent) return;
    timer[TIMER_TOTAL].stop();
    if (OptionStatsLevel) PrintFinalStatistics(nullptr);
    SafeExit(0);
}

void runAfterGroundingHook() {
    if (CallbackAfterGrounding) CallbackAfterGrounding();
}

template <class GRAPH>
void printGraph(const char *kind, const char *negations, const GRAPH &graph) {
    std::cout << kind << negations << " negations and disjunctions:\n\n";
    graph.debug(std::cout);
    std::cout << "\n\n";
}

// --depgraph: the graphs of the program and of its instantiation, then the run ends.
void printDependencyGraphs(const RunSettings &run) {
    if (!run.printDepGraphs) return;
    std::cout << "The nonground DG without negation and disjunction uses Tarvel's ordering.\n";
    printGraph("DG ", "with", DEPGRAPH<ATOM>(IDB, {}, DEPGRAPH_ALL_EDGES | DEPGRAPH_PREDICATE_LEVEL));
    printGraph("DG ", "without",
               DEPGRAPH<ATOM>(IDB, {}, DEPGRAPH_SPECIAL_ORDERING | DEPGRAPH_PREDICATE_LEVEL));
    printGraph("GDG ", "with", DEPGRAPH<GATOM>(GroundIDB, GroundConstraints, DEPGRAPH_ALL_EDGES));
    printGraph("GDG ", "without", DEPGRAPH<GATOM>(GroundIDB, GroundConstraints, 0));
    ExitImmediately(0);
}
void printCost(const COST &cost) {
    std::cout << "Cost ([Weight:Level]): ";
    if (ViolatedWConstraints.empty())
        std::cout << "<0>";
    else
        std::cout << cost;
    std::cout << '\n';
}

// Grounding decided everything: the one answer set is I, unless a constraint without
// positive literals is left over, which no answer set can satisfy.
void answerWithoutSearch(const Costs &costs) {
    for (const GCONSTRAINT &constraint : GroundConstraints)
        if (!constraint.hasPositive()) SafeExit(0);
    if (OptionVerbosity) std::cout << '\n';
    if (OptionFrontend != 0) {
        if (answerCallback) answerCallback(nullptr, &I, nullptr);
        return;
    }
    bool weak = !WConstraints.empty();
    if (weak) std::cout << "Best model: ";
    printModel(std::cout, &I, nullptr);
    std::cout << '\n';
    if (weak) printCost(costs.violation);
}
// The program is head-cycle-free when every component of its rules is; only worth finding
// out when the ground program is large against the rules.
bool programIsHCF() {
    if (GroundIDB.size() <= 3 * IDB.size()) return false;
    return DEPGRAPH<ATOM>(IDB, {}, DEPGRAPH_PREDICATE_LEVEL).isHCF();
}

// The look-ahead criteria: defaults where none were given, one combination per criterion.
void prepareHeuristics() {
    if (HeuristicSequence.empty())
        ParseHeuristicSpecification(heuristicSequenceDefault, 0, HeuristicSequence);
    if (OptionHeuristicsConsiderComplementaryPT) {
        if (HeuristicCombinationSequence.empty())
            HeuristicCombinationSequence.assign(HeuristicSequence.size(),
                                                OptionHeuristicsCombineComplementaryPT);
        else if (HeuristicCombinationSequence.size() != HeuristicSequence.size()) {
            std::cerr << "Length of --heuristic does not match length of --combineheuristic.\n";
            SafeExit(1);
        }
    }
    if (HeuristicSequenceChecker.empty())
        ParseHeuristicSpecification(heuristicSequenceCheckerDefault, 0, HeuristicSequenceChecker);
}

// With weak constraints the first run finds the optimum; the answer sets of that cost are
// then reported by the callback directly (one requested) or by a second run.
void searchWithGenerator(MODEL_GENERATOR &generator, const RunSettings &run, const Costs &costs) {
    generator.run();
    if (generator.nonStrictPruning || !generator.bestModel) return;
    generator.nonStrictPruning = true;
    if (run.models != 1) {
        generator.initialCost = costs.violation;
        generator.run();
        return;
    }
    generator.totalTimer.start();
    bool timeFirst = generator.printedModels == 0;
    if (timeFirst) generator.firstAnswerTimer.start();
    generator.callbackTimer.start();
    answerCallback(&generator, &I, generator.bestModel.get());
    generator.callbackTimer.stop();
    if (timeFirst) generator.firstAnswerTimer.stop();
    generator.totalTimer.stop();
}

void searchAnswerSets(const RunSettings &run, const Costs &costs) {
    bool hcf = programIsHCF();
    unsigned models = run.models;  // the generator counts down what is left to find
    if (OptionVerbosity) std::cout << '\n';
    prepareHeuristics();
    unsigned flags = (OptionComputeGUS ? MODEL_GENERATOR::FLAG_COMPUTE_GUS : 0u) |
                     (hcf ? MODEL_GENERATOR::FLAG_HEAD_CYCLE_FREE : 0u) |
                     (run.specialModelChecker ? 0u : MODEL_GENERATOR::FLAG_CHECK_STABILITY);
    MODEL_GENERATOR generator(
        GroundIDB, GroundConstraints, GroundWConstraints, Query.get(), &EDB, &I, models, &costs.bound, flags,
        answerCallback, nullptr, AGGREGATEATOM::aggregateFunctionsCount > 0, &costs.violation,
        !GroundWConstraints.empty() || !ViolatedWConstraints.empty(), !WConstraints.empty(),
        OptionTraceComputationWC, OptionCostBound, MaxWeakConstraintLevel,
        AGGREGATEATOM::aggregateFunctionsCount, HeuristicSequence, HeuristicCombinationSequence);
    if (run.detConsOnly)
        generator.detcons(std::cout, printModel);
    else
        searchWithGenerator(generator, run, costs);
    if (OptionStatsLevel) PrintFinalStatistics(&generator);
}

[[noreturn]] void runSequence(const RunSettings &run) {
    checkOptionConflicts(run);
    startTimers();
    setUpTables();
    readInput(run);
    abortOnParserErrors();
    checkObjects();
    clearGroundFlags();
    setUpFrontend();
    addStrongNegationConstraints();
    handleQuery();
    rewriteInheritance();
    importFromDatabases();
    timed(TIMER_BASIC_REWRITING, basicRewriting);
    if (OptionRewrite) timed(TIMER_PROJECTION_REWRITING, projectionRewriting);
    if (OptionSubsumptionChecking) timed(TIMER_SUBSUMPTION_CHECKING, subsumptionChecking);
    magicSets();
    printProgramRequests(run);
    bool consistent;
    timed(TIMER_INSTANTIATION, [&] { consistent = groundProgram(run); });
    printGroundRequests(run);
    Costs costs = setUpCosts(run);
    freezeGroundAtoms();
    if (OptionStatsLevel) PrintStatisticsAfterGrounding();
    printInstantiation(run);
    stopAfterGrounding(run, consistent);
    runAfterGroundingHook();
    printDependencyGraphs(run);
    timer[TIMER_TOTAL].stop();
    if (GroundIDB.empty()) {
        answerWithoutSearch(costs);
        if (OptionStatsLevel) PrintFinalStatistics(nullptr);
    } else {
        searchAnswerSets(run, costs);
    }
    SafeExit(0);
}

// The banner opens every run; instantiate-only makes it a comment of the printed program.
void printBanner(const RunSettings &run) {
    if (run.instantiateOnly)
        printLogo("% Instantiation generated by\n% ");
    else if (!OptionSilent)
        printLogo("");
}

}  // namespace

int kespMain(int argc, char **argv) {
    RunSettings run = readCommandLine(argc, argv);
    switch (run.outcome) {
        case Outcome::Help:
            printLogo("");
            printUsage(std::cout, true);
            return 0;
        case Outcome::License:
            printLogo("");
            std::cout << licenceText << '\n';
            return 0;
        case Outcome::BadOption:
            printLogo("");
            printUsage(std::cerr, false);
            return -1;
        case Outcome::Run:
            break;
    }
    printBanner(run);
    if (!run.files.empty() || run.readStdin) runSequence(run);
    if (OptionVerbosity) return 0;
    printUsage(std::cerr, false);
    return -1;
}
