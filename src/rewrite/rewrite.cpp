#include "rewrite/rewrite.hpp"

#include <algorithm>
#include <map>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <utility>

#include "program/aggregate.hpp"

// --- basic rewriting ---

namespace {

bool isUndefined(const LITERAL &literal) {
    return !literal.getAtom().isAggregate() && literal.getAtom().getType() == PREDICATE_NAMES::TYPE_UNDEF;
}
bool isBuiltin(const ATOM &atom) {
    PREDICATE_NAMES::TYPE type = atom.getType();
    return !atom.isAggregate() &&
           (type == PREDICATE_NAMES::TYPE_BUILTIN || type == PREDICATE_NAMES::TYPE_XTERM_BUILTIN);
}

void noteKinds(const CONJUNCTION &body, BasicRewritingResult &result) {
    for (const LITERAL &literal : body) {
        if (literal.getAtom().isAggregate()) result.hasAggregates = true;
        // A negated built-in needs the general grounder as much as a positive one.
        if (isBuiltin(literal.getAtom())) result.hasBuiltins = true;
    }
}

// Clears the body when a positive literal can never hold; drops the negative literals that
// always hold. False when the whole statement goes. In the database a predicate without facts
// or rules may still have rows, in a table a directive maps to it: nothing is dropped there.
bool dropUndefined(CONJUNCTION &body, const RewriteSettings &settings) {
    if (!settings.deleteRules || settings.databaseSupport) return true;
    if (std::any_of(body.pos_begin(), body.pos_end(), isUndefined)) return false;
    for (auto l = body.neg_begin(); l != body.neg_end();) l = isUndefined(*l) ? body.remove(l) : l + 1;
    return true;
}

bool negatedInBody(const ATOM &atom, const CONJUNCTION &body) {
    return std::any_of(body.neg_begin(), body.neg_end(),
                       [&](const LITERAL &l) { return l.getAtom() == atom; });
}

// False when the rule goes: its body can never hold, or it became a constraint.
bool rewriteRule(RULE &rule, std::vector<CONSTRAINT> &constraints, const RewriteSettings &settings,
                 BasicRewritingResult &result) {
    CONJUNCTION *body = rule.getBody();
    if (!body) return true;
    noteKinds(*body, result);
    if (!dropUndefined(*body, settings)) return false;
    if (body->empty()) {
        rule.setBody(nullptr);
        return true;
    }
    // A head atom that must be false for the body to hold cannot be what the rule derives.
    DISJUNCTION &head = *rule.getHead();
    std::erase_if(head, [&](const ATOM &atom) { return negatedInBody(atom, *body); });
    if (!head.empty()) return true;
    constraints.emplace_back(std::move(*body), false);
    return false;
}

}  // namespace

BasicRewritingResult BasicRewriting(std::vector<RULE> &rules, std::vector<CONSTRAINT> &constraints,
                                    const RewriteSettings &settings) {
    BasicRewritingResult result;
    size_t originalConstraints = constraints.size();
    std::vector<RULE> kept;
    kept.reserve(rules.size());
    for (RULE &rule : rules)
        if (rewriteRule(rule, constraints, settings, result)) kept.push_back(std::move(rule));
    rules = std::move(kept);
    std::vector<CONSTRAINT> keptConstraints;
    keptConstraints.reserve(constraints.size());
    for (size_t c = 0; c < constraints.size(); ++c) {
        CONSTRAINT &constraint = constraints[c];
        // The constraints made from rules above are clean already.
        if (c < originalConstraints) {
            noteKinds(constraint, result);
            if (!dropUndefined(constraint, settings)) continue;
            if (constraint.empty()) result.alwaysViolated = true;
        }
        keptConstraints.push_back(std::move(constraint));
    }
    constraints = std::move(keptConstraints);
    return result;
}

// --- projection ---

