#include "parser/standardize.hpp"

#include <algorithm>
#include <climits>
#include <optional>

#include "parser/construct.hpp"
#include "parser/parser.hpp"
#include "parser/safety.hpp"

namespace {

bool occursIn(const ATOM &atom, const TERM &variable) {
    bool found = false;
    forEachVariable(atom, [&](const TERM &term) { found = found || term == variable; });
    return found;
}

bool sharesVariable(const ATOM &a, const ATOM &b) {
    bool shared = false;
    forEachVariable(a, [&](const TERM &variable) { shared = shared || occursIn(b, variable); });
    return shared;
}

// True when the variable occurs in a literal of the body that is not an aggregate.
bool occursOutsideAggregates(const CONJUNCTION &body, const TERM &variable) {
    return std::ranges::any_of(body, [&](const LITERAL &literal) {
        return !literal.getAtom().isAggregate() && occursIn(literal.getAtom(), variable);
    });
}

// True when the variable is bound outside the sets of the body's aggregates: in a literal
// that is not an aggregate, or as an aggregate's guard.
bool occursGlobally(const CONJUNCTION &body, const TERM &variable) {
    return std::ranges::any_of(body, [&](const LITERAL &literal) {
        const ATOM &atom = literal.getAtom();
        if (!atom.isAggregate()) return occursIn(atom, variable);
        return atom.getAggregate().lowerGuard == variable || atom.getAggregate().upperGuard == variable;
    });
}

// True when a variable of the set is neither aggregated over nor global: the set then
// holds several atoms for one tuple of aggregated terms, which must count once.
bool hasLocalVariables(const AGGREGATEATOM &aggregate, const CONJUNCTION &body) {
    const AGGREGATEFUNCTION &function = aggregate.getFunction();
    bool local = false;
    for (const LITERAL &literal : function.conjunction)
        forEachVariable(literal.getAtom(), [&](const TERM &variable) {
            local = local || (std::ranges::find(function.terms, variable) == function.terms.end() &&
                              !occursGlobally(body, variable));
        });
    return local;
}

// True when the binding literal binds a variable of a literal that only tests in the
// body, or of a literal of the set.
bool isPartiallyBoundBy(const LITERAL &binder, const CONJUNCTION &body, const CONJUNCTION &set) {
    auto shares = [&](const LITERAL &literal) { return sharesVariable(binder.getAtom(), literal.getAtom()); };
    return std::ranges::any_of(set, shares) || std::ranges::any_of(body, [&](const LITERAL &literal) {
               return !literal.getAtom().isAggregate() && !isBindingLiteral(literal) && shares(literal);
           });
}

// The auxiliary body of an aggregate: all of its set, then the body literals that bind
// variables the set or the body's tests need and the body's tests whose variables are
// bound. Nothing when the set is unsafe (reported) or a body literal fits neither role
// in an unsafe body (the rule's own check reports that).
std::optional<CONJUNCTION> buildAuxRuleBody(const CONJUNCTION &body, const CONJUNCTION &set) {
    CONJUNCTION aux;
    for (const LITERAL &literal : set) {
        if (!isBindingLiteral(literal) && !variablesSaved(literal, body, &set)) {
            parserError("Aggregate conjunction is not safe");
            return std::nullopt;
        }
        aux.addUnique(literal);
    }
    std::optional<bool> bodySafe;
    for (const LITERAL &literal : body) {
        if (literal.getAtom().isAggregate()) continue;
        bool take = isBindingLiteral(literal) ? isPartiallyBoundBy(literal, body, set)
                                              : variablesSaved(literal, body, &set);
        if (take) {
            aux.addUnique(literal);
            continue;
        }
        if (!bodySafe) bodySafe = isSafe(body);
        if (!*bodySafe) return std::nullopt;
    }
    return aux;
}

// The auxiliary atom: the aggregated terms, then the set's global variables, each once.
ATOM buildAuxAtom(const AGGREGATEATOM &aggregate, const CONJUNCTION &ruleBody, const CONJUNCTION &auxBody) {
    const AGGREGATEFUNCTION &function = aggregate.getFunction();
    bool free =
        freeVarsToBeAggregatedOver(aggregate) && std::ranges::none_of(function.terms, [&](const TERM &term) {
            return term.isVar() && occursOutsideAggregates(ruleBody, term);
        });
    if (!free) {
        parserError("Variables to be aggregated over must be free");
        return ATOM("aux#", nullptr, PREDICATE_NAMES::TYPE_IDB);
    }
    std::vector<TERM> arguments = function.terms;
    for (const LITERAL &literal : function.conjunction)
        forEachVariable(literal.getAtom(), [&](const TERM &variable) {
            if (occursGlobally(ruleBody, variable) &&
                std::ranges::find(arguments, variable) == arguments.end())
                arguments.push_back(variable);
        });
    std::string name = createAuxAtomName(aggregate, auxBody, static_cast<unsigned>(arguments.size()));
    return ATOM(name, &arguments, PREDICATE_NAMES::TYPE_IDB);
}

void fileAuxRule(const ATOM &head, CONJUNCTION body) {
    standardizeBody(body);
    fileRule(RULE(DISJUNCTION{head}, std::make_unique<CONJUNCTION>(std::move(body))));
}

}  // namespace

