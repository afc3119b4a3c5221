#include "driver/stats.hpp"

#include <algorithm>
#include <iostream>

#include "check/check.hpp"
#include "driver/dl.hpp"
#include "frontends/plan.hpp"
#include "generate/generate.hpp"
#include "program/aggregate.hpp"
#include "program/containers.hpp"
#include "program/interpret.hpp"

TIMER timer[TIMER_COUNT];

// --- tallies ---

namespace {

// base to the power exponent, wrapping like every tally.
unsigned power(unsigned base, size_t exponent) {
    unsigned result = 1;
    while (exponent--) result *= base;
    return result;
}

void collectVariables(const ATOM &atom, std::vector<unsigned> &variables) {
    if (atom.isAggregate()) return;
    for (const TERM &term : atom.getParams())
        if (term.isVar()) variables.push_back(term.getIndex());
}

// n to the number of distinct variables among the direct arguments of the head atoms and
// of the body literals, aggregates left out.
unsigned instances(const DISJUNCTION *head, const CONJUNCTION &body, unsigned n) {
    std::vector<unsigned> variables;
    if (head)
        for (const ATOM &atom : *head) collectVariables(atom, variables);
    for (const LITERAL &literal : body) collectVariables(literal.getAtom(), variables);
    std::ranges::sort(variables);
    return power(n, std::unique(variables.begin(), variables.end()) - variables.begin());
}

// The elements of the ground sets of the body's aggregate atoms.
unsigned aggregateElements(const GCONJUNCTION &body) {
    unsigned elements = 0;
    for (const GLITERAL &literal : body) {
        const ATOM &atom = literal.getAtom().getTheRealOne();
        if (!atom.isAggregate()) continue;
        if (const auto &set = atom.getAggregate().getFunction().groundSet) elements += set->size();
    }
    return elements;
}

}  // namespace

unsigned tallyGroundAtoms(PREDICATE_NAMES::TYPE type, unsigned n) {
    unsigned atoms = 0;
    for (unsigned p = BUILTIN_COUNT; p < ATOM::Predicates.size(); ++p)
        if (ATOM::Predicates.getType(p) == type) atoms += power(n, ATOM::Predicates.getArity(p));
    return atoms;
}

unsigned tallyGroundRules(const std::vector<RULE> &rules, unsigned n) {
    unsigned instancesOfAll = 0;
    for (const RULE &rule : rules)
        instancesOfAll += instances(rule.getHead(), rule.getBody() ? *rule.getBody() : CONJUNCTION(), n);
    return instancesOfAll;
}

unsigned tallyGroundConstraints(const std::vector<CONSTRAINT> &constraints, unsigned n) {
    unsigned instancesOfAll = 0;
    for (const CONSTRAINT &constraint : constraints) instancesOfAll += instances(nullptr, constraint, n);
    return instancesOfAll;
}

unsigned tallyStructuralSize(const std::vector<GRULE> &rules, const std::vector<GCONSTRAINT> &constraints,
                             const std::vector<GWEAKCONSTRAINT> &weakConstraints) {
    unsigned size = 0;
    for (const GRULE &rule : rules) {
        size += static_cast<unsigned>(rule.getHead()->size());
        if (const GCONJUNCTION *body = rule.getBody())
            size += static_cast<unsigned>(body->size()) + aggregateElements(*body);
    }
    for (const GCONSTRAINT &constraint : constraints)
        size += static_cast<unsigned>(constraint.size()) + aggregateElements(constraint);
    for (const GWEAKCONSTRAINT &constraint : weakConstraints)
        size += static_cast<unsigned>(constraint.size());
    return size;
}

// --- reports ---

