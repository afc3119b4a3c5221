#include "grounding/ordered_body.hpp"

#include <bit>
#include <cassert>
#include <climits>

#include "program/aggregate.hpp"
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

OrderedBody::OrderedBody(const CONJUNCTION &body, const PREDICATE_COUNTS &counts, bool exitRule,
                         unsigned iteration, const GroundingSettings &settings)
    : body_(body), counts_(counts), range_(body.size(), RANGE_I) {
    bool hasBuiltin = false;
    for (unsigned i = 0; i < body.size(); ++i) {
        const ATOM &atom = body[i].getAtom();
        hasBuiltin = hasBuiltin || atom.isBuiltin() || atom.isAggregate();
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
    if (hasBuiltin) findAggregateInputs();
    placeLiterals();
    // Body order is kept at every level; only the built-ins and aggregates move. Levels 1
    // and 2 differ once the selectivity-based reordering of level 2 exists.
    if (finished_ || !hasBuiltin) return;
    if (settings.reorder == 0) reorderBuiltins(false);
    if (!noGround_ && !unboundComparison_) reorderBuiltins(true);
}

unsigned OrderedBody::getSize(unsigned i) const {
    const ATOM &atom = body_[i].getAtom();
    switch (atom.getType()) {
        case PREDICATE_NAMES::TYPE_EDB:
            return counts_.sizes[atom.getIndex()];
        case PREDICATE_NAMES::TYPE_BUILTIN:
        case PREDICATE_NAMES::TYPE_AGGREGATE:
            return UINT_MAX;
        default:
            break;
    }
    unsigned p = atom.getIndex();
    unsigned old = range_[i] == RANGE_DELTA ? 0 : counts_.sizes[p];
    unsigned fresh = range_[i] == RANGE_I || !counts_.deltaCounts ? 0 : (*counts_.deltaCounts)[p];
    return old + fresh;
}

// Positive literals in body order, then the negative ones. A positive literal without
// candidates means no instance, unless it is a delta literal that can hand its role on.
void OrderedBody::placeLiterals() {
    order_.reserve(body_.size());
    for (unsigned i = 0; i < body_.size(); ++i) {
        if (body_[i].isNegative()) continue;
        if (getSize(i) == 0) {
            noGround_ = true;
            if (range_[i] != RANGE_DELTA || deltaLiteral_ == lastRecursive_) {
                finished_ = true;
                return;
            }
        }
        order_.push_back(i);
    }
    for (unsigned i = 0; i < body_.size(); ++i)
        if (body_[i].isNegative()) order_.push_back(i);
}

// The order does not depend on which literal reads the delta, so only ranges change.
void OrderedBody::Reorder() {
    assert(canReorder());
    unsigned old = static_cast<unsigned>(deltaLiteral_);
    range_[old] = RANGE_I;
    if (getSize(old) == 0) {
        noGround_ = finished_ = true;
        return;
    }
    unsigned next = old + 1;
    while (range_[next] == RANGE_I) ++next;
    deltaLiteral_ = static_cast<int>(next);
    range_[next] = RANGE_DELTA;
    noGround_ = getSize(next) == 0;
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
