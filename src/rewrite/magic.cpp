#include "rewrite/magic.hpp"

#include <algorithm>
#include <optional>
#include <set>
#include <string>
#include <unordered_map>
#include <utility>

#include "rewrite/depgraph.hpp"
#include "rewrite/rewrite.hpp"

// --- where the rewriting may run ---

namespace {

bool isIDB(const ATOM &atom) { return !atom.isAggregate() && atom.getType() == PREDICATE_NAMES::TYPE_IDB; }

bool isBuiltinAtom(const ATOM &atom) {
    PREDICATE_NAMES::TYPE type = atom.getType();
    return !atom.isAggregate() &&
           (type == PREDICATE_NAMES::TYPE_BUILTIN || type == PREDICATE_NAMES::TYPE_XTERM_BUILTIN);
}

bool isGround(const LITERAL &literal) {
    auto params = literal.getAtom().getParams();
    return std::none_of(params.begin(), params.end(), [](const TERM &t) { return t.isVariableLike(); });
}

// Query handling turns each ground query literal into a constraint over its atom. A
// constraint over query atoms alone acts on atoms that the rewritten rules still define
// exactly, so it is harmless; any other constraint can fail on a part of the program that
// the rewriting leaves out, and the whole program would then have no answer set at all.
bool isQueryConstraint(const CONSTRAINT &constraint, const CONJUNCTION &query) {
    if (!constraint.generated) return false;
    return std::all_of(constraint.begin(), constraint.end(), [&](const LITERAL &literal) {
        return isGround(literal) && std::any_of(query.begin(), query.end(), [&](const LITERAL &q) {
                   return q.getAtom() == literal.getAtom();
               });
    });
}

/*
 * The rewritten program is the part of the program below the atoms the query reaches.
 * Its answer sets are those of the whole program cut down to that part as long as every
 * answer set of the part extends to the rest, which holds when the rest has no
 * constraint and no cycle through "not": each component then has a minimal model over
 * what lies below it. A rule's head atoms are tied into one component, so that
 * "a v b :- not c. c :- a." counts as such a cycle.
 */
bool negationIsStratified(const std::vector<RULE> &rules) {
    DEPGRAPH<ATOM> graph(rules, {},
                         DEPGRAPH_ALL_EDGES | DEPGRAPH_PREDICATE_LEVEL | DEPGRAPH_NO_COMPONENT_CONSTRAINTS);
    for (unsigned c = 0; c < graph.componentCount(); ++c)
        if (!graph.isStratified(c)) return false;
    return true;
}

}  // namespace

std::string_view MagicRefusal(const MagicCandidate &program, const CONJUNCTION &query) {
    bool reachesRules = std::any_of(query.begin(), query.end(), [](const LITERAL &literal) {
        return isIDB(literal.getAtom()) && literal.getAtom().getArity() > 0;
    });
    if (!reachesRules) return "No need to apply Magic Sets when the query is EDB or propositional.";
    bool ownConstraint = std::any_of(program.constraints.begin(), program.constraints.end(),
                                     [&](const CONSTRAINT &c) { return !isQueryConstraint(c, query); });
    if (ownConstraint || program.hasWeakConstraints)
        return "Error: Magic Sets for constraints are not yet implemented.";
    if (program.hasAggregates) return "Error: Magic Sets for aggregates are not yet implemented.";
    // Without brave or cautious reasoning every answer set is printed whole.
    if (!program.answersQuery)
        return "Warning: Magic Sets are only applied under brave and cautious reasoning.";
    if (!negationIsStratified(program.rules))
        return "Warning: Magic Sets are not applied to programs with recursion through negation.";
    return {};
}

// --- the rewriting ---

