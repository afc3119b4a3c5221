#include "driver/output.hpp"

#include <iostream>
#include <utility>
#include <vector>

#include "database/odbc.hpp"
#include "database/solver.hpp"
#include "driver/dl.hpp"
#include "generate/generate.hpp"
#include "program/containers.hpp"
#include "program/interpret.hpp"

// --- which atoms are printed ---

bool isVisiblePredicate(const std::string &name) {
    if (name.starts_with("\"_") || name.starts_with("aux#")) return false;
    char first = name.empty() ? '\0' : name[0];
    return first != '@' && first != '^' && first != '_' && first != '#';
}

namespace {

// -filter= shows a predicate and its strong negation, -pfilter= the predicate alone.
bool passesFilters(const std::string &name) {
    if (PredFilter.empty() && PredPFilter.empty()) return true;
    bool negated = name[0] == '-';
    if (PredFilter.count(negated ? name.substr(1) : name)) return true;
    return !negated && PredPFilter.count(name);
}

}  // namespace

bool isPrintedPredicate(const std::string &name) { return isVisiblePredicate(name) && passesFilters(name); }

namespace {

// One flag per predicate, computed once per printed answer set instead of once per atom.
std::vector<char> printablePredicates() {
    std::vector<char> printable(ATOM::Predicates.size());
    for (unsigned p = 0; p < printable.size(); ++p) {
        const std::string &name = ATOM::Predicates.getName(p);
        printable[p] = isVisiblePredicate(name) && passesFilters(name);
    }
    return printable;
}

// Writes atoms separated by ", ", whichever source the previous one came from.
class AtomWriter {
  public:
    explicit AtomWriter(std::ostream &out) : out_(out), printable_(printablePredicates()) {}
    void write(const ATOM &atom) {
        if (!printable_[atom.getIndex()]) return;
        if (!first_) out_ << ", ";
        if (ObjectsExist)
            atom.printWithoutObjectID(out_);
        else
            out_ << atom;
        first_ = false;
    }
    // Atoms already written out, separated by ", ".
    void writeText(const std::string &text) {
        if (text.empty()) return;
        if (!first_) out_ << ", ";
        out_ << text;
        first_ = false;
    }

  private:
    std::ostream &out_;
    std::vector<char> printable_;
    bool first_ = true;
};

}  // namespace

void printModel(std::ostream &out, const INTERPRET *facts, const GINTERPRET *model) {
    out << '{';
    AtomWriter writer(out);
    if (OptionPrintFacts) EDB.forEach([&](const ATOM &atom) { writer.write(atom); });
    writer.writeText(tablesAnswer());
    if (facts) facts->positive.forEach([&](const ATOM &atom) { writer.write(atom); });
    if (model)
        for (unsigned i = 0; i < GINTERPRET::SIZE; ++i)
            if (isTrue((*model)[i])) writer.write(GATOM::fromIndex(i).getTheRealOne());
    out << '}';
    // Only the first answer set goes to the databases.
    static bool doExport = true;
    if (std::exchange(doExport, false)) odbcExport(OptionPrintFacts ? &EDB : nullptr, facts, model);
}

// --- query handling ---

namespace {

bool hasVariable(const LITERAL &literal) {
    for (const TERM &t : literal.getAtom().getParams())
        if (t.isVar()) return true;
    return false;
}

// Answer sets that violate the literal are excluded by a constraint on its complement.
void requireLiteral(const LITERAL &literal) {
    CONJUNCTION body;
    body.add(LITERAL(literal.getAtom(), !literal.isNegative()));
    Constraints.emplace_back(std::move(body), true);
}

// "#query"(X0, ..., Xm) :- query.
void addQueryRule(unsigned variables) {
    std::vector<TERM> params;
    for (unsigned v = 0; v < variables; ++v) params.push_back(TERM::of(TERM::VARIABLE, v));
    ATOM head("#query", &params, PREDICATE_NAMES::TYPE_IDB);
    IDB.emplace_back(DISJUNCTION{std::move(head)}, std::make_unique<CONJUNCTION>(*Query));
}

}  // namespace

bool HandleQuery() {
    if (!Query) {
        if (OptionFrontend != FRONTEND_BRAVE && OptionFrontend != FRONTEND_CAUTIOUS) return true;
        std::cerr << "No query supplied. Cannot continue.\n";
        return false;
    }
    unsigned variables = 0;
    for (const LITERAL &literal : *Query)
        for (const TERM &t : literal.getAtom().getParams())
            if (t.isVar()) {
                IsQueryGround = false;
                variables = std::max(variables, t.getIndex() + 1);
            }
    if (OptionFrontend != FRONTEND_CAUTIOUS) {
        if (!IsQueryGround && OptionFrontend != FRONTEND_BRAVE) {
            std::cerr << "Non-ground queries are only supported with brave and cautious reasoning.\n";
            return false;
        }
        for (const LITERAL &literal : *Query)
            if (!hasVariable(literal)) requireLiteral(literal);
        if (IsQueryGround) return true;
    } else if (IsQueryGround) {
        // Every remaining answer set is a counterexample to the cautious query.
        Constraints.emplace_back(*Query, true);
        return true;
    }
    addQueryRule(variables);
    return true;
}

