#include "driver/dl.hpp"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <new>
#include <set>
#include <string>
#include <string_view>

#include "database/odbc.hpp"
#include "database/solver.hpp"
#include "database/type.hpp"
#include "driver/output.hpp"
#include "driver/run.hpp"
#include "driver/stats.hpp"
#include "frontends/diag.hpp"
#include "frontends/inheritance.hpp"
#include "frontends/plan.hpp"
#include "frontends/sql.hpp"
#include "generate/generate.hpp"
#include "grounding/grounding-prop.hpp"
#include "grounding/grounding.hpp"
#include "parser/parser.hpp"
#include "program/answer_lock.hpp"
#include "program/atom.hpp"
#include "program/containers.hpp"
#include "rewrite/depgraph.hpp"
#include "rewrite/magic.hpp"
#include "rewrite/rewrite.hpp"

// --- input ---

namespace {

using Outcome = RunSettings::Outcome;

using InputParser = void (*)(FILE *input);

void parseHypotheses(FILE *input) { parseDiagnosisFile(input, false); }
void parseObservations(FILE *input) { parseDiagnosisFile(input, true); }

[[noreturn]] void refuse(std::string_view message) {
    std::cerr << message << '\n';
    ExitImmediately(1);
}

// The parser for a file, by its name's ending; a front-end's file without that front-end ends the process.
InputParser chooseParser(const std::string &name) {
    if (name.ends_with(".hyp")) return parseHypotheses;
    if (name.ends_with(".typ") && DatabaseSupport) return parseDirectiveFile;
    if (name.ends_with(".obs")) return parseObservations;
    if (name.ends_with(".sql")) {
        if (OptionFrontend != FRONTEND_SQL) refuse("SQL frontend not selected.");
        return parseSql;
    }
    if (name.ends_with(".plan")) {
        if (OptionFrontend != FRONTEND_C && OptionFrontend != FRONTEND_K)
            refuse("No planning frontend selected.");
        return parsePlan;
    }
    return parseProgram;
}

// A directory opens like a file and a closed standard input like any other, but both fail
// at the first read, which the lexer could only end the process on.
bool readable(FILE *input) {
    int first = std::getc(input);
    if (first == EOF) return !std::ferror(input);
    std::ungetc(first, input);
    return true;
}

// An input that cannot be opened or read is reported and skipped; it is no parser error.
bool opened(FILE *input) {
    parser_line = 0;
    if (input && readable(input)) return true;
    yyerror("can't open input");
    return false;
}

void readFile(const char *name) {
    parser_file = name;
    FILE *input = std::fopen(name, "r");
    if (opened(input)) {
        if (OptionVerbosity) std::cout << "Reading \"" << name << "\"\n";
        parser_line = 1;
        chooseParser(parser_file)(input);
    }
    if (input) std::fclose(input);
}

// --- run sequence ---
//
// One routine per step, called in pipeline order by runSequence. A step whose stage is
// not built yet has an empty body: it marks where that stage is called.

// The database mode answers plain programs and queries; the other front-ends and costs
// would answer as if the database part were empty.
void refuseUnavailableModes() {
    bool reasoning = OptionFrontend == FRONTEND_BRAVE || OptionFrontend == FRONTEND_CAUTIOUS;
    if (DatabaseSupport && ((OptionFrontend != FRONTEND_PLAIN && !reasoning) || !WConstraints.empty()))
        refuse(
            "-DBSupport: weak constraints and front-ends other than brave and cautious reasoning are not "
            "available with the evaluation inside the database.");
}

void checkOptionConflicts(const RunSettings &run) {
    if (run.detConsOnly && OptionFrontend != FRONTEND_PLAIN) {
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

}  // namespace

void setUpTables() {
    registerBuiltinPredicates();
    addDefaultObject();
}

void readInput(const RunSettings &run, FILE *standardInput) {
    parser_settings = {WhoAmI, OptionVerbosity != 0, DatabaseSupport};
    diag_settings = {OptionFrontend == FRONTEND_REITER, FDiag, OptionSilent};
    plan_settings.languageC = OptionFrontend == FRONTEND_C;
    plan_settings.silent = OptionSilent;
    ParserStateInternal = false;
    for (const char *name : run.files) readFile(name);
    if (!run.readStdin) return;
    parser_file = "";
    if (!opened(standardInput)) return;
    parser_line = 1;
    parseProgram(standardInput);
}

void abortOnParserErrors() {
    ParserStateInternal = true;
    if (parser_errors + type_parser_error == 0) return;
    std::cerr << "Aborting due to parser errors.\n";
    SafeExit(1);
}

namespace {

// Strict rules only make sense between objects.
void checkObjects() {
    ObjectsExist = ObjectIDs.size() > 1;
    if (!StrictRulesExist || ObjectsExist) return;
    std::cerr << "Error: Strict rules used without objects.\n";
    SafeExit(1);
}

// Front-ends and objects add non-ground rules, so the propositional grounder must not be chosen.
void clearGroundFlags() {
    if (OptionFrontend <= FRONTEND_CAUTIOUS && !ObjectsExist) return;
    IsIDBGround = IsConstraintsGround = IsWConstraintsGround = false;
}

// The callback that answers each answer set, by front-end; the diagnosis and planning
// front-ends bring their own.
MODEL_GENERATOR::CALLBACK answerCallback = nullptr;
MODEL_GENERATOR::CALLBACK candidateCallback = nullptr;

// Every answer passes here, so that a failed write to standard output stops the search
// instead of computing answers that nobody receives.
bool answer(MODEL_GENERATOR *generator, const INTERPRET *facts, const GINTERPRET *model) {
    AnswerWrite whole;
    errno = 0;
    bool goOn = answerCallback(generator, facts, model);
    checkStandardOutput();
    return goOn;
}

bool isDiagnosis() { return OptionFrontend == FRONTEND_DIAGNOSIS || OptionFrontend == FRONTEND_REITER; }

void setUpFrontend() {
    static constexpr MODEL_GENERATOR::CALLBACK reasoningCallbacks[] = {DatalogCallback, BraveCallback,
                                                                       CautiousCallback};
    if (OptionFrontend <= FRONTEND_CAUTIOUS) answerCallback = reasoningCallbacks[OptionFrontend];
    if (isDiagnosis()) {
        CreateDiagnosis(IDB, diagH, diagO);
        answerCallback = DiagCallback;
    }
    if (OptionFrontend == FRONTEND_SQL) answerCallback = SQLCallback;
    if (OptionFrontend == FRONTEND_C || OptionFrontend == FRONTEND_K) {
        answerCallback = PlanCallback;
        candidateCallback = PlanCallbackCheck;
        CallbackAfterParsing = [] {
            if (!PlanCallbackAfterParsing()) SafeExit(1);
        };
        CallbackAfterGrounding = PlanCallbackAfterGrounding;
    }
    if (CallbackAfterParsing) CallbackAfterParsing();
}

}  // namespace

void addStrongNegationConstraints() {
    bool ok = true;
    for (unsigned predicate : NegativeAtoms) ok = createConstraint(predicate) && ok;
    if (!ok) SafeExit(1);
}

namespace {

void handleQuery() {
    if (!HandleQuery()) SafeExit(1);
    if (OptionFrontend == FRONTEND_SQL && !checkSqlInput()) SafeExit(1);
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

// A program whose facts could not all be imported would run on part of them.
void importFromDatabases() {
    if (!ODBC_Imports.empty() && !odbcImport()) SafeExit(1);
}
// The SQL result need not be derived when nothing shows the program or the grounding.
void shareSqlResult(const RunSettings &run) {
    if (OptionFrontend != FRONTEND_SQL || run.instantiateOnly || run.printRequests || run.printDepGraphs ||
        OptionStatsLevel || DatabaseSupport)
        return;
    dropResultCopy();
}
// What the basic rewriting found; built-ins need the general grounder.
BasicRewritingResult programKinds;

RewriteSettings rewriteSettings() {
    RewriteSettings settings;
    settings.deleteRules = OptionRewriteDeleteRules;
    settings.databaseSupport = DatabaseSupport;
    return settings;
}

// A constraint that lost every literal is violated whatever the answer: there is none.
void basicRewriting() {
    programKinds = BasicRewriting(IDB, Constraints, rewriteSettings());
    if (programKinds.alwaysViolated) SafeExit(0);
}

// The auxiliary rules of projected constraints have variables even where the rules had none.
void projectionRewriting() {
    if (!IsIDBGround) ProjectionsExist = ProjectionRewriting(IDB, rewriteSettings()) || ProjectionsExist;
    if (IsConstraintsGround || !ProjectionRewriting(Constraints, IDB, rewriteSettings())) return;
    ProjectionsExist = true;
    IsIDBGround = false;
}

void subsumptionChecking() {
    if (!SubsumptionCheckingRewriting(IDB)) SafeExit(1);
}
// The rewriting for the query; false, with the message, when there is none.
bool Magic() {
    if (!Query) {
        std::cerr << "No query supplied. Cannot apply Magic Sets Optimization.\n";
        return false;
    }
    MagicRewriting(IDB, *Query, IsQueryGround, OptionOptimizedDisjunctiveMagicSets);
    return true;
}

// Where the rewriting could change an answer, the run goes on without it.
void magicSets() {
    if (!OptionDisjunctiveMagicSets && !OptionOptimizedDisjunctiveMagicSets) return;
    if (Query) {
        bool answersQuery = OptionFrontend == FRONTEND_BRAVE || OptionFrontend == FRONTEND_CAUTIOUS;
        std::string_view refusal = MagicRefusal(
            {IDB, Constraints, !WConstraints.empty(), programKinds.hasAggregates, answersQuery}, *Query);
        if (!refusal.empty()) {
            std::cerr << refusal << '\n';
            return;
        }
        if (OptionOptimizedDisjunctiveMagicSets) SubsumptionCheckingRewriting(IDB);
    }
    // Only the instantiator derives magic atoms as certain.
    if (Magic()) IsIDBGround = false;
}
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

}  // namespace

Grounded groundProgram(const RunSettings &run) {
    timer[TIMER_DEPGRAPH].start();
    DEPGRAPH<ATOM> graph(IDB, {}, DEPGRAPH_SPECIAL_ORDERING | DEPGRAPH_PREDICATE_LEVEL);
    timer[TIMER_DEPGRAPH].stop();
    // A function or list term needs its built-ins moved to where their variables are bound.
    if (ExternalBuiltinsUsed) OptionGroundingReorder = 2;
    if (DatabaseSupport) {
        Reasoning reasoning = OptionFrontend == FRONTEND_BRAVE      ? Reasoning::Brave
                              : OptionFrontend == FRONTEND_CAUTIOUS ? Reasoning::Cautious
                                                                    : Reasoning::Plain;
        QueryAnswered = Solver(ad, {SemiNaiveMetod, MaxInteger, OptionPrintFacts, isPrintedPredicate,
                                    reasoning, Query.get(), IsQueryGround, run.instantiateOnly, OptionSilent})
                            .DBGround(graph, EDB, IDB, Constraints);
        if (GroundIDB.empty()) SafeExit(0);
        // The search decides the rules the database handed back; the facts are printed
        // with the tables' part of the answer.
        OptionPrintFacts = false;
        return Grounded::Consistent;
    }
    GATOM::printIndices = OptionPrintSATlike;
    GROUNDING grounding(graph, run.instantiateOnly, {OptionGroundingSemiNaive, OptionGroundingReorder});
    grounding.init();
    if (grounding.Ground()) return Grounded::Consistent;
    return grounding.failed() ? Grounded::Failed : Grounded::Inconsistent;
}

namespace {

// A program without variables, built-ins and aggregates only needs a change of representation.
bool isPropositional() {
    return OptionGroundingProp && IsQueryGround && IsIDBGround && IsConstraintsGround &&
           IsWConstraintsGround && !programKinds.hasBuiltins && !programKinds.hasAggregates &&
           !DatabaseSupport;
}

Grounded groundPropositionally(const RunSettings &run) {
    PROPOSITIONAL_GROUND_PROGRAM ground{GroundIDB, GroundConstraints, GroundWConstraints,
                                        ViolatedWConstraints, MaxWeakConstraintLevel};
    bool consistent =
        GroundPropositionalInput(IDB, Constraints, WConstraints, EDB, ground, run.instantiateOnly);
    return consistent ? Grounded::Consistent : Grounded::Inconsistent;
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

// A cost is printed with every level up to the highest, so a level number is bounded to
// keep one printed cost within about a megabyte.
constexpr unsigned HighestWeakConstraintLevel = 100000;

// The cost vectors get one entry per level that occurs: the ground weak constraints' levels
// and the highest level, which the printed costs reach.
void numberCostLevels() {
    std::set<unsigned> levels;
    if (MaxWeakConstraintLevel) levels.insert(MaxWeakConstraintLevel);
    for (const auto *list : {&GroundWConstraints, &ViolatedWConstraints})
        for (const GWEAKCONSTRAINT &wc : *list) levels.insert(static_cast<unsigned>(wc.getLevel().getInt()));
    if (!levels.empty() && *levels.rbegin() > HighestWeakConstraintLevel) {
        std::cerr << "Weak constraint level " << *levels.rbegin() << " is above the highest level supported, "
                  << HighestWeakConstraintLevel << ".\n";
        SafeExit(1);
    }
    COST::levelNumbers.assign(levels.begin(), levels.end());
    MaxWeakConstraintLevel = static_cast<unsigned>(levels.size());
}

// The entry of a weak constraint's level in the cost vectors.
unsigned costEntry(const GWEAKCONSTRAINT &wc) {
    auto level = static_cast<unsigned>(wc.getLevel().getInt());
    const std::vector<unsigned> &numbers = COST::levelNumbers;
    return static_cast<unsigned>(std::lower_bound(numbers.begin(), numbers.end(), level) - numbers.begin()) +
           1;
}

Costs setUpCosts(const RunSettings &run) {
    numberCostLevels();
    Costs costs{COST(MaxWeakConstraintLevel, COST::UNBOUNDED), COST(MaxWeakConstraintLevel)};
    for (unsigned i = 0; i < MaxWeakConstraintLevel; ++i) {
        unsigned level = COST::levelNumber(i);
        if (level <= run.costBound.size() && run.costBound[level - 1] != UINT_MAX)
            costs.bound.values[i] = uint64_t{run.costBound[level - 1]} * 1000;
    }
    auto violate = [&](const GWEAKCONSTRAINT &wc) {
        costs.violation.add(costEntry(wc), wc.getWeight().getInt());
        if (costs.violation > costs.bound) SafeExit(1);
    };
    for (const GWEAKCONSTRAINT &wc : ViolatedWConstraints) violate(wc);
    // With no rule left nothing can become true: a leftover weak constraint holds exactly
    // when it has no positive literal (its negated atoms are all false).
    if (GroundIDB.empty())
        for (const GWEAKCONSTRAINT &wc : GroundWConstraints)
            if (!wc.hasPositive()) violate(wc);
    return costs;
}

// The search sees the levels by their entries in the cost vectors.
void numberWeakConstraintLevels() {
    for (GWEAKCONSTRAINT &wc : GroundWConstraints) wc.setLevel(TERM(static_cast<int>(costEntry(wc)), 0));
}

}  // namespace

void freezeGroundAtoms() {
    GATOM::frozen = true;
    GINTERPRET::SIZE = GATOMSET::SIZE = GATOM::count();
}

namespace {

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

// A ground constraint that no answer set can satisfy ends the run as one without answer set.
DEPGRAPH<GATOM> groundGraph(unsigned flags) {
    DEPGRAPH<GATOM> graph(GroundIDB, GroundConstraints, flags);
    if (graph.hasUnsatisfiableConstraint()) SafeExit(0);
    return graph;
}

// --depgraph: the graphs of the program and of its instantiation, then the run ends.
void printDependencyGraphs(const RunSettings &run) {
    if (!run.printDepGraphs) return;
    std::cout << "The nonground DG without negation and disjunction uses Tarvel's ordering.\n";
    printGraph("DG ", "with", DEPGRAPH<ATOM>(IDB, {}, DEPGRAPH_ALL_EDGES | DEPGRAPH_PREDICATE_LEVEL));
    printGraph("DG ", "without",
               DEPGRAPH<ATOM>(IDB, {}, DEPGRAPH_SPECIAL_ORDERING | DEPGRAPH_PREDICATE_LEVEL));
    printGraph("GDG ", "with", groundGraph(DEPGRAPH_ALL_EDGES));
    printGraph("GDG ", "without", groundGraph(0));
    ExitImmediately(0);
}
void printCost(const COST &cost) {
    std::cout << "Cost ([Weight:Level]): ";
    if (cost.isZero())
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
    if (OptionFrontend != FRONTEND_PLAIN) {
        answer(nullptr, &I, nullptr);
        return;
    }
    AnswerWrite whole;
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
    plan_settings.heuristicSequence = HeuristicSequence;
    plan_settings.combinationSequence = HeuristicCombinationSequence;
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
    answer(&generator, &I, generator.bestModel.get());
    generator.callbackTimer.stop();
    if (timeFirst) generator.firstAnswerTimer.stop();
    generator.totalTimer.stop();
}

GeneratorSettings generatorSettings() {
    GeneratorSettings settings;
    settings.useHeuristics = OptionUseHeuristics;
    settings.useOldPTs = OptionUseOldPTs;
    settings.ptCacheSize = OptionPTCacheSize;
    settings.considerComplementaryPT = OptionHeuristicsConsiderComplementaryPT;
    settings.canChooseComplementaryPT = OptionHeuristicsCanChooseComplementaryPT;
    settings.partialChecksForwards = OptionPartialChecksForwards;
    settings.statsLevel = OptionStatsLevel;
    settings.learn = learningSearch();
    settings.check.modelCheckMode = OptionModelCheckMode;
    return settings;
}

void searchAnswerSets(const RunSettings &run, const Costs &costs) {
    numberWeakConstraintLevels();
    bool hcf = programIsHCF();
    unsigned models = run.models;  // the generator counts down what is left to find
    if (OptionVerbosity) std::cout << '\n';
    prepareHeuristics();
    plan_settings.generator = generatorSettings();
    unsigned flags = (OptionComputeGUS ? MODEL_GENERATOR::FLAG_COMPUTE_GUS : 0u) |
                     (hcf ? MODEL_GENERATOR::FLAG_HEAD_CYCLE_FREE : 0u) |
                     (run.specialModelChecker ? 0u : MODEL_GENERATOR::FLAG_CHECK_STABILITY);
    MODEL_GENERATOR generator(GroundIDB, GroundConstraints, GroundWConstraints, Query.get(), &EDB, &I, models,
                              &costs.bound, flags, answer, candidateCallback,
                              AGGREGATEATOM::aggregateFunctionsCount > 0, &costs.violation,
                              !GroundWConstraints.empty() || !ViolatedWConstraints.empty(),
                              !WConstraints.empty(), OptionTraceComputationWC, OptionCostBound,
                              MaxWeakConstraintLevel, AGGREGATEATOM::aggregateFunctionsCount,
                              HeuristicSequence, HeuristicCombinationSequence, generatorSettings());
    if (run.detConsOnly)
        generator.detcons(std::cout, printModel);
    else
        searchWithGenerator(generator, run, costs);
    if (OptionStatsLevel) PrintFinalStatistics(&generator);
}

// What the run is doing, for the report that memory ran out.
const char *stage = "reading the input";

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
    refuseUnavailableModes();
    handleQuery();
    rewriteInheritance();
    stage = "grounding";
    importFromDatabases();
    shareSqlResult(run);
    timed(TIMER_BASIC_REWRITING, basicRewriting);
    if (OptionRewrite) timed(TIMER_PROJECTION_REWRITING, projectionRewriting);
    if (OptionSubsumptionChecking) timed(TIMER_SUBSUMPTION_CHECKING, subsumptionChecking);
    magicSets();
    printProgramRequests(run);
    Grounded grounded;
    timed(TIMER_INSTANTIATION, [&] {
        grounded = isPropositional() ? groundPropositionally(run) : groundProgram(run);
        if (grounded == Grounded::Consistent && isDiagnosis()) CreateMinimalityCheck();
    });
    if (grounded == Grounded::Failed) SafeExit(1);
    printGroundRequests(run);
    Costs costs = setUpCosts(run);
    freezeGroundAtoms();
    if (OptionStatsLevel) PrintStatisticsAfterGrounding();
    printInstantiation(run);
    stopAfterGrounding(run, grounded == Grounded::Consistent);
    runAfterGroundingHook();
    printDependencyGraphs(run);
    timer[TIMER_TOTAL].stop();
    stage = "searching";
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

int runKesp(int argc, char **argv) {
    RunSettings run = readCommandLine(argc, argv);
    switch (run.outcome) {
        case Outcome::Help:
            printLogo("");
            printUsage(std::cout, true);
            return 0;
        case Outcome::License:
            printLogo("");
            printLicence();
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

}  // namespace

// Memory that runs out ends the run here, once the stack is unwound; the global program
// stays, so nothing is freed or built on the way out.
int kespMain(int argc, char **argv) {
    try {
        return runKesp(argc, argv);
    } catch (const std::bad_alloc &) {
        std::cerr << "Out of memory while " << stage << ".\n";
        ExitImmediately(1);
    }
}