namespace {

/*
 * A variable is projectable when it occurs in exactly one positive ordinary literal L and
 * nowhere else in the statement (not in the head, a negative literal, an aggregate or a
 * built-in). L is then replaced by an auxiliary atom over L's other variables, defined by
 * the rule  aux :- L, B.  with B the built-ins over L's variables alone. The auxiliary
 * predicate's name spells out L's shape, so that equal projections share one rule.
 * Example: in p(X) :- q(X,Y), r(X). Y is projectable: q(X,Y) becomes "_q,2"(X), with
 * "_q,2"(X) :- q(X,Y).
 */
class PROJECTION {
  public:
    PROJECTION(const CONJUNCTION &body, const DISJUNCTION *head, std::vector<RULE> &rules)
        : body_(body), rules_(rules), replaced_(body.size(), 0), attached_(body.size(), 0) {
        if (head)
            for (const ATOM &atom : *head) need(atom);
        for (const LITERAL &literal : body) {
            const ATOM &atom = literal.getAtom();
            if (literal.isNegative() || atom.isAggregate() || isBuiltin(atom)) {
                need(atom);
                continue;
            }
            std::vector<unsigned> distinct;
            for (const TERM &t : atom.getParams())
                if (t.isVar() && std::find(distinct.begin(), distinct.end(), t.getIndex()) == distinct.end())
                    distinct.push_back(t.getIndex());
            for (unsigned v : distinct) ++literalsOf_[v];
        }
    }

    // The new body, or nothing when no literal was replaced.
    std::optional<CONJUNCTION> run() {
        for (auto [variable, count] : literalsOf_)
            if (count == 1 && !needed_.count(variable)) projectLiteralOf(variable);
        for (unsigned i = 0; i < body_.size(); ++i)
            if (isOrdinaryPositive(i) && !replaced_[i] && body_[i].getAtom().getArity() > 0 &&
                hasAttachable(i))
                replace(i);
        if (auxiliary_.empty()) return std::nullopt;
        CONJUNCTION result;
        for (ATOM &atom : auxiliary_) result.add(LITERAL(std::move(atom)));
        for (unsigned i = 0; i < body_.size(); ++i)
            if (!replaced_[i] && !attached_[i]) result.add(body_[i]);
        return result;
    }

  private:
    void need(const ATOM &atom) {
        forEachTerm(atom, [&](const TERM &t) {
            if (t.isVariableLike()) needed_.insert(t.getIndex());
        });
    }
    bool isOrdinaryPositive(unsigned i) const {
        const ATOM &atom = body_[i].getAtom();
        return !body_[i].isNegative() && !atom.isAggregate() && !isBuiltin(atom);
    }
    bool occursIn(unsigned variable, const ATOM &atom) const {
        return std::any_of(atom.getParams().begin(), atom.getParams().end(),
                           [&](const TERM &t) { return t.isVar() && t.getIndex() == variable; });
    }
    // A built-in not attached yet whose variables all occur in the literal at i.
    bool isAttachable(unsigned builtin, unsigned i) const {
        const ATOM &atom = body_[builtin].getAtom();
        if (!isBuiltin(atom) || attached_[builtin]) return false;
        return std::all_of(atom.getParams().begin(), atom.getParams().end(), [&](const TERM &t) {
            return !t.isVariableLike() || (t.isVar() && occursIn(t.getIndex(), body_[i].getAtom()));
        });
    }
    bool hasAttachable(unsigned i) const {
        for (unsigned b = 0; b < body_.size(); ++b)
            if (isAttachable(b, i)) return true;
        return false;
    }
    void projectLiteralOf(unsigned variable) {
        for (unsigned i = 0; i < body_.size(); ++i)
            if (isOrdinaryPositive(i) && occursIn(variable, body_[i].getAtom())) {
                if (!replaced_[i]) replace(i);
                return;
            }
    }
    bool isKept(const TERM &t) const {
        return !literalsOf_.count(t.getIndex()) || needed_.count(t.getIndex()) ||
               literalsOf_.at(t.getIndex()) > 1;
    }

    static std::string constantText(const TERM &t) {
        if (t.isInt()) return "int[" + std::to_string(t.getInt()) + "]";
        return std::string(t.getName());
    }
    // The first position (from 1) of the variable in the atom.
    static unsigned firstPosition(const ATOM &atom, const TERM &variable) {
        auto params = atom.getParams();
        return static_cast<unsigned>(std::find(params.begin(), params.end(), variable) - params.begin()) + 1;
    }

