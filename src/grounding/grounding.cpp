#include "grounding/grounding.hpp"

#include <algorithm>
#include <cassert>
#include <climits>
#include <iostream>

#include "program/aggregate.hpp"
#include "program/containers.hpp"

GROUNDING::GROUNDING(const DEPGRAPH<ATOM> &dependencies, bool printing, GroundingSettings settings)
    : graph(dependencies), printInstantiation(printing), settings_(settings) {}

void GROUNDING::init() {
    substitution.fill(TERM());
    unsigned predicates = ATOM::Predicates.size();
    noUndefined.assign(predicates, 1);
    done.assign(predicates, 0);
    size.assign(predicates, 0);
    deltaCountA.assign(predicates, 0);
    deltaCountB.assign(predicates, 0);
    for (unsigned p = 0; p < predicates; ++p) {
        size[p] = static_cast<unsigned>(EDB.ofPredicate(p).size());
        // A predicate that no rule defines has all its atoms from the start.
        done[p] = graph.componentOf(p) == DEPGRAPH<ATOM>::NONE;
    }
}

// --- statements fit for grounding ---

namespace {

// Calls f on every term of a statement, weight and level included.
template <class F>
void visitTerms(CONJUNCTION &body, F &&f) {
    for (LITERAL &literal : body) forEachTerm(literal.getAtom(), f);
}
template <class F>
void visitTerms(RULE &rule, F &&f) {
    for (ATOM &atom : *rule.getHead()) forEachTerm(atom, f);
    if (rule.getBody()) visitTerms(*rule.getBody(), f);
}
template <class F>
void visitTerms(WEAKCONSTRAINT &wc, F &&f) {
    visitTerms(static_cast<CONJUNCTION &>(wc), f);
    TERM weight = wc.getWeight(), level = wc.getLevel();
    f(weight);
    f(level);
    wc.setWeight(weight);
    wc.setLevel(level);
}

/*
 * The substitution holds 60 variables, numbered from 0. A statement numbers its variables
 * by first occurrence, but rewriting can leave gaps (an equality eliminates a variable; the
 * auxiliary rule of an aggregate keeps the numbers of its statement), so a statement with
 * few variables may still use high numbers: those are renumbered in order. A statement
 * with more than 60 distinct variables cannot be grounded: false after its report.
 */
template <class S>
bool fitVariables(S &statement) {
    std::vector<unsigned> used;
    visitTerms(statement, [&](TERM &t) {
        if (t.isVar()) used.push_back(t.getIndex());
    });
    std::sort(used.begin(), used.end());
    used.erase(std::unique(used.begin(), used.end()), used.end());
    if (used.size() > kMaxVariables) {
        std::cout.flush();
        std::cerr << "Too many variables (" << used.size() << ", at most " << kMaxVariables
                  << " are supported) in " << statement << '\n';
        return false;
    }
    if (used.empty() || used.back() < kMaxVariables) return true;
    visitTerms(statement, [&](TERM &t) {
        if (t.isVar())
            t = TERM::of(TERM::VARIABLE,
                         std::lower_bound(used.begin(), used.end(), t.getIndex()) - used.begin());
    });
    return true;
}

}  // namespace

bool GROUNDING::prepareStatements() {
    auto fit = [](auto &statements) {
        return std::ranges::all_of(statements, [](auto &s) { return fitVariables(s); });
    };
    return fit(IDB) && fit(Constraints) && fit(WConstraints);
}

// --- components ---

bool GROUNDING::Ground() {
    if (!prepareStatements()) {
        status = REFUSED;
        return false;
    }
    for (unsigned c = 0; c < graph.componentCount(); ++c)
        if (!groundComponent(c)) return false;
    if (I.positive.size() > 0) SimplifyGroundIDB();
    for (const CONSTRAINT &constraint : Constraints) {
        if (ignoreConstraint(constraint)) continue;
        groundStatement(constraint, [&] { AddToGroundCONSTRAINTS(constraint); });
        if (failedInstantiation(constraint)) return false;
    }
    for (const WEAKCONSTRAINT &wc : WConstraints) {
        groundStatement(wc, [&] { AddToGroundWEAKCONSTRAINTS(wc); });
        if (failedInstantiation(wc)) return false;
    }
    cleanMemory();
    return true;
}

