#include "frontends/plan.hpp"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <iostream>
#include <string>

#include "frontends/plan_internal.hpp"
#include "parser/parser.hpp"

// --- the planning state ---

PREDICATE_NAMES fluents, actions;
std::vector<KRULE> declarations;
std::vector<KRULE> krules;
std::optional<KLITERALS> Goal;
int maxActionArity = 0;
int declType = 0;
bool init = false;
bool timeAllowed = false;
bool costsUsed = false, costLevelsUsed = false;
bool execCyclic = false;
int minActions = 0, maxActions = 0;
int maxPlanLength = -1;
int maxPlanLengthParsed = -1;
int FPlan = 0;
int FPcheck = 0, FPsoundcheck = -1, FPcompletecheck = -1;
int planCacheSize = 10000;
PlanSettings plan_settings;

namespace {

template <class T>
std::optional<T> copyOf(const T *value) {
    return value ? std::optional<T>(*value) : std::nullopt;
}

// The literal "not -L" that keeps L by default; in C the literal L itself, which the
// translation turns into the same.
KLITERAL defaultGuard(const KLITERAL &literal) {
    if (plan_settings.languageC) return literal;
    KLITERAL guard{true, literal.atom};
    guard.atom.negative = !guard.atom.negative;
    return guard;
}

}  // namespace

KRULE::KRULE(const KATOM *head, const KLITERALS *ifPart, const KLITERALS *afterPart, bool initial, bool guess,
             bool declaration, const char *costs)
    : initial(initial),
      guess(guess),
      declaration(declaration),
      costs(costs ? std::optional<std::string>(costs) : std::nullopt),
      head(copyOf(head)),
      ifPart(copyOf(ifPart)),
      afterPart(copyOf(afterPart)) {}

// --- printing ---

std::ostream &operator<<(std::ostream &out, const KATOM &atom) {
    if (atom.negative) out << '-';
    out << atom.name;
    if (atom.params.empty()) return out;
    out << '(';
    for (size_t i = 0; i < atom.params.size(); ++i) out << (i ? "," : "") << atom.params[i];
    return out << ')';
}

std::ostream &operator<<(std::ostream &out, const KLITERAL &literal) {
    if (literal.naf) out << "not ";
    return out << literal.atom;
}

std::ostream &operator<<(std::ostream &out, const KLITERALS &literals) {
    print_list(out, literals, ",");
    return out;
}

namespace {

void printDeclaration(std::ostream &out, const KRULE &rule) {
    out << (isFluent(rule.head->name) ? "fluents: " : "actions: ") << *rule.head;
    if (rule.ifPart) out << " requires " << *rule.ifPart;
    if (rule.costs)
        out << " costs " << (costLevelsUsed ? *rule.costs : rule.costs->substr(0, rule.costs->find(':')));
    if (rule.afterPart) out << " where " << *rule.afterPart;
    out << '.';
}

}  // namespace

std::ostream &operator<<(std::ostream &out, const KRULE &rule) {
    if (rule.declaration) {
        printDeclaration(out, rule);
        return out;
    }
    if (!rule.guess)
        out << "caused ";
    else
        out << (isFluent(rule.head->name) ? "total " : "executable ");
    if (rule.head)
        out << *rule.head;
    else
        out << "false";
    if (rule.ifPart) out << " if " << *rule.ifPart;
    if (rule.afterPart) out << " after " << *rule.afterPart;
    return out << '.';
}

// --- declarations and statements ---

// The parser's own reports (syntax errors) are counted by its error production.
void planyyerror(const char *message) { yyerror(message); }

void planError(const char *message) {
    yyerror(message);
    ++parser_errors;
}

void processDecl(const KATOM &atom, const KLITERALS *required, const char *costs, const KLITERALS *where) {
    if (costs && declType == 1) planError("Costs not allowed for fluents");
    for (const std::string &param : atom.params)
        if (!isVariable(param)) planError("Only variables allowed in action/fluent declaration");
    if (isFluent(atom.name) || isAction(atom.name)) {
        planError("Action/Fluent name already in use");
    } else if (declType == 0) {
        actions.add(atom.name, static_cast<unsigned>(atom.params.size()) + 1, PREDICATE_NAMES::TYPE_UNDEF);
        maxActionArity = std::max(maxActionArity, static_cast<int>(atom.params.size()));
    } else {
        fluents.add(atom.name, static_cast<unsigned>(atom.params.size()) + 1, PREDICATE_NAMES::TYPE_UNDEF);
    }
    bool initial = !(plan_settings.languageC && declType == 0);
    declarations.emplace_back(&atom, required, where, initial, true, true, costs);
}

void processRule(const KATOM *head, const KLITERALS *ifPart, const KLITERALS *afterPart, bool guess) {
    if (!head && !ifPart && !afterPart) planError("Empty rules not allowed");
    if (init && afterPart) planError("No dynamic rules allowed in initial section");
    if (head && !guess && !isFluent(head->name)) planError("Only fluents can be caused");
    krules.emplace_back(head, ifPart, afterPart, init, guess, false, nullptr);
}

