#include "grounding/ordered_body.hpp"

#include <algorithm>
#include <bit>
#include <cassert>
#include <climits>
#include <cmath>

#include "program/aggregate.hpp"
#include "program/containers.hpp"
#include "program/failure.hpp"

namespace {

bool isComparison(const ATOM &atom) { return atom.isBuiltin() && atom.getIndex() < BUILTIN_INT; }
bool isArithmetic(const ATOM &atom) { return atom.isBuiltin() && atom.getIndex() >= BUILTIN_INT; }

uint64_t bitOf(const TERM &variable) {
    assert(variable.getIndex() < kMaxVariables);
    return uint64_t{1} << variable.getIndex();
}

// The variables of an atom; of an aggregate those of its guards and of its set.
uint64_t variablesOf(const ATOM &atom) {
    uint64_t variables = 0;
    forEachTerm(atom, [&](const TERM &t) {
        if (t.isVar()) variables |= bitOf(t);
    });
    return variables;
}

// The variable that an assignment aggregate binds; none (0) for any other literal.
uint64_t assignedBy(const LITERAL &literal) {
    const ATOM &atom = literal.getAtom();
    if (literal.isNegative() || !atom.isAggregate() || !atom.getAggregate().assignment) return 0;
    return bitOf(atom.getAggregate().lowerGuard);
}

// The variables that matching the literal leaves bound. Comparisons bind nothing, an
// aggregate only the variable it assigns.
uint64_t bindingsOf(const LITERAL &literal) {
    const ATOM &atom = literal.getAtom();
    if (atom.isAggregate()) return assignedBy(literal);
    if (literal.isNegative() || isComparison(atom)) return 0;
    return variablesOf(atom);
}

// A comparison can be evaluated once all its variables are bound; an arithmetic built-in
// computes one unbound variable, and enumerates the others only as a last resort.
bool isReadyBuiltin(const ATOM &builtin, uint64_t bound) {
    int unbound = std::popcount(variablesOf(builtin) & ~bound);
    return isComparison(builtin) ? unbound == 0 : unbound <= 1;
}

bool isRecursive(const LITERAL &literal, const std::vector<uint8_t> &complete) {
    const ATOM &atom = literal.getAtom();
    return !literal.isNegative() && atom.getType() == PREDICATE_NAMES::TYPE_IDB && !complete[atom.getIndex()];
}

}  // namespace

// --- selectivity ---

double DBDICTIONARY::getSelectivity(const ATOM &atom, bool complete, unsigned column, double base) {
    if (!atom.getParam(column).isVar()) return 1.0;
    unsigned p = atom.getIndex();
    if (p >= computed_.size()) {
        computed_.resize(ATOM::Predicates.size(), 0);
        selectivity_.resize(ATOM::Predicates.size());
    }
    if (!computed_[p]) computeSelectivity(atom, complete, base);
    return selectivity_[p][column];
}

void DBDICTIONARY::computeSelectivity(const ATOM &atom, bool complete, double base) {
    unsigned p = atom.getIndex(), arity = atom.getArity();
    std::vector<double> &values = selectivity_[p];
    values.assign(arity, 0.0);
    bool edb = atom.getType() == PREDICATE_NAMES::TYPE_EDB;
    if (!edb && !complete) {
        values.assign(arity, std::pow(base, 1.0 / arity));
        return;
    }
    const ATOMSET *sets[] = {&EDB.ofPredicate(p), edb ? nullptr : &I.undefined.ofPredicate(p),
                             edb ? nullptr : &I.positive.ofPredicate(p)};
    // Distinct values per position: a byte per constant, set on first sight.
    seen_.assign(TERM::Constants.count(), 0);
    for (unsigned column = 0; column < arity; ++column) {
        unsigned distinct = 0;
        for (const ATOMSET *set : sets) {
            if (!set) continue;
            set->forEachUnordered([&](const ATOM &a) {
                const TERM &t = a.getParam(column);
                if (t.getIndex() < seen_.size() && !seen_[t.getIndex()]) {
                    seen_[t.getIndex()] = 1;
                    ++distinct;
                }
            });
        }
        values[column] = distinct;
        for (const ATOMSET *set : sets)
            if (set) set->forEachUnordered([&](const ATOM &a) { seen_[a.getParam(column).getIndex()] = 0; });
    }
    std::vector<uint8_t>().swap(seen_);
    computed_[p] = 1;
}