/*
 * Exit rules first, reading I only and writing deltaB. Then iterations 0, 1, ... over the
 * recursive rules: iteration k reads the delta that iteration k-1 wrote (iteration 0 the
 * exit rules' delta), writes the other one, and merges what it read into I once all rules
 * have seen it. The loop ends after an iteration that derived nothing new, so its output
 * delta is empty and everything derived is in I.
 */
bool GROUNDING::groundComponent(unsigned c) {
    deltaA.clear();
    deltaB.clear();
    auto subprogram = graph.subprogram(c);
    ITERATION exits{&deltaA, &deltaCountA, &deltaB, &deltaCountB, c};
    if (!groundRules(subprogram.exitRules(), true, exits, 1)) return false;
    INTERPRET *in = &deltaB, *out = &deltaA;
    std::vector<unsigned> *countsIn = &deltaCountB, *countsOut = &deltaCountA;
    for (unsigned number = 0;; ++number) {
        out->clear();
        ITERATION iteration{in, countsIn, out, countsOut, c};
        if (!groundRules(subprogram.recursiveRules(), false, iteration, number)) return false;
        UpdateI(*in, *countsIn);
        if (!iteration.changed) break;
        std::swap(in, out);
        std::swap(countsIn, countsOut);
    }
    for (unsigned predicate : graph.component(c)) done[predicate] = 1;
    return true;
}

bool GROUNDING::groundRules(std::span<const RULE *const> rules, bool exit, ITERATION &iteration,
                            unsigned number) {
    for (const RULE *rule : rules) {
        if (hasUnstratifiedAggregates(*rule, iteration.component))
            status = REFUSED;
        else if (!isAlreadyInstantiated(*rule, iteration.component))
            InstantiateRule(*rule, exit, iteration, number);
        if (failedInstantiation(*rule)) return false;
    }
    return true;
}

// A rule whose head spans several components is grounded in the first of them only. That
// component is found once per rule: a head of n atoms may span n components.
bool GROUNDING::isAlreadyInstantiated(const RULE &rule, unsigned c) {
    const DISJUNCTION &head = *rule.getHead();
    if (head.size() == 1) return false;
    auto [entry, added] = firstComponent_.try_emplace(&rule, c);
    if (added)
        for (const ATOM &atom : head)
            entry->second = std::min(entry->second, graph.componentOf(DEPGRAPH<ATOM>::nodeOf(atom)));
    return entry->second < c;
}

void GROUNDING::InstantiateRule(const RULE &rule, bool exit, ITERATION &iteration, unsigned number) {
    const CONJUNCTION *body = rule.getBody();
    if (!body) {
        AddToGroundIDB(rule, iteration);
        return;
    }
    for (auto l = body->pos_begin(); l != body->pos_end(); ++l)
        if (l->getAtom().getType() == PREDICATE_NAMES::TYPE_UNDEF) return;
    OrderedBody ordered(*body, {size, iteration.countsIn, done, dictionary}, exit, number, settings_);
    InstantiateBody(ordered, iteration.in, [&] { AddToGroundIDB(rule, iteration); });
}

// --- body search ---

namespace {

bool ownsCell(const LITERAL &literal) { return !literal.isNegative() || literal.getAtom().isAggregate(); }

// Hands the delta role on until an ordering can have instances; false when none can.
bool rotateToGroundable(OrderedBody &body) {
    while (body.noGround()) {
        if (!body.canReorder()) return false;
        body.Reorder();
    }
    return true;
}

}  // namespace

// One pass per delta literal (a single pass for exit rules and constraints); instance is
// called with the substitution of every instance whose literals all hold.
template <class F>
void GROUNDING::InstantiateBody(OrderedBody &body, const INTERPRET *in, F &&instance) {
    if (body.unboundComparison()) {
        std::cout.flush();
        std::cerr << "Simple built-in predicate used on unbound parameters.\n"
                  << "Could not compensate due to -OGo0 - giving up.\n";
        status = REFUSED;
        return;
    }
    if (!rotateToGroundable(body)) return;
    prepareAggregates(body.body());
    for (;;) {
        searchPass(body, in, instance);
        if (status != RUNNING || !body.canReorder()) return;
        body.Reorder();
        if (!rotateToGroundable(body)) return;
    }
}