    /*
     * The name of a projection spells out the literal: for q(X,Y,a,Y) keeping X it is
     * "_q,2,[3=a],4=2". A constant at k gives ",[k=c]", a projected variable ",k" (",k=j"
     * when it occurred first at j), a kept variable nothing (",[k=j]" when repeated). An
     * attached built-in adds its name and its arguments, a variable as ",k=j" with j its
     * first position in the literal, so that built-ins over different positions never
     * share a name.
     */
    std::string nameOf(const ATOM &literal, const std::vector<unsigned> &builtins) const {
        std::string name = "\"_" + literal.getPredName();
        auto params = literal.getParams();
        for (unsigned k = 0; k < params.size(); ++k) {
            const TERM &t = params[k];
            std::string position = std::to_string(k + 1);
            unsigned first = firstPosition(literal, t);
            if (!t.isVar()) {
                name += ",[" + position + "=" + constantText(t) + "]";
            } else if (!isKept(t)) {
                name += "," + position;
                if (first != k + 1) name += "=" + std::to_string(first);
            } else if (first != k + 1) {
                name += ",[" + position + "=" + std::to_string(first) + "]";
            }
        }
        for (unsigned b : builtins) {
            const ATOM &builtin = body_[b].getAtom();
            if (body_[b].isNegative()) name += "_";
            name += builtin.getPredName();
            auto arguments = builtin.getParams();
            for (unsigned k = 0; k < arguments.size(); ++k) {
                const TERM &t = arguments[k];
                if (t.isVar())
                    name += "," + std::to_string(k + 1) + "=" + std::to_string(firstPosition(literal, t));
                else
                    name += ",[" + std::to_string(k + 1) + "=" + constantText(t) + "]";
            }
        }
        return name + "\"";
    }

    void replace(unsigned i) {
        const ATOM &literal = body_[i].getAtom();
        std::vector<unsigned> builtins;
        for (unsigned b = 0; b < body_.size(); ++b)
            if (isAttachable(b, i)) builtins.push_back(b);
        std::vector<TERM> arguments;
        for (const TERM &t : literal.getParams())
            if (t.isVar() && isKept(t)) arguments.push_back(t);
        std::string name = nameOf(literal, builtins);
        bool known = ATOM::Predicates.find(name).second;
        ATOM auxiliary(name, &arguments, PREDICATE_NAMES::TYPE_IDB);
        if (!known) {
            auto definition = std::make_unique<CONJUNCTION>();
            definition->add(body_[i]);
            for (unsigned b : builtins) definition->add(body_[b]);
            rules_.emplace_back(DISJUNCTION{auxiliary}, std::move(definition));
        }
        for (unsigned b : builtins) attached_[b] = 1;
        replaced_[i] = 1;
        auxiliary_.push_back(std::move(auxiliary));
    }

    const CONJUNCTION &body_;
    std::vector<RULE> &rules_;
    std::map<unsigned, unsigned> literalsOf_;   // by variable: the positive ordinary literals it occurs in
    std::set<unsigned> needed_;                 // variables needed outside a single literal
    std::vector<uint8_t> replaced_, attached_;  // by body index
    std::vector<ATOM> auxiliary_;
};

bool worthProjecting(const CONJUNCTION &body, const RewriteSettings &settings) {
    if (settings.databaseSupport) return false;
    unsigned count = 0;
    for (auto l = body.pos_begin(); l != body.pos_end(); ++l) {
        const ATOM &atom = l->getAtom();
        if (isBuiltin(atom)) continue;
        if (!atom.isAggregate() && atom.getType() == PREDICATE_NAMES::TYPE_EDB && !settings.countEDB)
            continue;
        ++count;
    }
    return count >= 2;
}

// Projects one body in place; true when it changed.
bool Project(CONJUNCTION &body, const DISJUNCTION *head, std::vector<RULE> &rules,
             const RewriteSettings &settings) {
    if (!worthProjecting(body, settings)) return false;
    std::optional<CONJUNCTION> projected = PROJECTION(body, head, rules).run();
    if (!projected) return false;
    body = std::move(*projected);
    return true;
}

}  // namespace