namespace {

using VARIABLES = std::set<unsigned>;

void addVariables(const ATOM &atom, VARIABLES &variables) {
    for (const TERM &t : atom.getParams())
        if (t.isVariableLike()) variables.insert(t.getIndex());
}

bool isBound(const TERM &t, const VARIABLES &bound) {
    return !t.isVariableLike() || bound.count(t.getIndex());
}

unsigned boundTerms(const ATOM &atom, const VARIABLES &bound) {
    auto params = atom.getParams();
    return static_cast<unsigned>(
        std::count_if(params.begin(), params.end(), [&](const TERM &t) { return isBound(t, bound); }));
}

bool fullyBound(const ATOM &atom, const VARIABLES &bound) {
    return boundTerms(atom, bound) == atom.getArity();
}

bool isUndefined(const ATOM &atom) {
    return !atom.isAggregate() && atom.getType() == PREDICATE_NAMES::TYPE_UNDEF;
}
bool isEDB(const ATOM &atom) { return !atom.isAggregate() && atom.getType() == PREDICATE_NAMES::TYPE_EDB; }
bool isEDBOrBuiltin(const ATOM &atom) { return isEDB(atom) || isBuiltinAtom(atom); }

// A literal that may be evaluated next, given the variables bound so far. An assignment
// (== with one side bound, + and * with two arguments bound) binds the rest.
bool isPermissible(const LITERAL &literal, const VARIABLES &bound) {
    const ATOM &atom = literal.getAtom();
    if (atom.isPropositional()) return true;
    if (!isBuiltinAtom(atom)) return literal.isNegative() ? fullyBound(atom, bound) : true;
    if (literal.isNegative()) return fullyBound(atom, bound);
    switch (atom.getIndex()) {
        case BUILTIN_EQUAL:
            return boundTerms(atom, bound) > 0;
        case BUILTIN_PLUS:
        case BUILTIN_TIMES:
            return boundTerms(atom, bound) >= 2;
        case BUILTIN_INT:
        case BUILTIN_SUCC:
            return false;
        default:
            return fullyBound(atom, bound);
    }
}

// Whether the current choice first stays ahead of the candidate second: what is cheap and
// binds much goes first.
bool isPreferable(const LITERAL &first, const LITERAL &second, const VARIABLES &bound) {
    const ATOM &a = first.getAtom(), &b = second.getAtom();
    if (a.isPropositional()) return !isIDB(a);
    if (b.isPropositional() && isEDB(b)) return false;
    if (b.isPropositional() && isIDB(b)) return true;
    unsigned boundA = boundTerms(a, bound), boundB = boundTerms(b, bound);
    if (boundA > 0 && boundB > 0) {
        if (isEDBOrBuiltin(a)) return true;
        if (!isIDB(b)) return false;
        if (fullyBound(a, bound)) return true;
        if (fullyBound(b, bound)) return false;
        return boundA >= boundB;
    }
    if (boundA > 0 || boundB > 0) return boundA > 0;
    return isEDBOrBuiltin(a) || isIDB(b);
}

// A body literal on its way through the rewriting; fromHead marks a head atom of a
// disjunctive rule moved into the body as "not" while the rule is adorned for another.
struct ITEM {
    LITERAL literal;
    bool fromHead = false;
};

// A rule adorned for one of its head atoms: the body in binding order, IDB literals adorned.
struct ADORNED_RULE {
    ATOM head;
    std::vector<ITEM> body;
    bool isQuery = false;
};

class MAGIC_SETS {
  public:
    MAGIC_SETS(const std::vector<RULE> &rules, bool optimized) : rules_(rules), optimized_(optimized) {}

    std::vector<RULE> run(const CONJUNCTION &query, bool isQueryGround) {
        std::vector<RULE> queryRules;
        if (isQueryGround)
            seedGroundQuery(query);
        else
            seedQueryRule(queryRules);
        while (!waiting_.empty()) {
            unsigned predicate = waiting_.back();
            waiting_.pop_back();
            adornDefinitions(predicate);
        }
        std::vector<RULE> result = std::move(magicRules_);
        for (RULE &rule : queryMagic_) result.push_back(std::move(rule));
        for (RULE &rule : modifiedRules_) result.push_back(std::move(rule));
        for (RULE &rule : queryRules) result.push_back(std::move(rule));
        for (RULE &rule : result) stripOffAdornments(rule);
        if (optimized_) SubsumptionCheckingRewriting(result);
        return result;
    }

