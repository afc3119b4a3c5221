/*
 * Applies each statement's equalities, checks its safety and only then moves it into a container,
 * because the substitution can remove variables the check would otherwise have to find bound.
 * CurrentOID selects whether rules and facts go to the default program or to an object, and the
 * predicate types in ATOM::Predicates decide between fact and rule. Ground flags and parser_errors
 * record what was met on the way. createConstraint works from the resulting predicate types, so it
 * comes after all filing.
 */
#include "parser/construct.hpp"

#include <climits>
#include <iostream>

#include "parser/parser.hpp"
#include "parser/safety.hpp"
#include "program/aggregate.hpp"
#include "program/containers.hpp"
#include "program/objects.hpp"

namespace {

bool isGroundValue(const TERM &term) { return term.isConstant() || term.isInt(); }
bool isVariableOrList(const TERM &term) { return term.isVar() || term.getType() == TERM::LIST; }

// The assignment state is refreshed afterwards because a guard may be among the replaced terms,
// and isBindingLiteral relies on that state.
void replaceTerm(ATOM &atom, const TERM &from, const TERM &to) {
    forEachTerm(atom, [&](TERM &term) {
        if (term == from) term = to;
    });
    if (atom.isAggregate()) atom.getAggregate().updateAssignment();
}

bool hasVariables(const ATOM &atom) {
    bool found = false;
    forEachTerm(atom, [&](const TERM &term) { found = found || term.isVar(); });
    return found;
}

// True when a variable occurs anywhere in the statement, aggregates included.
bool hasVariables(const DISJUNCTION *head, const CONJUNCTION *body) {
    if (head)
        for (const ATOM &atom : *head)
            if (hasVariables(atom)) return true;
    if (body)
        for (const LITERAL &literal : *body)
            if (hasVariables(literal.getAtom())) return true;
    return false;
}

}  // namespace

void makeIDB(unsigned predicate) {
    if (ATOM::Predicates.getType(predicate) == PREDICATE_NAMES::TYPE_EDB) {
        const ATOMSET &facts = EDB.ofPredicate(predicate);
        // Copied out first, since each erase below can change the set that facts refers to.
        std::vector<ATOM> moved(facts.begin(), facts.end());
        for (ATOM &fact : moved) {
            EDB.erase(fact);
            IDB.emplace_back(DISJUNCTION{std::move(fact)});
        }
    }
    ATOM::Predicates.setType(predicate, PREDICATE_NAMES::TYPE_IDB);
}

namespace {

// Under an object with an inheritance list, the complement of each head atom becomes
// overridden in the ancestors that hold it.
void registerDefeasible(const DISJUNCTION &head) {
    if (CurrentOID == 0 || !ObjectIDs[CurrentOID].parents) return;
    for (const ATOM &atom : head)
        if (auto [complement, exists] = complementaryPredicate(atom.getIndex()); exists)
            set_defeasible(ATOM(complement, atom.getParams()), ObjectIDs[CurrentOID].parents.get());
}

std::vector<RULE> &currentRules() { return CurrentOID == 0 ? IDB : *ObjectIDs[CurrentOID].rules; }
VATOMSET &currentFacts() { return CurrentOID == 0 ? EDB : *ObjectIDs[CurrentOID].facts; }

// A single head atom without body: a fact of the current object unless its predicate is
// already IDB, which makes it a bodiless rule of the current object. (Filing it in IDB
// would hand it to the default object, so that it could not override its own object's
// ancestors.)
void fileFact(RULE rule) {
    const ATOM &atom = rule.getHead()->front();
    PREDICATE_NAMES::TYPE type = atom.getType();
    registerDefeasible(*rule.getHead());
    // With p unseen, p(a). is stored as a fact and marks p as EDB. Once p(X) :- q(X). has turned p
    // into IDB, a later p(b). takes this branch instead.
    if (type != PREDICATE_NAMES::TYPE_UNDEF && type != PREDICATE_NAMES::TYPE_EDB) {
        currentRules().push_back(std::move(rule));
        return;
    }
    ATOM::Predicates.setType(atom.getIndex(), PREDICATE_NAMES::TYPE_EDB);
    currentFacts().add(atom);
}

// Files a weak constraint whose weight and level agreed with the format of the others.
void fileWeakConstraint(CONJUNCTION body, const WEIGHT_LEVEL &weights) {
    if (!isSafe(body) || !safeWeights(weights.weight, weights.level, body)) {
        parserError("Weak constraint is not safe");
        return;
    }
    if (hasVariables(nullptr, &body) || weights.weight.isVar() || weights.level.isVar())
        IsWConstraintsGround = false;
    bool valid = true;
    // Every check runs even after a failure, so one constraint can yield several messages, and a
    // single failure keeps it from being filed. A weight bound by X == a is refused here, being
    // neither variable nor integer.
    auto check = [&](bool condition, const char *message) {
        if (condition) return;
        parserError(message);
        valid = false;
    };
    check(weights.weight.isVar() || weights.weight.isInt(), "A weight should be a number or a variable");
    check(weights.level.isVar() || weights.level.isInt(), "A level should be a number or a variable");
    check(!weights.weight.isInt() || weights.weight.getInt() >= 0, "Weight must be a non-negative integer.");
    check(!weights.level.isInt() || weights.level.getInt() >= 1, "Level must be a positive integer.");
    if (valid) WConstraints.emplace_back(std::move(body), weights.weight, weights.level);
}

}  // namespace