// --- construction ---

OrderedBody::OrderedBody(const CONJUNCTION &body, const PREDICATE_COUNTS &counts, bool exitRule,
                         unsigned iteration, const GroundingSettings &settings)
    : body_(body), counts_(counts), range_(body.size(), RANGE_I), settings_(settings) {
    for (unsigned i = 0; i < body.size(); ++i) {
        const ATOM &atom = body[i].getAtom();
        hasBuiltin_ = hasBuiltin_ || atom.isBuiltin() || atom.isAggregate();
        if (isArithmetic(atom) && MaxInteger == -1) InternalError("#maxint undefined");
        if (exitRule || !isRecursive(body[i], counts.complete)) continue;
        lastRecursive_ = static_cast<int>(i);
        if (deltaLiteral_ == NONE && settings.semiNaive) {
            deltaLiteral_ = static_cast<int>(i);
            range_[i] = iteration == 0 ? RANGE_I_AND_DELTA : RANGE_DELTA;
        } else {
            range_[i] = RANGE_I_AND_DELTA;
        }
    }
    if (hasBuiltin_) findAggregateInputs();
    if (settings_.reorder > 0) countOccurrences();
    placeLiterals();
    if (!finished_) orderLiterals();
}

unsigned OrderedBody::getSize(unsigned i) const {
    const ATOM &atom = body_[i].getAtom();
    if (atom.isAggregate()) return UINT_MAX;
    switch (atom.getType()) {
        case PREDICATE_NAMES::TYPE_EDB:
            return counts_.sizes[atom.getIndex()];
        case PREDICATE_NAMES::TYPE_BUILTIN:
            return getSizeBuiltin(atom, 0);
        case PREDICATE_NAMES::TYPE_AGGREGATE:
        case PREDICATE_NAMES::TYPE_XTERM_BUILTIN:
            return UINT_MAX;
        default:
            break;
    }
    unsigned p = atom.getIndex();
    unsigned old = range_[i] == RANGE_DELTA ? 0 : counts_.sizes[p];
    unsigned fresh = range_[i] == RANGE_I || !counts_.deltaCounts ? 0 : (*counts_.deltaCounts)[p];
    return old + fresh;
}

namespace {

// (s + 1)(s + 2) / 2: the pairs that add up to at most s; unknown beyond 65535.
unsigned sumPairs(long long s) { return s < 65535 ? static_cast<unsigned>((s + 1) * (s + 2) / 2) : UINT_MAX; }
// The pairs whose product is at most s, about 2s + 1 + ln(s + 1) s; unknown beyond 65535.
unsigned productPairs(long long s) {
    if (s >= 65535) return UINT_MAX;
    return static_cast<unsigned>(2 * s + 1 + static_cast<long long>(std::ceil(std::log(s + 1.0))) * s);
}

}  // namespace

/*
 * The number of tuples a built-in can produce with the variables of bound bound. Only
 * level 2 tells built-ins apart; below it they are matched where their variables are bound
 * anyway. For + and * with one bound argument: a bound summand or factor leaves about
 * M + 1 solutions (a constant c: M - c + 1 summands, M / c + 1 factors); a bound result s
 * leaves the pairs that reach s (a variable result: s = M). A constant factor 0 (every
 * product is 0) and a symbol count as a bound variable.
 */