  private:
    // --- names ---

    // The predicate of atom called with the binding pattern of bound: its name, "#", and
    // "b" or "f" per argument. A propositional atom keeps its predicate.
    ATOM adorn(const ATOM &atom, const VARIABLES &bound) {
        if (atom.getArity() == 0) return atom;
        std::string letters;
        for (const TERM &t : atom.getParams()) letters += isBound(t, bound) ? 'b' : 'f';
        std::string name = atom.getPredName() + "#" + letters;
        auto params = atom.getParams();
        std::vector<TERM> arguments(params.begin(), params.end());
        ATOM adorned(name, &arguments, PREDICATE_NAMES::TYPE_IDB);
        if (original_.emplace(adorned.getIndex(), atom.getIndex()).second)
            pattern_.emplace(adorned.getIndex(), std::move(letters));
        return adorned;
    }
    const std::string &patternOf(const ATOM &atom) const {
        static const std::string none;
        auto found = pattern_.find(atom.getIndex());
        return found == pattern_.end() ? none : found->second;
    }
    // The variables at the "b" positions of an adorned atom.
    VARIABLES boundVariables(const ATOM &atom) const {
        VARIABLES variables;
        const std::string &letters = patternOf(atom);
        for (size_t k = 0; k < letters.size(); ++k)
            if (letters[k] == 'b' && atom.getParam(static_cast<unsigned>(k)).isVariableLike())
                variables.insert(atom.getParam(static_cast<unsigned>(k)).getIndex());
        return variables;
    }
    // magic_ and the adorned name over the bound arguments; magic_p for a propositional p.
    ATOM magicOf(const ATOM &atom) const {
        const std::string &letters = patternOf(atom);
        std::vector<TERM> arguments;
        for (size_t k = 0; k < letters.size(); ++k)
            if (letters[k] == 'b') arguments.push_back(atom.getParam(static_cast<unsigned>(k)));
        return ATOM(atom.getPredName(), &arguments, PREDICATE_NAMES::TYPE_IDB, true);
    }
    // An adorned predicate is processed once, with every rule that defines it.
    void insertPredicate(const ATOM &adorned) {
        if (seen_.insert(adorned.getIndex()).second) waiting_.push_back(adorned.getIndex());
    }
    void stripOffAdornments(ATOM &atom) const {
        auto found = original_.find(atom.getIndex());
        if (found != original_.end()) atom = ATOM(found->second, atom.getParams());
    }
    void stripOffAdornments(RULE &rule) const {
        for (ATOM &atom : *rule.getHead()) stripOffAdornments(atom);
        if (rule.getBody())
            for (LITERAL &literal : *rule.getBody()) stripOffAdornments(literal.getAtom());
    }

    // --- sideways information passing ---

    // The literals in binding order, IDB literals adorned by what is bound when they come.
    std::vector<ITEM> adornRule(std::vector<ITEM> remaining, VARIABLES bound) {
        std::vector<ITEM> ordered;
        while (!remaining.empty()) {
            size_t choice = remaining.size();
            for (size_t i = 0; i < remaining.size(); ++i) {
                if (!isPermissible(remaining[i].literal, bound)) continue;
                if (choice == remaining.size() ||
                    !isPreferable(remaining[choice].literal, remaining[i].literal, bound))
                    choice = i;
            }
            if (choice == remaining.size()) {
                for (ITEM &item : remaining) append(std::move(item), bound, ordered);
                break;
            }
            append(std::move(remaining[choice]), bound, ordered);
            remaining.erase(remaining.begin() + static_cast<std::ptrdiff_t>(choice));
        }
        return ordered;
    }
    void append(ITEM item, VARIABLES &bound, std::vector<ITEM> &ordered) {
        const ATOM &atom = item.literal.getAtom();
        bool binds = boundTerms(atom, bound) > 0;
        if (isIDB(atom)) {
            ATOM adorned = adorn(atom, bound);
            insertPredicate(adorned);
            item.literal = LITERAL(std::move(adorned), item.literal.isNegative());
        }
        if (binds) addVariables(item.literal.getAtom(), bound);
        ordered.push_back(std::move(item));
    }