bool ProjectionRewriting(std::vector<RULE> &rules, const RewriteSettings &settings) {
    bool any = false;
    // Auxiliary rules are appended while the loop runs; they have one literal to project.
    for (size_t r = 0; r < rules.size(); ++r) {
        CONJUNCTION *body = rules[r].getBody();
        if (!body) continue;
        CONJUNCTION copy = *body;
        if (!Project(copy, rules[r].getHead(), rules, settings)) continue;
        rules[r].setBody(std::make_unique<CONJUNCTION>(std::move(copy)));
        any = true;
    }
    return any;
}

bool ProjectionRewriting(std::vector<CONSTRAINT> &constraints, std::vector<RULE> &rules,
                         const RewriteSettings &settings) {
    bool any = false;
    for (CONSTRAINT &constraint : constraints) any = Project(constraint, nullptr, rules, settings) || any;
    return any;
}

// --- subsumption ---

namespace {

// Pairs (variable of the subsuming rule, term of the subsumed one).
using SUBSTITUTION_PAIRS = std::vector<std::pair<TERM, TERM>>;

const TERM *boundTo(const SUBSTITUTION_PAIRS &substitution, const TERM &variable) {
    for (const auto &[from, to] : substitution)
        if (from == variable) return &to;
    return nullptr;
}

// Extends substitution so that term maps to target; false when it cannot.
bool bind(SUBSTITUTION_PAIRS &substitution, const TERM &term, const TERM &target) {
    if (!term.isVar()) return term == target;
    if (const TERM *bound = boundTo(substitution, term)) return *bound == target;
    substitution.emplace_back(term, target);
    return true;
}

bool bindAll(SUBSTITUTION_PAIRS &substitution, std::span<const TERM> from, std::span<const TERM> to) {
    for (size_t k = 0; k < from.size(); ++k)
        if (!bind(substitution, from[k], to[k])) return false;
    return true;
}

// How many of a built-in's first arguments may be swapped: 2 for ==, !=, + and *.
bool isSymmetric(const ATOM &atom) {
    if (!isBuiltin(atom)) return false;
    unsigned code = atom.getIndex();
    return code == BUILTIN_EQUAL || code == BUILTIN_UNEQUAL || code == BUILTIN_PLUS || code == BUILTIN_TIMES;
}

// Every way of making literal, under substitution, equal to target.
std::vector<SUBSTITUTION_PAIRS> Match(const LITERAL &literal, const LITERAL &target,
                                      const SUBSTITUTION_PAIRS &substitution) {
    std::vector<SUBSTITUTION_PAIRS> ways;
    const ATOM &a = literal.getAtom(), &b = target.getAtom();
    if (a.getIndex() != b.getIndex() || literal.isNegative() != target.isNegative() ||
        a.getArity() != b.getArity())
        return ways;
    SUBSTITUTION_PAIRS straight = substitution;
    if (bindAll(straight, a.getParams(), b.getParams())) ways.push_back(std::move(straight));
    if (!isSymmetric(a)) return ways;
    std::vector<TERM> swapped(b.getParams().begin(), b.getParams().end());
    std::swap(swapped[0], swapped[1]);
    SUBSTITUTION_PAIRS crossed = substitution;
    if (bindAll(crossed, a.getParams(), swapped) &&
        std::find(ways.begin(), ways.end(), crossed) == ways.end())
        ways.push_back(std::move(crossed));
    return ways;
}

unsigned notYetInstantiated(const LITERAL &literal, const SUBSTITUTION_PAIRS &substitution) {
    std::vector<TERM> seen;
    for (const TERM &t : literal.getAtom().getParams())
        if (t.isVar() && !boundTo(substitution, t) && std::find(seen.begin(), seen.end(), t) == seen.end())
            seen.push_back(t);
    return static_cast<unsigned>(seen.size());
}

struct CHOICE {
    size_t literal = 0;  // in the remaining literals of the subsuming rule
    unsigned count = 0;  // ways of matching it; 0: some literal has none
    unsigned free = 0;   // its variables not yet bound
    size_t target = 0;   // the last literal of the subsumed rule it matches
    bool considered = false;
};

// calculateMinCandidates: the literal with the fewest ways of matching, ties going to a
// later one with more unbound variables.
CHOICE bestOf(const std::vector<LITERAL> &remaining, const std::vector<LITERAL> &targets,
              const SUBSTITUTION_PAIRS &substitution) {
    CHOICE best;
    for (size_t i = 0; i < remaining.size(); ++i) {
        CHOICE candidate{i, 0, notYetInstantiated(remaining[i], substitution), 0, true};
        for (size_t j = 0; j < targets.size(); ++j)
            if (size_t ways = Match(remaining[i], targets[j], substitution).size()) {
                candidate.count += static_cast<unsigned>(ways);
                candidate.target = j;
            }
        if (candidate.count == 0) return candidate;
        if (!best.considered || candidate.count < best.count ||
            (candidate.count == best.count && candidate.free > best.free))
            best = candidate;
    }
    return best;
}

std::vector<LITERAL> headLiterals(const RULE &rule) {
    std::vector<LITERAL> literals;
    for (const ATOM &atom : *rule.getHead()) literals.emplace_back(atom);
    return literals;
}
std::vector<LITERAL> bodyLiterals(const RULE &rule) {
    if (!rule.getBody()) return {};
    return std::vector<LITERAL>(rule.getBody()->begin(), rule.getBody()->end());
}

bool hasAggregate(const RULE &rule) {
    if (!rule.getBody()) return false;
    return std::any_of(rule.getBody()->begin(), rule.getBody()->end(),
                       [](const LITERAL &l) { return l.getAtom().isAggregate(); });
}

}  // namespace