/*
 * Depth-first over the order: a positive literal gets a cell on the stack and binds its
 * free variables to the next fitting candidate; a negative literal, met with its
 * variables bound, is only tested. An aggregate literal of either sign gets a cell too: it
 * is evaluated once and may bind the variable it assigns. Past the last literal the
 * substitution is an instance. Backtracking returns to the latest literal with a cell,
 * undoes its bindings and asks its cell for the next candidate; a literal with no
 * candidate left (an aggregate at once) is popped.
 */
template <class F>
void GROUNDING::searchPass(const OrderedBody &body, const INTERPRET *in, F &instance) {
    const unsigned count = body.literalCount();
    stack_.clear();
    stack_.reserve(count);
    unsigned position = 0;
    for (;;) {
        while (position < count) {
            const LITERAL &literal = body.literalAt(position);
            const ATOM &atom = literal.getAtom();
            if (atom.isAggregate()) {
                cell &c = stack_.emplace_back(atom, substitution, I, in, RANGE_I);
                if (!MatchAggregate(literal, body.bodyIndexAt(position), c)) {
                    stack_.pop_back();
                    if (status != RUNNING) return;
                    break;
                }
            } else if (literal.isNegative()) {
                if (negativeLiteralIsFalse(atom, in)) break;
            } else {
                cell &c = stack_.emplace_back(atom, substitution, I, in, body.rangeAt(position));
                if (!Match(atom, c, substitution)) {
                    stack_.pop_back();
                    break;
                }
            }
            ++position;
        }
        if (position == count) {
            instance();
            if (status != RUNNING) return;
        }
        for (;;) {
            if (stack_.empty()) return;
            do --position;
            while (!ownsCell(body.literalAt(position)));
            const ATOM &atom = body.literalAt(position).getAtom();
            cell &c = stack_.back();
            Restore(atom, c.freeVariables, substitution);
            if (!atom.isAggregate() && Match(atom, c, substitution)) break;
            stack_.pop_back();
        }
        ++position;
    }
}

bool GROUNDING::negativeLiteralIsFalse(const ATOM &atom, const INTERPRET *in) {
    unsigned p = atom.getIndex();
    std::span<const TERM> params = groundParams(atom);
    if (atom.getType() == PREDICATE_NAMES::TYPE_EDB) return EDB.contains(p, params);
    ATOMSET::KEY key(params);
    return I.positive.contains(p, key) || (in && in->positive.contains(p, key));
}

// --- ground rules ---

/*
 * An instance whose head is already true adds nothing. Otherwise its body keeps only the
 * literals that are still open. An instance with no open literal and a single (distinct)
 * head atom makes that atom true for certain; any other instance is stored as a ground
 * rule, and its head atoms become undefined unless they already are.
 */
void GROUNDING::AddToGroundIDB(const RULE &rule, ITERATION &iteration) {
    const DISJUNCTION &head = *rule.getHead();
    if (trueHead(head, iteration)) return;
    // A magic atom only marks a call the query can make: an instance whose body may hold
    // makes it certain, so that it restricts the rules without becoming a choice.
    if (isMagic(head)) {
        deriveCertain(head.front(), iteration);
        return;
    }
    groundBody_.clear();
    if (rule.getBody()) fillGConjunction(*rule.getBody(), iteration.in);
    if (groundBody_.empty() && (head.size() == 1 || headCollapses(head)))
        deriveCertain(head.front(), iteration);
    else
        storeGroundRule(head, iteration);
}

bool GROUNDING::isMagic(const DISJUNCTION &head) {
    return head.size() == 1 && ATOM::Predicates.isMagic(head.front().getIndex());
}