void declarationStatement(const KATOM &atom, const KLITERALS *required, const std::string *costs,
                          const KLITERALS *where) {
    if (costs && plan_settings.languageC) planError("Costs not allowed inPlanning Language C");
    processDecl(atom, required, costs ? costs->c_str() : nullptr, where);
    if (!plan_settings.languageC) return;
    // In C every fluent is open initially and every action at every step.
    init = declType == 1;
    processRule(&atom, required, nullptr, true);
}

void nonexecutableStatement(const KLITERALS *actionList, const CONDITIONS &conditions) {
    if (conditions.afterPart) planError("No after part allowed in nonexecutable statements");
    KLITERALS after = conditions.ifPart ? *conditions.ifPart : KLITERALS{};
    for (const KLITERAL &literal : actionList ? *actionList : KLITERALS{}) {
        if (literal.naf) planError("Negation as failure not allowed for A in rule: nonexecutable A if B");
        if (!isAction(literal.atom.name))
            planError("Only actions allowed for A in rule: nonexecutable A if B");
        after.push_back(literal);
    }
    processRule(nullptr, nullptr, after.empty() ? nullptr : &after, false);
}

void executableStatement(const KATOM &action, const CONDITIONS &conditions) {
    if (plan_settings.languageC)
        planError("Executable not allowed in Frontend -FPc");
    else if (!isAction(action.name))
        planError("Only actions allowed for A in rule: executable A if B");
    if (conditions.afterPart) planError("No after part allowed in executable statements");
    bool initial = init;
    init = false;
    processRule(&action, conditions.ifPart, nullptr, true);
    init = initial;
}

void inertialStatement(const KLITERALS *literals, const CONDITIONS &conditions) {
    if (plan_settings.languageC && (conditions.ifPart || conditions.afterPart))
        planError("inertial ... if... after ... not allowed in Frontend -FPc");
    KLITERALS ifPart = conditions.ifPart ? *conditions.ifPart : KLITERALS{};
    KLITERALS afterPart = conditions.afterPart ? *conditions.afterPart : KLITERALS{};
    for (const KLITERAL &literal : literals ? *literals : KLITERALS{}) {
        if (literal.naf) planError("Negation as failure not allowed for A in rule: inertial A if B after C");
        ifPart.push_back(defaultGuard(literal));
        afterPart.push_back(literal);
        processRule(&literal.atom, &ifPart, &afterPart, false);
    }
}

void totalStatement(const KATOM &fluent, const CONDITIONS &conditions) {
    if (fluent.negative) planError("True negation not allowed for A in rule: total A if B after C");
    if (plan_settings.languageC)
        planError("Total not allowed in Frontend -FPc");
    else if (!isFluent(fluent.name))
        planError("Only fluents allowed for A in rule: total A if B");
    processRule(&fluent, conditions.ifPart, conditions.afterPart, true);
}

void defaultStatement(const KLITERALS *literals) {
    for (const KLITERAL &literal : literals ? *literals : KLITERALS{}) {
        if (literal.naf) planError("Negation as failure not allowed for A in rule: default A");
        KLITERALS guard{defaultGuard(literal)};
        processRule(&literal.atom, &guard, nullptr, false);
    }
}

void noConcurrencyStatement() {
    if (minActions == 0 && maxActions == 0) maxActions = 1;
}

void securePlanStatement() {
    if (plan_settings.languageC) planError("Secure Planning not allowed in Frontend -FPc");
    if (!(FPlan & PLAN_OPTIMISTIC)) FPlan |= PLAN_SECURE;
}

void goalStatement(KLITERALS *literals, int length) {
    KLITERALS goal = literals ? std::move(*literals) : KLITERALS{};
    delete literals;
    if (Goal) {
        int written = maxPlanLength >= 0 ? maxPlanLength : std::max(length, 0);
        int old = maxPlanLength >= 0 ? maxPlanLength : std::max(maxPlanLengthParsed, 0);
        std::cerr << "Warning: goal: " << goal << "? (" << written
                  << (length >= 0 ? ") replaces goal: " : ") replaces goal:") << *Goal << "? (" << old
                  << ")\n";
    }
    if (length < 0)
        maxPlanLengthParsed = -1;
    else if (maxPlanLength < 0)
        maxPlanLengthParsed = length;
    Goal = std::move(goal);
}

// --- terms ---

int planNumber(const char *text) {
    int value = std::atoi(text);
    MaxIntegerSeen = std::max(MaxIntegerSeen, value);
    return value;
}

std::string planInteger(int value) {
    if (MaxInteger != -1 && value > MaxInteger) planError("number outside of given integer range");
    return std::to_string(value);
}

std::string planMaxint() {
    if (MaxInteger == -1) planError("#maxint used but no upper integer bound (option -N) given");
    return std::to_string(std::max(MaxInteger, 0));
}

std::string planTimeTerm() {
    if (!timeAllowed) planError("Keyword 'time' not allowed here");
    return "T$1";
}

std::string planCostValue(const std::string &identifier) {
    if (!isVariable(identifier))
        planError("Action costs or cost levels should be 'time', a number, or a variable");
    return identifier;
}

std::string planIdentifier(char *text) {
    std::string identifier(text);
    std::free(text);
    if (identifier.size() > 1001) {
        identifier.resize(1001);
        planError("identifier too long, truncated to 1001 characters");
    }
    return identifier;
}