/*
 * Greedy: remove, one at a time, the literal of first (head or body) with the fewest ways
 * of matching a literal of second under the substitution so far, binding it the first way
 * it matches its target. Example: p(X) :- q(X,Y). against p(a) :- q(a,a), r(a).: p(X) has
 * one way (X=a), then q(a,Y) one way (Y=a): subsumed.
 */
bool subsumes(const RULE &first, const RULE &second) {
    // Aggregates hide variables in their sets: they are never matched.
    if (hasAggregate(first) || hasAggregate(second)) return false;
    std::vector<LITERAL> head = headLiterals(first), body = bodyLiterals(first);
    const std::vector<LITERAL> targetHead = headLiterals(second), targetBody = bodyLiterals(second);
    SUBSTITUTION_PAIRS substitution;
    while (!head.empty() || !body.empty()) {
        CHOICE a = head.empty() ? CHOICE{} : bestOf(head, targetHead, substitution);
        CHOICE b = body.empty() ? CHOICE{} : bestOf(body, targetBody, substitution);
        if ((a.considered && a.count == 0) || (b.considered && b.count == 0)) return false;
        bool takeHead =
            a.count > 0 && (!b.considered || a.count < b.count || (a.count == b.count && a.free > b.free));
        std::vector<LITERAL> &from = takeHead ? head : body;
        const std::vector<LITERAL> &targets = takeHead ? targetHead : targetBody;
        const CHOICE &chosen = takeHead ? a : b;
        substitution = Match(from[chosen.literal], targets[chosen.target], substitution).front();
        from.erase(from.begin() + static_cast<std::ptrdiff_t>(chosen.literal));
    }
    return true;
}

bool subsumption(const RULE &rule, std::vector<RULE> &rules, size_t from, size_t to) {
    for (size_t s = from; s < to;) {
        if (subsumes(rules[s], rule)) return true;
        if (subsumes(rule, rules[s])) {
            rules.erase(rules.begin() + static_cast<std::ptrdiff_t>(s));
            --to;
            continue;
        }
        ++s;
    }
    return false;
}

bool subsumption(const RULE &rule, std::vector<RULE> &rules) {
    return subsumption(rule, rules, 0, rules.size());
}

bool SubsumptionCheckingRewriting(std::vector<RULE> &rules) {
    for (size_t r = 0; r < rules.size();) {
        if (subsumption(rules[r], rules, r + 1, rules.size()))
            rules.erase(rules.begin() + static_cast<std::ptrdiff_t>(r));
        else
            ++r;
    }
    return true;
}