bool GROUNDING::trueHead(const DISJUNCTION &head, const ITERATION &iteration) {
    const VATOMSET *sets[] = {&I.positive, &iteration.in->positive, &iteration.out->positive};
    for (const ATOM &atom : head) {
        unsigned p = atom.getIndex();
        ATOMSET::KEY key(groundParams(atom));
        for (const VATOMSET *set : sets) set->prefetch(p, key);
        if (std::ranges::any_of(sets, [&](const VATOMSET *set) { return set->contains(p, key); }))
            return true;
    }
    return false;
}

// True when every head atom has the same instance, as p(X) v p(Y) for X = Y.
bool GROUNDING::headCollapses(const DISJUNCTION &head) {
    std::span<const TERM> first = groundParams(head.front());
    for (size_t i = 1; i < head.size(); ++i) {
        const ATOM &atom = head[i];
        if (atom.getIndex() != head.front().getIndex() ||
            !std::ranges::equal(first, instantiateParams(atom, substitution, otherBuffer_)))
            return false;
    }
    return true;
}

void GROUNDING::deriveCertain(const ATOM &atom, ITERATION &iteration) {
    ATOM derived(atom.getIndex(), groundParams(atom));
    bool wasUndefined = iteration.out->undefined.erase(derived);
    iteration.out->positive.add(std::move(derived));
    if (wasUndefined) return;
    iteration.changed = true;
    ++(*iteration.countsOut)[atom.getIndex()];
}

void GROUNDING::storeGroundRule(const DISJUNCTION &head, ITERATION &iteration) {
    std::unique_ptr<GCONJUNCTION> body = groundBody();
    GDISJUNCTION groundHead;
    if (inHead_.size() < GATOM::count() + head.size()) inHead_.resize(GATOM::count() + head.size(), 0);
    for (const ATOM &atom : head) {
        GATOM g(atom.getIndex(), groundParams(atom));
        if (!inHead_[g.getIndex()]) groundHead.push_back(g);
        inHead_[g.getIndex()] = 1;
    }
    for (GATOM g : groundHead) {
        inHead_[g.getIndex()] = 0;
        const ATOM &atom = g.getTheRealOne();
        if (I.undefined.contains(atom) || iteration.in->undefined.contains(atom) ||
            iteration.out->undefined.contains(atom))
            continue;
        iteration.out->undefined.add(atom);
        noUndefined[atom.getIndex()] = 0;
        ++(*iteration.countsOut)[atom.getIndex()];
        iteration.changed = true;
    }
    GroundIDB.emplace_back(std::move(groundHead), std::move(body));
}

/*
 * The open literals of the instance, each once, into groundBody_. EDB literals and
 * built-ins held when they were matched, and a negative literal over a predicate that
 * nothing defines is true: all are dropped. A positive IDB literal is open unless its atom
 * is true. A negative one (its atom is not true, or the instance would not exist) is open
 * while its predicate is still being evaluated; after that only if its atom is undefined.
 * An aggregate literal is open unless its value is already decided.
 */
void GROUNDING::fillGConjunction(const CONJUNCTION &body, const INTERPRET *in) {
    for (unsigned i = 0; i < body.size(); ++i) {
        const LITERAL &literal = body[i];
        const ATOM &atom = literal.getAtom();
        if (atom.isAggregate()) addAggregateLiteral(literal, i);
        if (atom.getType() != PREDICATE_NAMES::TYPE_IDB) continue;
        unsigned p = atom.getIndex();
        std::span<const TERM> params = groundParams(atom);
        if (!literal.isNegative()) {
            ATOMSET::KEY key(params);
            if (I.positive.contains(p, key) || (in && in->positive.contains(p, key))) continue;
        } else if (done[p]) {
            if (noUndefined[p]) continue;
            if (!I.undefined.contains(p, params) && !(in && in->undefined.contains(p, params))) continue;
        }
        GLITERAL g(GATOM(p, params), literal.isNegative());
        if (std::find(groundBody_.begin(), groundBody_.end(), g) == groundBody_.end())
            groundBody_.push_back(g);
    }
}

// The open literals as a body; null when there are none.
std::unique_ptr<GCONJUNCTION> GROUNDING::groundBody() const {
    if (groundBody_.empty()) return nullptr;
    auto body = std::make_unique<GCONJUNCTION>();
    for (const GLITERAL &literal : groundBody_) body->add(literal);
    return body;
}