    // --- magic rules ---

    /*
     * For each IDB body literal L: magic(L) :- magic(head), and the literals before L that
     * pass bindings to L's bound variables, found from right to left. Example: for
     * tc#bf(X,Y) :- e(X,Z), tc#bf(Z,Y). the rule magic_tc#bf(Z) :- magic_tc#bf(X), e(X,Z).
     */
    void generate(const ADORNED_RULE &rule, std::vector<RULE> &into) {
        // The query rule's head is nobody's call: its magic rules start from nothing.
        std::optional<ATOM> magicHead;
        if (!rule.isQuery) magicHead = magicOf(rule.head);
        for (size_t i = 0; i < rule.body.size(); ++i) {
            const ATOM &atom = rule.body[i].literal.getAtom();
            if (!isIDB(atom) || atom == rule.head) continue;
            ATOM head = magicOf(atom);
            if (magicHead && head == *magicHead) continue;
            auto body = std::make_unique<CONJUNCTION>();
            if (magicHead) body->add(LITERAL(*magicHead));
            VARIABLES needed = boundVariables(atom);
            std::vector<const LITERAL *> passing;
            for (size_t j = i; j-- > 0;)
                if (passesBindings(rule.body[j].literal, needed)) passing.push_back(&rule.body[j].literal);
            for (auto l = passing.rbegin(); l != passing.rend(); ++l) body->addUnique(**l);
            RULE magic(DISJUNCTION{std::move(head)}, body->empty() ? nullptr : std::move(body));
            collect(std::move(magic), into);
        }
    }
    // Whether literal gives a variable of needed its value; needed then asks for the
    // variables literal needs in turn.
    bool passesBindings(const LITERAL &literal, VARIABLES &needed) const {
        const ATOM &atom = literal.getAtom();
        if (isUndefined(atom)) return true;
        if (atom.isPropositional()) return false;
        VARIABLES own;
        addVariables(atom, own);
        if (std::none_of(own.begin(), own.end(), [&](unsigned v) { return needed.count(v); })) return false;
        // Only a positive IDB literal binds at its "f" positions; any other literal needs
        // all its variables bound before it.
        if (!isIDB(atom) || literal.isNegative()) {
            needed.insert(own.begin(), own.end());
            return true;
        }
        VARIABLES bound = boundVariables(atom);
        for (unsigned v : own)
            if (!bound.count(v)) needed.erase(v);
        needed.insert(bound.begin(), bound.end());
        return true;
    }
    void collect(RULE rule, std::vector<RULE> &into) {
        if (optimized_ && subsumption(rule, into)) return;
        into.push_back(std::move(rule));
    }

    // --- modified rules ---

    // The full head back, and magic(H) for every head atom H in front of the body.
    RULE modify(const ADORNED_RULE &rule, const RULE &source, size_t position) const {
        DISJUNCTION head;
        std::vector<const ITEM *> moved;
        for (const ITEM &item : rule.body)
            if (item.fromHead) moved.push_back(&item);
        size_t next = 0;
        for (size_t k = 0; k < source.getHead()->size(); ++k)
            head.push_back(k == position ? rule.head : moved[next++]->literal.getAtom());
        auto body = std::make_unique<CONJUNCTION>();
        for (const ATOM &atom : head) body->addUnique(LITERAL(magicOf(atom)));
        for (const ITEM &item : rule.body)
            if (!item.fromHead) body->add(item.literal);
        return RULE(std::move(head), std::move(body));
    }