bool StrictRulesExist = false;
ParserSettings parser_settings;
std::string parser_file;
unsigned parser_line = 0;
unsigned parser_errors = 0;
bool ParserStateInternal = true;
// The three ground flags start true and are only ever cleared here: one statement with variables
// settles the matter for its whole container.
bool IsIDBGround = true;
bool IsConstraintsGround = true;
bool IsWConstraintsGround = true;
int MaxIntegerSeen = -1;

void yyerror(const char *message) {
    if (ParserStateInternal) {
        std::cerr << "Internal parser invocation: " << message << ".\n";
        return;
    }
    if (parser_settings.verbose) std::cerr << parser_settings.programName << " (";
    if (!parser_file.empty()) std::cerr << parser_file << ": ";
    std::cerr << "line " << parser_line;
    if (parser_settings.verbose) std::cerr << ")";
    std::cerr << ": " << message << ".\n";
}

void checkMaxintDefined() {
    if (MaxInteger != -1) return;
    yyerror("arithmetics is only supported if #maxint has been set");
    ++parser_errors;
}

void parserError(const char *message) {
    yyerror(message);
    ++parser_errors;
}

// The parameter is wide enough to test the product of units and 1000 before narrowing: 2147483
// units give 2147483000 and fit, while 2147484 units give 2147484000, above 2147483647. The 0 put
// in its place passes the later check for negative weights.
TERM weightTerm(long long thousandths) {
    if (thousandths > INT_MAX) {
        parserError("Weight is too large");
        thousandths = 0;
    }
    return TERM(static_cast<int>(thousandths), 0);
}

// --- equality binding ---
//
// X == c (or c == X) replaces X by the constant c, and X == Y the variable with the larger
// index by the other, in the whole statement, equality included; each equality sees the
// terms as the earlier ones left them. p(X) :- q(X), X == a. becomes p(a) :- q(a), a == a.
// A weight variable bound to n weighs n units, that is n * 1000 thousandths.
void bindTermOfBuiltinEquality(DISJUNCTION *head, CONJUNCTION &body, WEIGHT_LEVEL *weights) {
    // Bindings chain in body order. With X at index 0 and Y at 1, X == Y, Y == 3 first turns Y
    // into X, leaving X == X, X == 3; the second equality then makes each X a 3, and p(X,Y) ends
    // as p(3,3).
    for (size_t i = 0; i < body.size(); ++i) {
        const ATOM &equality = body[i].getAtom();
        if (equality.isAggregate() || equality.getIndex() != BUILTIN_EQUAL) continue;
        // Copies are needed, as the replacement below also rewrites the arguments of this
        // equality.
        TERM a = equality.getParam(0), b = equality.getParam(1), from, to;
        if (isVariableOrList(a) && isGroundValue(b)) {
            from = a, to = b;
        } else if (isGroundValue(a) && isVariableOrList(b)) {
            from = b, to = a;
        } else if (a.isVar() && b.isVar() && !(a == b)) {
            from = a.getIndex() > b.getIndex() ? a : b;
            to = a.getIndex() > b.getIndex() ? b : a;
        } else {
            continue;
        }
        if (head)
            for (ATOM &atom : *head) replaceTerm(atom, from, to);
        for (LITERAL &literal : body) replaceTerm(literal.getAtom(), from, to);
        if (!weights) continue;
        // A weight is scaled at most once: after it has become an integer no later equality can
        // match it, since from is a variable or a list. Bound to 5 it becomes 5000, while a level
        // bound to 5 stays 5.
        if (weights->weight == from) weights->weight = to.isInt() ? weightTerm(1000LL * to.getInt()) : to;
        if (weights->level == from) weights->level = to;
    }
}