// The delta's atoms move into I as they were filled: I brings them into atom order when it
// is read, so sorting them here would sort every atom twice. The delta is left empty.
void GROUNDING::UpdateI(INTERPRET &delta, std::vector<unsigned> &counts) {
    auto counted = [&](const ATOM &atom) {
        ++size[atom.getIndex()];
        counts[atom.getIndex()] = 0;
    };
    delta.positive.drain([&](ATOM &&atom) {
        counted(atom);
        I.addPositive(std::move(atom));
    });
    delta.undefined.drain([&](ATOM &&atom) {
        counted(atom);
        I.undefined.add(std::move(atom));
    });
}

/*
 * Once every component is grounded, I.positive is final: a ground rule with a true head
 * atom or a false negative literal is dropped, true positive literals leave the bodies
 * that remain, and I.undefined becomes the head atoms of those rules.
 */
void GROUNDING::SimplifyGroundIDB() {
    I.undefined.clear();
    auto isTrue = [](GATOM a) { return I.positive.contains(a.getTheRealOne()); };
    for (size_t r = 0; r < GroundIDB.size();) {
        GRULE &rule = GroundIDB[r];
        GCONJUNCTION *body = rule.getBody();
        bool satisfied = std::ranges::any_of(*rule.getHead(), isTrue) ||
                         (body && std::any_of(body->neg_begin(), body->neg_end(),
                                              [&](const GLITERAL &l) { return isTrue(l.getAtom()); }));
        if (satisfied) {
            if (r + 1 != GroundIDB.size()) rule = std::move(GroundIDB.back());
            GroundIDB.pop_back();
            continue;
        }
        for (GATOM a : *rule.getHead()) I.undefined.add(a.getTheRealOne());
        if (body) {
            for (auto l = body->pos_begin(); l != body->pos_end();)
                l = isTrue(l->getAtom()) ? body->remove(l) : l + 1;
            if (body->empty()) rule.setBody(nullptr);
        }
        ++r;
    }
}

// --- constraints and weak constraints ---

/*
 * A constraint over atoms that one rule alone defines, all with the arguments of that
 * rule's head, is never violated in an answer set: minimality keeps more than one head
 * atom of an instance from being true. Example: with p(X) v q(X) :- r(X). the only rule
 * for p and q, the constraint :- p(X), q(X). is left out.
 */
bool GROUNDING::ignoreConstraint(const CONSTRAINT &constraint) const {
    auto isIDB = [](const LITERAL &l) { return l.getAtom().getType() == PREDICATE_NAMES::TYPE_IDB; };
    auto first = std::find_if(constraint.pos_begin(), constraint.pos_end(), isIDB);
    if (first == constraint.pos_end()) return false;
    const ATOM &p = first->getAtom();
    if (graph.componentOf(DEPGRAPH<ATOM>::nodeOf(p)) == DEPGRAPH<ATOM>::NONE) return true;
    const RULE *definition = findSingleDefinition(p.getIndex());
    if (!definition) return false;
    bool others = false;
    for (auto l = first + 1; l != constraint.pos_end(); ++l) {
        if (!isIDB(*l)) continue;
        const ATOM &q = l->getAtom();
        if (graph.componentOf(DEPGRAPH<ATOM>::nodeOf(q)) == DEPGRAPH<ATOM>::NONE) return true;
        if (!std::ranges::equal(q.getParams(), p.getParams())) return false;
        auto samePredicate = [&](const LITERAL &before) {
            return before.getAtom().getIndex() == q.getIndex();
        };
        if (std::any_of(constraint.pos_begin(), l, samePredicate)) return false;
        if (findSingleDefinition(q.getIndex()) != definition) return false;
        others = true;
    }
    if (!others) return false;
    const DISJUNCTION &head = *definition->getHead();
    return std::all_of(head.begin(), head.end(), [&](const ATOM &a) {
        return std::ranges::equal(a.getParams(), head.front().getParams());
    });
}