    // --- the main loop ---

    // shiftHead: the rule with H as its only head, the other head atoms negated in the body.
    static std::vector<ITEM> shiftHead(const RULE &rule, size_t position) {
        std::vector<ITEM> items;
        if (rule.getBody())
            for (const LITERAL &literal : *rule.getBody()) items.push_back({literal});
        const DISJUNCTION &head = *rule.getHead();
        for (size_t k = 0; k < head.size(); ++k)
            if (k != position) items.push_back({LITERAL(head[k], true), true});
        return items;
    }

    void adornDefinitions(unsigned adorned) {
        auto found = original_.find(adorned);
        unsigned predicate = found == original_.end() ? adorned : found->second;
        for (const RULE &rule : rules_) {
            const DISJUNCTION &head = *rule.getHead();
            for (size_t k = 0; k < head.size(); ++k)
                if (head[k].getIndex() == predicate) adornFor(rule, k, adorned);
        }
    }
    void adornFor(const RULE &rule, size_t position, unsigned adorned) {
        const ATOM &atom = (*rule.getHead())[position];
        ADORNED_RULE result{ATOM(adorned, atom.getParams()), {}, false};
        VARIABLES bound = boundVariables(result.head);
        result.body = adornRule(shiftHead(rule, position), bound);
        generate(result, magicRules_);
        RULE modified = modify(result, rule, position);
        if (optimized_ && subsumption(modified, modifiedRules_)) return;
        modifiedRules_.push_back(std::move(modified));
    }

    // --- the query ---

    // The seeds: a fact magic(L) for every IDB literal L, all of whose arguments are bound.
    void seedGroundQuery(const CONJUNCTION &query) {
        for (const LITERAL &literal : query) {
            if (!isIDB(literal.getAtom())) continue;
            ATOM adorned = adorn(literal.getAtom(), {});
            insertPredicate(adorned);
            collect(RULE(DISJUNCTION{magicOf(adorned)}), queryMagic_);
        }
    }
    // The rule "#query"(X0, ..., Xm) :- query. adorned with its variables free; its magic
    // rules start the rewriting, and it is kept, adorned, as the last rule.
    void seedQueryRule(std::vector<RULE> &queryRules) {
        auto [queryPredicate, exists] = ATOM::Predicates.find("#query");
        auto rule = std::find_if(rules_.rbegin(), rules_.rend(), [&](const RULE &r) {
            return exists && r.getHead()->size() == 1 && r.getHead()->front().getIndex() == queryPredicate;
        });
        if (rule == rules_.rend()) return;
        ADORNED_RULE adorned{adorn(rule->getHead()->front(), {}), adornRule(shiftHead(*rule, 0), {}), true};
        generate(adorned, queryMagic_);
        auto body = std::make_unique<CONJUNCTION>();
        for (const ITEM &item : adorned.body) body->add(item.literal);
        queryRules.emplace_back(DISJUNCTION{adorned.head}, std::move(body));
    }

    const std::vector<RULE> &rules_;
    const bool optimized_;
    std::vector<unsigned> waiting_;  // adorned predicates whose rules are still to adorn
    std::set<unsigned> seen_;
    std::unordered_map<unsigned, unsigned> original_;    // adorned predicate -> its predicate
    std::unordered_map<unsigned, std::string> pattern_;  // adorned predicate -> "b"/"f" letters
    std::vector<RULE> magicRules_, queryMagic_, modifiedRules_;
};

}  // namespace

void MagicRewriting(std::vector<RULE> &rules, const CONJUNCTION &query, bool isQueryGround, bool optimized) {
    std::vector<RULE> rewritten = MAGIC_SETS(rules, optimized).run(query, isQueryGround);
    rules = std::move(rewritten);
}