unsigned OrderedBody::getSizeBuiltin(const ATOM &builtin, uint64_t bound) const {
    if (settings_.reorder < 2) return UINT_MAX;
    long long M = std::max(MaxInteger, 0);
    unsigned nb = 0;
    for (const TERM &t : builtin.getParams())
        if (!t.isVar() || (bound & bitOf(t))) ++nb;
    unsigned code = builtin.getIndex();
    if (code < BUILTIN_INT) return 1;
    if (code == BUILTIN_INT) return nb > 0 ? 1 : static_cast<unsigned>(M + 1);
    if (code == BUILTIN_SUCC) return nb > 0 ? 1 : static_cast<unsigned>(M);
    if (nb >= 2) return 1;
    bool plus = code == BUILTIN_PLUS;
    if (nb == 0) return plus ? sumPairs(M) : productPairs(M);
    auto params = builtin.getParams();
    unsigned k = 0;
    while (params[k].isVar() && !(bound & bitOf(params[k]))) ++k;
    const TERM &t = params[k];
    long long c = t.isInt() ? t.getInt() : M;
    if (k == 2) return plus ? sumPairs(c) : productPairs(c);
    if (!t.isInt() || (!plus && c == 0)) return static_cast<unsigned>(M + 1);
    return static_cast<unsigned>(plus ? std::max(M - c + 1, 1LL) : M / c + 1);
}

void OrderedBody::countOccurrences() {
    occurrences_.assign(kMaxVariables, 0);
    for (const LITERAL &literal : body_) {
        const ATOM &atom = literal.getAtom();
        forEachTerm(atom, [&](const TERM &t) {
            if (t.isVar() && t.getIndex() < kMaxVariables) ++occurrences_[t.getIndex()];
        });
    }
}

bool OrderedBody::isIsolated(unsigned i) const {
    const ATOM &atom = body_[i].getAtom();
    if (atom.isAggregate() || atom.getArity() == 0) return false;
    for (const TERM &t : atom.getParams())
        if (!t.isVar() || occurrences_[t.getIndex()] >= 2) return false;
    return true;
}

// Positive literals, then the negative ones, then the isolated literals. A positive
// literal without candidates means no instance, unless it is a delta literal that can hand
// its role on.
void OrderedBody::placeLiterals() {
    order_.clear();
    order_.reserve(body_.size());
    isolatedCount_ = 0;
    std::vector<unsigned> sizes, isolated;
    for (unsigned i = 0; i < body_.size(); ++i) {
        if (body_[i].isNegative()) continue;
        unsigned size = getSize(i);
        if (size == 0) {
            noGround_ = true;
            if (range_[i] != RANGE_DELTA || deltaLiteral_ == lastRecursive_) {
                finished_ = true;
                return;
            }
        }
        if (settings_.reorder > 0 && isIsolated(i)) {
            isolated.push_back(i);
            continue;
        }
        // Past every literal placed so far with strictly more candidates.
        size_t at = order_.size();
        if (settings_.reorder > 0)
            while (at > 0 && sizes[at - 1] > size) --at;
        order_.insert(order_.begin() + static_cast<std::ptrdiff_t>(at), i);
        sizes.insert(sizes.begin() + static_cast<std::ptrdiff_t>(at), size);
    }
    for (unsigned i = 0; i < body_.size(); ++i)
        if (body_[i].isNegative()) order_.push_back(i);
    // The first isolated literal last.
    order_.insert(order_.end(), isolated.rbegin(), isolated.rend());
    isolatedCount_ = static_cast<unsigned>(isolated.size());
}

void OrderedBody::orderLiterals() {
    if (settings_.reorder == 0 && hasBuiltin_) reorderBuiltins(false);
    if (noGround_ || unboundComparison_) return;
    if (settings_.reorder == 2) AdvancedReordering();
    if (hasBuiltin_) reorderBuiltins(true);
}

// --- advanced reordering ---

unsigned OrderedBody::getNumberBound(unsigned i, uint64_t bound) const {
    const ATOM &atom = body_[i].getAtom();
    if (atom.isAggregate()) return 0;
    unsigned count = 0;
    for (const TERM &t : atom.getParams())
        if (!t.isVar() || (bound & bitOf(t))) ++count;
    return count;
}

double OrderedBody::selectivity(unsigned i, unsigned column) {
    const ATOM &atom = body_[i].getAtom();
    if (atom.isBuiltin()) return std::max(MaxInteger, 0);
    return counts_.dictionary.getSelectivity(atom, counts_.complete[atom.getIndex()], column, getSize(i));
}

/*
 * The estimated cost of matching the literal at body index i next (smaller is better).
 * A literal that cannot be matched yet (a built-in, negative literal or aggregate with
 * unbound inputs) is never preferred to one that can. Fully bound literals are mere tests
 * (-2, -1); built-ins that compute a value cost 0. An ordinary literal costs its size,
 * divided down for each variable it shares (by the fraction of its domain still open) and
 * for each bound variable (by how selective its position is).
 */