// --- answer callbacks ---

std::unique_ptr<GINTERPRET> QueryI;

namespace {

// Counts a printed answer set and stops the search once -n= is reached.
void countAnswerSet(MODEL_GENERATOR *generator) {
    if (!generator || !generator->nonStrictPruning) return;
    if (++generator->printedModels == 1) generator->firstAnswerTimer.stop();
    if (generator->maxModels && generator->printedModels == generator->maxModels)
        generator->backtrackSignal = MODEL_GENERATOR::STOP_SEARCH;
}

bool hasWeakConstraints(const MODEL_GENERATOR *generator) {
    return generator && (generator->hasGroundWeakConstraints || generator->hasWeakConstraints);
}

// The ground atoms of the "#query" predicate, by index.
const std::vector<unsigned> &queryAtoms() {
    static std::vector<unsigned> atoms = [] {
        std::vector<unsigned> found;
        auto [predicate, exists] = ATOM::Predicates.find("#query");
        for (unsigned i = 0; exists && i < GATOM::count(); ++i)
            if (GATOM::fromIndex(i).getTheRealOne().getIndex() == predicate) found.push_back(i);
        return found;
    }();
    return atoms;
}

void printQueryTuple(std::ostream &out, const ATOM &atom) {
    print_list(out, atom.getParams(), ", ");
    out << '\n';
}

}  // namespace

bool DatalogCallback(MODEL_GENERATOR *generator, const INTERPRET *facts, const GINTERPRET *model) {
    if (!OptionSilent && generator && generator->printedModels != 0) std::cout << '\n';
    bool weak = hasWeakConstraints(generator);
    if (weak) {
        if (generator->nonStrictPruning && !generator->useCostBound)
            std::cout << "Best model: ";
        else if (generator->traceWeakConstraints)
            std::cout << "Current model [maybe not optimal]: ";
    }
    printModel(std::cout, facts, model);
    std::cout << '\n';
    countAnswerSet(generator);
    if (weak) {
        std::cout << "Cost ([Weight:Level]): ";
        if (!model || model->cost.levels() == 0)
            std::cout << "<0>";
        else
            std::cout << model->cost;
        std::cout << '\n';
    }
    return true;
}

namespace {

// One answer set decides a ground query: a witness under brave reasoning, a counterexample
// under cautious reasoning. Returns false to stop the search.
bool decideGroundQuery(MODEL_GENERATOR *generator, const INTERPRET *facts, const GINTERPRET *model,
                       const char *verdict) {
    print_list(std::cout, *Query, ", ");
    std::cout << verdict;
    printModel(std::cout, facts, model);
    std::cout << '\n';
    QueryAnswered = true;
    countAnswerSet(generator);
    return false;
}

}  // namespace

bool BraveCallback(MODEL_GENERATOR *generator, const INTERPRET *facts, const GINTERPRET *model) {
    if (IsQueryGround) {
        decideGroundQuery(generator, facts, model, " is bravely true, evidenced by ");
        if (!OptionSilent) std::cout << '\n';
        return false;
    }
    if (!generator || generator->computedModels == 1) QueryI = std::make_unique<GINTERPRET>(0, FALSE);
    // Only "#query" atoms are ever read back from QueryI.
    if (generator)
        for (unsigned atom : queryAtoms())
            if (isTrue((*model)[atom]) && !isTrue((*QueryI)[atom])) QueryI->assign(atom, TRUE_FROM_UNDEFINED);
    return true;
}

bool CautiousCallback(MODEL_GENERATOR *generator, const INTERPRET *facts, const GINTERPRET *model) {
    if (IsQueryGround)
        return decideGroundQuery(generator, facts, model, " is cautiously false, evidenced by ");
    if (!generator) {
        QueryI = std::make_unique<GINTERPRET>(0, FALSE);  // only the facts answer the query
        return true;
    }
    if (generator->computedModels == 1) QueryI = std::make_unique<GINTERPRET>(0, TRUE_FROM_UNDEFINED);
    bool answerRemains = false;
    for (unsigned atom : queryAtoms()) {
        if (!isTrue((*model)[atom])) {
            if ((*QueryI)[atom] != FALSE) QueryI->assign(atom, FALSE);
        } else if (isTrue((*QueryI)[atom])) {
            answerRemains = true;
        }
    }
    return answerRemains;
}

void printQueryI(std::ostream &out, const INTERPRET *facts, const GINTERPRET &answers) {
    if (auto [predicate, exists] = ATOM::Predicates.find("#query"); exists && facts)
        for (const ATOM &atom : facts->positive.ofPredicate(predicate)) printQueryTuple(out, atom);
    out << tablesAnswer();
    for (unsigned atom : queryAtoms())
        if (isTrue(answers[atom])) printQueryTuple(out, GATOM::fromIndex(atom).getTheRealOne());
    static bool doExport = true;
    if (std::exchange(doExport, false)) odbcExport(OptionPrintFacts ? &EDB : nullptr, facts, &answers);
}