// The one rule of the predicate's component with the predicate in its head; null when
// there is none or more than one.
const RULE *GROUNDING::findSingleDefinition(unsigned predicate) const {
    unsigned c = graph.componentOf(predicate);
    const RULE *found = nullptr;
    for (const RULE *rule : graph.subprogram(c).rules) {
        const DISJUNCTION &head = *rule->getHead();
        if (std::none_of(head.begin(), head.end(), [&](const ATOM &a) { return a.getIndex() == predicate; }))
            continue;
        if (found) return nullptr;
        found = rule;
    }
    return found;
}

// Every literal of a constraint reads I only: all components are evaluated.
template <class F>
void GROUNDING::groundStatement(const CONJUNCTION &body, F &&instance) {
    OrderedBody ordered(body, {size, nullptr, done, dictionary}, true, 1, settings_);
    InstantiateBody(ordered, nullptr, instance);
}

void GROUNDING::AddToGroundCONSTRAINTS(const CONSTRAINT &constraint) {
    groundBody_.clear();
    fillGConjunction(constraint, nullptr);
    if (!groundBody_.empty()) {
        GroundConstraints.emplace_back(std::move(*groundBody()), constraint.generated);
        return;
    }
    status = VIOLATED;
    if (!printInstantiation) return;
    std::cout << "% The following constraint will always be violated\n"
              << "% " << constraint << '\n'
              << "% so this program does not have any answer set.\n"
              << ":- not a_Constant_Never_Occurring_In_Regular_Programs.\n";
    GroundIDB.clear();
    GroundConstraints.clear();
}

// The value of a weight or level: a constant as it is, a variable as bound.
TERM GROUNDING::boundValue(const TERM &term) const {
    return term.isVar() ? substitution[term.getIndex()] : term;
}

void GROUNDING::AddToGroundWEAKCONSTRAINTS(const WEAKCONSTRAINT &wc) {
    groundBody_.clear();
    fillGConjunction(wc, nullptr);
    auto refuse = [&](const char *message) {
        std::cout.flush();
        std::cerr << message << wc << '\n';
        status = REFUSED;
    };
    TERM weight = boundValue(wc.getWeight());
    if (!weight.isInt() || weight.getInt() < 0) return refuse("Weight must be a non-negative integer in ");
    if (wc.getWeight().isVar()) {
        long long thousandths = 1000LL * weight.getInt();
        if (thousandths > INT_MAX) return refuse("Weight is too large in ");
        weight = TERM(static_cast<int>(thousandths), 0);
    }
    TERM level = boundValue(wc.getLevel());
    if (!level.isInt() || level.getInt() <= 0) return refuse("Level must be a positive integer in ");
    if (weight.getInt() == 0) return;
    std::unique_ptr<GCONJUNCTION> body = groundBody();
    GWEAKCONSTRAINT ground(body ? std::move(*body) : GCONJUNCTION(), weight, level, wc.generated);
    (ground.empty() ? ViolatedWConstraints : GroundWConstraints).push_back(std::move(ground));
    MaxWeakConstraintLevel = std::max(MaxWeakConstraintLevel, static_cast<unsigned>(level.getInt()));
}

// --- failure and clean-up ---

namespace {

// A statement as the error report shows it: a weak constraint in the form of a constraint.
void printStatement(std::ostream &out, const RULE &rule) { out << rule; }
void printStatement(std::ostream &out, const CONSTRAINT &constraint) { out << constraint; }
void printStatement(std::ostream &out, const WEAKCONSTRAINT &wc) {
    out << ":- " << static_cast<const CONJUNCTION &>(wc) << '.';
}

}  // namespace

template <class ITEM>
bool GROUNDING::failedInstantiation(const ITEM &item) {
    if (status == FAILED) {
        std::cout.flush();
        std::cerr << "Error occurs in \n";
        printStatement(std::cerr, item);
        std::cerr << '\n';
    }
    if (status == RUNNING) return false;
    cleanMemory();
    return true;
}

void GROUNDING::cleanMemory() {
    noUndefined.clear();
    done.clear();
    size.clear();
    deltaCountA.clear();
    deltaCountB.clear();
    deltaA.clear();
    deltaB.clear();
    std::vector<cell>().swap(stack_);
    aggregates_.clear();
    firstComponent_.clear();
    dictionary = DBDICTIONARY();
}