double OrderedBody::weight(unsigned i, uint64_t bound, const std::vector<double> &current, unsigned &size,
                           unsigned &numberBound) {
    const LITERAL &literal = body_[i];
    const ATOM &atom = literal.getAtom();
    numberBound = getNumberBound(i, bound);
    size = atom.isBuiltin() ? getSizeBuiltin(atom, bound) : getSize(i);
    bool ready =
        literal.isNegative() && !atom.isAggregate() ? (variablesOf(atom) & ~bound) == 0 : isReady(i, bound);
    if (!ready) return 1e30;
    if (atom.isAggregate()) return 999999999;
    if (numberBound == atom.getArity()) return literal.isNegative() ? -1 : -2;
    if (atom.isBuiltin())
        return numberBound == 2 || (numberBound == 1 && atom.getIndex() == BUILTIN_SUCC) ? 0 : 999999998;
    if (literal.isNegative()) return 999999999;
    double w = size;
    auto params = atom.getParams();
    for (unsigned column = 0; column < params.size(); ++column) {
        const TERM &v = params[column];
        if (!v.isVar()) continue;
        double domain = std::max(domain_[v.getIndex()], 1.0);
        if (occurrences_[v.getIndex()] > 1) w = w * current[v.getIndex()] / (domain * domain);
        if (bound & bitOf(v)) w = selectivity(i, column) * w / (domain * domain);
    }
    return w;
}

// Comparisons to the end of the region, in their order: they bind nothing.
void OrderedBody::moveSimpleBuiltins(unsigned regionEnd) {
    std::stable_partition(order_.begin(), order_.begin() + regionEnd,
                          [&](unsigned i) { return !isComparison(body_[i].getAtom()); });
}

/*
 * Over the region (the order without the isolated literals at its end), position by
 * position: the literal of least weight among the rest takes the position, its variables
 * become bound, and the open part of each variable's domain shrinks by the selectivity of
 * the position that bound it. Ties go to the smaller size. Example: with big(X,Y) of 10000
 * atoms over 1000 values and small(X) of 5, small(X) comes first (weight 5 / 1000 against
 * 10000 / 1000000 * 1000), then big(X,Y) with X bound.
 */
void OrderedBody::AdvancedReordering() {
    unsigned regionEnd = literalCount() - isolatedCount_;
    if (regionEnd < 2) return;
    moveSimpleBuiltins(regionEnd);
    domain_.assign(kMaxVariables, 0.0);
    for (unsigned k = 0; k < regionEnd; ++k) {
        unsigned i = order_[k];
        const ATOM &atom = body_[i].getAtom();
        if (body_[i].isNegative() || atom.isAggregate()) continue;
        auto params = atom.getParams();
        for (unsigned column = 0; column < params.size(); ++column)
            if (params[column].isVar())
                domain_[params[column].getIndex()] =
                    std::max(domain_[params[column].getIndex()], selectivity(i, column));
    }
    std::vector<double> current = domain_;
    uint64_t bound = 0;
    for (unsigned k = 0; k < regionEnd; ++k) {
        unsigned best = k, bestSize, bestBound;
        double bestWeight = weight(order_[k], bound, current, bestSize, bestBound);
        unsigned arityAtK = body_[order_[k]].getAtom().getArity();
        for (unsigned j = k + 1; j < regionEnd; ++j) {
            if (isComparison(body_[order_[j]].getAtom())) continue;
            unsigned size, numberBound;
            double w = weight(order_[j], bound, current, size, numberBound);
            unsigned arity = body_[order_[j]].getAtom().getArity();
            if (w > bestWeight || (w == bestWeight && bestSize < size) ||
                (w == bestWeight && bestSize == size && arity - numberBound < arityAtK - bestBound))
                continue;
            best = j, bestWeight = w, bestSize = size, bestBound = numberBound;
        }
        std::swap(order_[k], order_[best]);
        const LITERAL &chosen = body_[order_[k]];
        const ATOM &atom = chosen.getAtom();
        if (!chosen.isNegative() && !atom.isAggregate()) {
            auto params = atom.getParams();
            for (unsigned column = 0; column < params.size(); ++column) {
                const TERM &v = params[column];
                if (!v.isVar() || (bound & bitOf(v))) continue;
                double domain = std::max(domain_[v.getIndex()], 1.0);
                current[v.getIndex()] = selectivity(order_[k], column) * current[v.getIndex()] / domain;
            }
        }
        bound |= bindingsOf(chosen);
    }
}

