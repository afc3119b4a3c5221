#include "driver/output.hpp"

#include <iostream>
#include <vector>

#include "driver/dl.hpp"
#include "grounding/interpret.hpp"
#include "program/containers.hpp"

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
        out_ << atom;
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
    if (facts) facts->positive.forEach([&](const ATOM &atom) { writer.write(atom); });
    (void)model;
    out << '}';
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
        if (OptionFrontend != 1 && OptionFrontend != 2) return true;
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
    if (OptionFrontend != 2) {
        if (!IsQueryGround && OptionFrontend != 1) {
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