// --- filing ---

void fileRule(RULE rule) {
    if (CONJUNCTION *body = rule.getBody()) {
        bindTermOfBuiltinEquality(rule.getHead(), *body);
        // Works on the substituted body and only reports; whether the rule is dropped is decided
        // by isSafe below.
        isSafeRewriting(*body, false);
    }
    if (!isSafe(rule)) {
        parserError("Rule is not safe");
        return;
    }
    if (!rule.getBody() && rule.getHead()->size() == 1) {
        fileFact(std::move(rule));
        return;
    }
    for (const ATOM &atom : *rule.getHead()) makeIDB(atom.getIndex());
    if (hasVariables(rule.getHead(), rule.getBody())) IsIDBGround = false;
    registerDefeasible(*rule.getHead());
    currentRules().push_back(std::move(rule));
}

void newRule(RULE rule) {
    fileRule(std::move(rule));
    LocalVariables.clear();
}

void newConstraint(CONJUNCTION body) {
    bindTermOfBuiltinEquality(nullptr, body);
    if (isSafe(body)) {
        if (hasVariables(nullptr, &body)) IsConstraintsGround = false;
        Constraints.emplace_back(std::move(body), false);
    } else {
        parserError("Constraint is not safe");
    }
    LocalVariables.clear();
}

void newWeakConstraint(CONJUNCTION body, const WEIGHT_LEVEL *weights) {
    // A working copy, because binding may change weight and level while the caller's are const.
    // With null weights it is a mere placeholder.
    WEIGHT_LEVEL bound = weights ? *weights : WEIGHT_LEVEL{};
    bindTermOfBuiltinEquality(nullptr, body, &bound);
    if (weights) fileWeakConstraint(std::move(body), bound);
    LocalVariables.clear();
}

// --- strong negation ---

bool createConstraint(unsigned negativePredicate) {
    const PREDICATE_NAMES &predicates = ATOM::Predicates;
    const std::string &negativeName = predicates.getName(negativePredicate);
    // A view into the stored name without its leading negation sign, so -p gives p. It serves only
    // the lookup and the message.
    std::string_view name = std::string_view(negativeName).substr(1);
    unsigned arity = predicates.getArity(negativePredicate);
    auto [positive, found] = predicates.find(name);
    if (found && predicates.getArity(positive) != arity) {
        std::cout.flush();
        std::cerr << name << " and " << negativeName << " seen with different arities ("
                  << predicates.getArity(positive) << " and " << arity << ", respectively).\n";
        return false;
    }
    std::vector<TERM> variables;
    // Both atoms share these variables, so arity 2 yields the body p(V0,V1), -p(V0,V1). Arity 0
    // needs none and leaves the ground flag alone.
    for (unsigned i = 0; i < arity; ++i) variables.push_back(TERM::of(TERM::VARIABLE, i));
    if (arity > 0) IsConstraintsGround = false;
    // A type still undefined means that neither fileFact nor makeIDB has touched the predicate, so
    // there is nothing that could clash with its complement.
    if (predicates.getType(negativePredicate) != PREDICATE_NAMES::TYPE_UNDEF && found &&
        predicates.getType(positive) != PREDICATE_NAMES::TYPE_UNDEF) {
        CONJUNCTION body;
        body.add(LITERAL(ATOM(positive, variables)));
        body.add(LITERAL(ATOM(negativePredicate, variables)));
        // The flag is true here and false in newConstraint, which tells the two origins apart.
        Constraints.emplace_back(std::move(body), true);
    }
    return true;
}