// --- delta rotation ---

// The old delta literal reads the old atoms only, the next recursive literal the delta;
// the sizes changed, so the order is chosen again.
void OrderedBody::Reorder() {
    assert(canReorder());
    unsigned old = static_cast<unsigned>(deltaLiteral_);
    range_[old] = RANGE_I;
    unsigned next = old + 1;
    while (range_[next] == RANGE_I) ++next;
    deltaLiteral_ = static_cast<int>(next);
    range_[next] = RANGE_DELTA;
    noGround_ = false;
    placeLiterals();
    if (!finished_) orderLiterals();
}

/*
 * A positive aggregate reads the variables it shares with the rest of the body (the
 * global variables of its set, and its guards) and must be matched after literals that
 * bind them; the variable of an assignment is its own output. Example: in
 * X = #count{Y : p(Y,Z)}, q(Z), r(X) the aggregate needs Z and moves behind q(Z).
 */
void OrderedBody::findAggregateInputs() {
    inputs_.assign(body_.size(), 0);
    std::vector<uint64_t> variables(body_.size());
    for (unsigned i = 0; i < body_.size(); ++i) variables[i] = variablesOf(body_[i].getAtom());
    for (unsigned i = 0; i < body_.size(); ++i) {
        if (!body_[i].getAtom().isAggregate() || body_[i].isNegative()) continue;
        uint64_t others = 0;
        for (unsigned j = 0; j < body_.size(); ++j)
            if (j != i) others |= variables[j];
        inputs_[i] = variables[i] & others & ~assignedBy(body_[i]);
    }
}

bool OrderedBody::isReady(unsigned bodyIndex, uint64_t bound) const {
    const ATOM &atom = body_[bodyIndex].getAtom();
    if (atom.isAggregate()) return body_[bodyIndex].isNegative() || (inputs_[bodyIndex] & ~bound) == 0;
    return !atom.isBuiltin() || isReadyBuiltin(atom, bound);
}

/*
 * Walks the order keeping the variables bound so far. A built-in that is not ready is
 * moved right once: the literals after it shift left one at a time until they have bound
 * enough of its variables (an arithmetic built-in stops in front of another built-in that
 * uses one of its unbound variables), and the walk goes on with the literal that took its
 * place. Example: X < Y, p(X), q(Y) becomes p(X), q(Y), X < Y.
 */
void OrderedBody::reorderBuiltins(bool allowMove) {
    std::vector<uint8_t> moved(body_.size(), 0);
    uint64_t bound = 0;
    for (unsigned k = 0; k < order_.size();) {
        const ATOM &atom = literalAt(k).getAtom();
        if (!isReady(order_[k], bound)) {
            if (!allowMove && isComparison(atom)) {
                unboundComparison_ = true;
                return;
            }
            if (allowMove && !moved[order_[k]]) {
                moved[order_[k]] = 1;
                if (moveBuiltinRight(k, bound)) continue;
            }
        }
        bound |= bindingsOf(literalAt(k));
        ++k;
    }
}

// True when the built-in at position left its place.
bool OrderedBody::moveBuiltinRight(unsigned position, uint64_t bound) {
    unsigned builtin = order_[position];
    const ATOM &atom = body_[builtin].getAtom();
    unsigned j = position;
    while (j + 1 < order_.size() && !isReady(builtin, bound)) {
        const LITERAL &next = literalAt(j + 1);
        if (isArithmetic(atom) && next.getAtom().isBuiltin() &&
            (variablesOf(next.getAtom()) & variablesOf(atom) & ~bound))
            break;
        order_[j] = order_[j + 1];
        bound |= bindingsOf(next);
        ++j;
    }
    order_[j] = builtin;
    return j != position;
}