GUARD standardizeGuard(TERM term, bool inclusive, bool isLower) {
    const char *error = nullptr;
    if (!term.isVar() && !term.isInt()) {
        error = "A guard should be a number or a variable";
    } else if (term.isInt()) {
        int value = term.getInt();
        if (value < 0)
            error = isLower ? "Lower guard should be greater-or-equal than 0"
                            : "Upper guard should be greater-or-equal than 0";
        else if (!inclusive && isLower && value == INT_MAX)
            error = "Lower guard should be less than MAXINT";
        else if (!inclusive && !isLower && value == 0)
            error = "Upper guard should be greater than 0";
        else if (!inclusive)
            return {TERM(isLower ? value + 1 : value - 1, 0), true};
    }
    if (!error) return {term, inclusive};
    parserError(error);
    return {TERM("#invalid_guard#"), true};
}

// #any has no bounds to evaluate and #avg is evaluated only inside a database, so both
// are refused elsewhere.
ATOM newAggregate(GUARD lower, GUARD upper, std::unique_ptr<AGGREGATEFUNCTION> set) {
    const char *keyword = AGGREGATEFUNCTION::keyword[set->kind];
    if ((set->kind == AGGREGATEFUNCTION::ANY || set->kind == AGGREGATEFUNCTION::AVG) &&
        !parser_settings.databaseSupport)
        parserError(
            ("Aggregate function " + std::string(keyword) + " is supported only with -DBSupport").c_str());
    unsigned predicate = ATOM::Predicates.add(keyword, 0, PREDICATE_NAMES::TYPE_AGGREGATE).first;
    return ATOM(predicate, std::make_unique<AGGREGATEATOM>(lower, upper, std::move(set)));
}

void standardizeBody(CONJUNCTION &body) {
    for (LITERAL &literal : body) {
        if (!literal.getAtom().isAggregate()) continue;
        AGGREGATEATOM &aggregate = literal.getAtom().getAggregate();
        CONJUNCTION &set = aggregate.getFunction().conjunction;
        std::optional<CONJUNCTION> auxBody = buildAuxRuleBody(body, set);
        if (!auxBody) continue;
        if (auxBody->size() < 2 && !hasLocalVariables(aggregate, body)) {
            if (!freeVarsToBeAggregatedOver(aggregate))
                parserError("Variables to be aggregated over must be free");
            continue;
        }
        ATOM auxAtom = buildAuxAtom(aggregate, body, *auxBody);
        fileAuxRule(auxAtom, std::move(*auxBody));
        set = CONJUNCTION();
        set.add(LITERAL(std::move(auxAtom)));
    }
}

// Variables are numbered by their first appearance in the name, so that renaming them
// does not change it: with p and q at predicate indices 10 and 11, the set of
// #count{X : p(X,Y), q(Y)} and that of #count{A : p(A,B), q(B)}, each for arity 2, both
// give "aux#_0~10_0_1~11_1|2".
std::string createAuxAtomName(const AGGREGATEATOM &aggregate, const CONJUNCTION &conjunction,
                              unsigned arity) {
    std::string name = "aux#";
    std::vector<unsigned> seen;  // variable indices in order of appearance
    auto token = [&](const TERM &term) {
        switch (term.getType()) {
            case TERM::VARIABLE: {
                auto it = std::ranges::find(seen, term.getIndex());
                if (it == seen.end()) it = seen.insert(it, term.getIndex());
                name += "_" + std::to_string(it - seen.begin());
                break;
            }
            case TERM::CONSTANT:
                name += "$" + std::to_string(term.getIndex());
                break;
            case TERM::INTEGER:
                name += "#" + std::to_string(term.getInt());
                break;
            default:
                break;
        }
    };
    std::ranges::for_each(aggregate.getFunction().terms, token);
    for (const LITERAL &literal : conjunction) {
        if (literal.isNegative()) name += "!";
        name += "~" + std::to_string(literal.getAtom().getIndex());
        forEachTerm(literal.getAtom(), token);
    }
    return name + "|" + std::to_string(arity);
}

bool freeVarsToBeAggregatedOver(const AGGREGATEATOM &aggregate) {
    const AGGREGATEFUNCTION &function = aggregate.getFunction();
    auto inSet = [&](const TERM &term) {
        return std::ranges::any_of(function.conjunction, [&](const LITERAL &literal) {
            return std::ranges::find(literal.getAtom().getParams(), term) !=
                   literal.getAtom().getParams().end();
        });
    };
    auto aggregated = [&](const TERM &term) {
        return std::ranges::find(function.terms, term) != function.terms.end();
    };
    return std::ranges::all_of(function.terms, inSet) && !aggregated(aggregate.lowerGuard) &&
           !aggregated(aggregate.upperGuard);
}