namespace {

const char *yesNo(bool value) { return value ? "yes" : "no"; }

void printOptions(std::ostream &out) {
    out << "\n\nOptions: "
        << "  OR = " << OptionRewrite << "  ORdr = " << OptionRewriteDeleteRules
        << "  DMS = " << OptionDisjunctiveMagicSets << "  ODMS " << OptionOptimizedDisjunctiveMagicSets
        << "  OS = " << OptionSubsumptionChecking << "  OGp = " << OptionGroundingProp
        << "  OGo = " << OptionGroundingReorder << "  OGs = " << OptionGroundingSemiNaive
        << "  OH = " << OptionUseHeuristics << "  OPf = " << OptionPartialChecksForwards << "\n\n";
}

void printResidualSizes(std::ostream &out) {
    out << "\nResidual Instantiation\n"
        << " Rules                    : " << GroundIDB.size() << '\n'
        << " Constraints              : " << GroundConstraints.size() << '\n'
        << " Weak Constraints         : " << GroundWConstraints.size() << '\n';
}

// The program against its full grounding by the constants read.
void printProgramSizes(std::ostream &out) {
    unsigned n = TERM::Constants.count();
    out << "\nPredicates                : " << ATOM::Predicates.size() << '\n'
        << "|Herbrand Base|           : "
        << tallyGroundAtoms(PREDICATE_NAMES::TYPE_EDB, n) + tallyGroundAtoms(PREDICATE_NAMES::TYPE_IDB, n)
        << '\n'
        << "|Residual Herbrand Univ.| : " << n << '\n'
        << "|Residual Herbrand Base|  : " << GATOM::count() << '\n'
        << "Facts (EDB)               : " << EDB.size() << '\n'
        << "Rules (IDB)               : " << IDB.size() << '\n'
        << " are ground?              : " << yesNo(IsIDBGround) << '\n'
        << " full grounding           : " << tallyGroundRules(IDB, n) << '\n'
        << " actual grounding         : " << GroundIDB.size() << '\n'
        << "Constraints               : " << Constraints.size() << '\n'
        << " are ground?              : " << yesNo(IsConstraintsGround) << '\n'
        << " full grounding           : " << tallyGroundConstraints(Constraints, n) << '\n'
        << " actual grounding         : " << GroundConstraints.size() << '\n'
        << "Weak Constraints          : " << WConstraints.size() << '\n'
        << " (actual) grounding       : " << GroundWConstraints.size() << '\n';
}

// Time to the first or to the last answer set: the driver's stages before the search plus
// the search's own timer; "n/a" when a search found nothing.
void printAnswerSetTime(std::ostream &out, const char *label, const MODEL_GENERATOR *generator,
                        TIMER MODEL_GENERATOR::*searchTimer) {
    out << label;
    if (!generator)
        out << timer[TIMER_TOTAL];
    else if (generator->computedModels > 0)
        out << timer[TIMER_TOTAL] + generator->*searchTimer;
    else
        out << "n/a";
    out << "\n (including instantiation)\n";
}

// The generator's timer lines as a generator that never searched prints them.
void printIdleGeneratorTimers(std::ostream &out) {
    const std::vector<GRULE> rules;
    const std::vector<GCONSTRAINT> constraints;
    const std::vector<GWEAKCONSTRAINT> weakConstraints;
    unsigned models = 0;
    GeneratorSettings settings;
    settings.statsLevel = OptionStatsLevel;
    MODEL_GENERATOR idle(rules, constraints, weakConstraints, nullptr, &EDB, &I, models, nullptr, 0, nullptr,
                         nullptr, false, nullptr, false, false, false, false, 0, 0, {}, {}, settings);
    idle.depgraphTimer = TIMER();  // its construction timed the graph of no rules
    idle.printTimers(out);
}

}  // namespace

void PrintStatisticsAfterGrounding() {
    std::cout.flush();
    std::ostream &out = std::cerr;
    printOptions(out);
    if (OptionStatsLevel == 1) printResidualSizes(out);
    if (OptionStatsLevel >= 2) printProgramSizes(out);
    out << "Structural Size           : "
        << tallyStructuralSize(GroundIDB, GroundConstraints, GroundWConstraints) +
               static_cast<unsigned>(EDB.size())
        << '\n';
}

void PrintFinalStatistics(const MODEL_GENERATOR *generator) {
    std::cout.flush();
    std::ostream &out = std::cerr;
    bool detailed = OptionStatsLevel >= 2;
    if (generator) {
        generator->printStatistics(out);
        if (detailed) ModelCheckerStats(out);
    }
    printAnswerSetTime(out, "Time for first answer set : ", generator, &MODEL_GENERATOR::firstAnswerTimer);
    printAnswerSetTime(out, "Time for all answer sets  : ", generator, &MODEL_GENERATOR::totalTimer);
    if (detailed)
        out << "Parsing                   : " << timer[TIMER_PARSING] << '\n'
            << "Rewriting-Basic           : " << timer[TIMER_BASIC_REWRITING] << '\n'
            << "Rewriting-Projection      : " << timer[TIMER_PROJECTION_REWRITING] << '\n'
            << "SubsumptionChecking       : " << timer[TIMER_SUBSUMPTION_CHECKING] << '\n';
    out << "Instantiation time        : " << timer[TIMER_INSTANTIATION] << '\n';
    if (detailed)
        out << " Depgraph                 : " << timer[TIMER_DEPGRAPH] << '\n'
            << " Postprocessing           : " << timer[TIMER_POSTPROCESSING] << '\n'
            << " Constraints              : " << timer[TIMER_CONSTRAINTS] << '\n';
    if (detailed && generator && OptionFrontend == FRONTEND_K && (FPlan & 1))
        out << "Plan sec.checks/cache hits: " << planCheckCounter << '/' << planCacheHit << '\n';
    if (generator)
        generator->printTimers(out);
    else
        printIdleGeneratorTimers(out);
    out << "\n(Timers are informational only and must not be used for benchmarks.  See\n"
        << " the benchmark figures under bench/ in the Kesp sources instead.)\n";
}
