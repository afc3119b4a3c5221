/*
 * Decides whether the variables of a statement have a source of values. isBindingLiteral
 * classifies one literal, Saves looks for such a literal or a ground equality holding a given
 * variable, and the other checks apply Saves to literals, bodies and rules. The order of literals
 * in a body plays no part. isSafeRewriting stands apart: it uses its own notion of bound for
 * external built-ins and reports instead of returning a verdict.
 */
#include "parser/safety.hpp"

#include <algorithm>

#include "parser/construct.hpp"

namespace {

bool contains(const std::vector<TERM> &terms, const TERM &term) {
    return std::find(terms.begin(), terms.end(), term) != terms.end();
}

bool isGroundValue(const TERM &term) { return term.isConstant() || term.isInt(); }

// An aggregate that only tests: its guards must be bound by the body, and the variables
// of the tests inside its set by the body or by the set itself.
bool testedAggregateIsBound(const AGGREGATEATOM &aggregate, const CONJUNCTION &body) {
    // Guards must be bound outside the set, whose variables are local: #count{X : p(X)} < Y needs
    // Y from the body. A test inside the set may draw on either side.
    for (const TERM *guard : {&aggregate.lowerGuard, &aggregate.upperGuard})
        if (guard->isVar() && !Saves(body, *guard)) return false;
    const CONJUNCTION &set = aggregate.getFunction().conjunction;
    return std::all_of(set.begin(), set.end(), [&](const LITERAL &inner) {
        return isBindingLiteral(inner) || variablesSaved(inner, body, &set);
    });
}

}  // namespace

bool isBindingLiteral(const LITERAL &literal) {
    if (literal.isNegative()) return false;
    const ATOM &atom = literal.getAtom();
    if (atom.isAggregate()) return atom.getAggregate().assignment;
    switch (atom.getType()) {
        case PREDICATE_NAMES::TYPE_BUILTIN:
            // Relies on the numbering of the codes: equality lies below BUILTIN_INT and only
            // tests, while the codes from there upward produce values.
            return atom.getIndex() >= BUILTIN_INT;
        case PREDICATE_NAMES::TYPE_UNDEF:
        case PREDICATE_NAMES::TYPE_EDB:
        case PREDICATE_NAMES::TYPE_IDB:
        case PREDICATE_NAMES::TYPE_XTERM_BUILTIN:
            return true;
        default:
            return false;
    }
}

bool variablesSaved(const LITERAL &literal, const CONJUNCTION &body, const CONJUNCTION *more) {
    bool bound = true;
    forEachVariable(literal.getAtom(), [&](const TERM &variable) {
        bound = bound && (Saves(body, variable) || (more && Saves(*more, variable)));
    });
    return bound;
}

bool Saves(const CONJUNCTION &body, const TERM &variable) {
    for (const LITERAL &literal : body) {
        const ATOM &atom = literal.getAtom();
        if (isBindingLiteral(literal)) {
            // An assigning aggregate binds just the variable in its lower guard; any other binding
            // literal binds all the variables among its arguments.
            if (atom.isAggregate() ? atom.getAggregate().lowerGuard == variable
                                   : std::ranges::find(atom.getParams(), variable) != atom.getParams().end())
                return true;
        } else if (atom.getIndex() == BUILTIN_EQUAL && !literal.isNegative()) {
            // Only a ground partner supplies a value. X == Y binds neither side here; the filing
            // functions merge such pairs before they check safety.
            const TERM &a = atom.getParam(0), &b = atom.getParam(1);
            if ((a == variable && isGroundValue(b)) || (b == variable && isGroundValue(a))) return true;
        }
    }
    return false;
}

bool isSafe(const CONJUNCTION &body) {
    return std::all_of(body.begin(), body.end(), [&](const LITERAL &literal) {
        // A binding literal covers its own variables, so only tests need a look. In p(X), X < Y
        // the comparison fails on Y, which no binding literal holds.
        if (isBindingLiteral(literal)) return true;
        const ATOM &atom = literal.getAtom();
        if (atom.isAggregate()) return testedAggregateIsBound(atom.getAggregate(), body);
        return variablesSaved(literal, body);
    });
}

bool isSafe(const RULE &rule) {
    // Stands in for a missing body, so p(a). passes and p(X). fails, having nothing to bind X.
    static const CONJUNCTION noBody;
    const CONJUNCTION &body = rule.getBody() ? *rule.getBody() : noBody;
    for (const ATOM &atom : *rule.getHead())
        for (const TERM &term : atom.getParams())
            if (term.isVar() && !Saves(body, term)) return false;
    return isSafe(body);
}

bool safeWeights(const TERM &weight, const TERM &level, const CONJUNCTION &body) {
    return (!weight.isVar() || Saves(body, weight)) && (!level.isVar() || Saves(body, level));
}

// The external built-ins read all arguments but the last and write the last. An input
// is bound by an ordinary atom, by a built-in's output, or through one equality between
// two variables from a bound one.
void isSafeRewriting(const CONJUNCTION &body, bool external) {
    // These lists are filled from the whole body before any input is judged, so an external atom
    // may precede the literal that binds its input.
    std::vector<TERM> bound, required;
    std::vector<std::pair<TERM, TERM>> aliases;
    auto bind = [&](const TERM &term) {
        if (term.isVar()) bound.push_back(term);
    };
    for (const LITERAL &literal : body) {
        const ATOM &atom = literal.getAtom();
        std::span<const TERM> args = atom.getParams();
        switch (atom.getType()) {
            case PREDICATE_NAMES::TYPE_UNDEF:
            case PREDICATE_NAMES::TYPE_EDB:
            case PREDICATE_NAMES::TYPE_IDB:
                std::ranges::for_each(args, bind);
                break;
            case PREDICATE_NAMES::TYPE_BUILTIN:
                if (atom.getIndex() == BUILTIN_EQUAL) {
                    if (args[0].isVar() && args[1].isVar())
                        aliases.emplace_back(args[0], args[1]);
                    else if (args[0].isVar() && args[1].isConstant())
                        bind(args[0]);
                    else if (args[0].isConstant())
                        bind(args[1]);
                    break;
                }
                // Sum and product bind their operands as well as the result; the other built-ins
                // that get here bind their last argument alone.
                if (atom.getIndex() == BUILTIN_PLUS || atom.getIndex() == BUILTIN_TIMES) {
                    bind(args[0]);
                    bind(args[1]);
                }
                bind(args.back());
                break;
            case PREDICATE_NAMES::TYPE_XTERM_BUILTIN:
                if (args.empty()) break;
                if (!literal.isNegative()) bind(args.back());
                // A negated call yields no output, so all its arguments are inputs. With arguments
                // X, Y, Z the positive form requires X and Y and binds Z; the negated one requires
                // all three. A repeated variable is listed once and so reported once.
                for (const TERM &term : literal.isNegative() ? args : args.first(args.size() - 1))
                    if (term.isVar() && !contains(required, term)) required.push_back(term);
                break;
            default:
                break;
        }
    }
    auto isBound = [&](const TERM &term) {
        if (contains(bound, term)) return true;
        // Follows a single step: given X == Y, Y == Z and only Z bound, Y counts as bound but X
        // does not.
        return std::ranges::any_of(aliases, [&](const auto &alias) {
            return (alias.first == term && contains(bound, alias.second)) ||
                   (alias.second == term && contains(bound, alias.first));
        });
    };
    for (const TERM &term : required) {
        if (isBound(term)) continue;
        parserError(external ? "The External Builtin is not in a Safe Rule w.r.t. external builtins..."
                             : "Rule is not safe.");
    }
}
