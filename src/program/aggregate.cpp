/*
 * Keeps the running bounds of aggregate values, prints and compares aggregates, and stores equal
 * ground sets and functions once. A function gets its bounds from initBounds, widens them as
 * elements become possible, closes them with finishBounds, and then narrows them as elements turn
 * true or false. shareGroundAggregate enters the ground set first and the function second, because
 * a function is hashed and compared by its set index. The resulting ground atom holds only the
 * function's index. Both static tables are indexed by position, with a hash multimap beside each
 * that leads from contents to index.
 */
#include "program/aggregate.hpp"

#include <algorithm>
#include <cassert>
#include <climits>

// --- ground sets ---

bool GROUND_SET_ELEMENT::operator<(const GROUND_SET_ELEMENT &other) const {
    if (terms != other.terms) return terms < other.terms;
    return atom.getIndex() < other.atom.getIndex();
}

// --- aggregate functions ---

const char *const AGGREGATEFUNCTION::keyword[KIND_COUNT] = {"#any", "#avg", "#count", "#max",
                                                            "#min", "#sum", "#times"};

std::unique_ptr<AGGREGATEFUNCTION> AGGREGATEFUNCTION::create(KIND kind, std::vector<TERM> terms,
                                                             CONJUNCTION conjunction) {
    std::unique_ptr<AGGREGATEFUNCTION> function;
    switch (kind) {
        case COUNT:
            function = std::make_unique<COUNTFUNCTION>(kind, std::move(terms), std::move(conjunction));
            break;
        // The class is shared, but kind stays AVG, so the function prints as #avg and never equals
        // a #sum over the same set.
        case AVG:
        case SUM:
            function = std::make_unique<SUMFUNCTION>(kind, std::move(terms), std::move(conjunction));
            break;
        case MAX:
            function = std::make_unique<MAXFUNCTION>(kind, std::move(terms), std::move(conjunction));
            break;
        case MIN:
            function = std::make_unique<MINFUNCTION>(kind, std::move(terms), std::move(conjunction));
            break;
        case TIMES:
            function = std::make_unique<TIMESFUNCTION>(kind, std::move(terms), std::move(conjunction));
            break;
        default:
            function = std::unique_ptr<AGGREGATEFUNCTION>(
                new AGGREGATEFUNCTION(kind, std::move(terms), std::move(conjunction)));
    }
    // Called on the finished object, since a virtual call from the base constructor would not
    // reach the subclass's override. For #any the call does nothing and the bounds keep their
    // default member values.
    function->initBounds();
    return function;
}

// A set already entered in the set table is shared; any other is copied.
AGGREGATEFUNCTION::AGGREGATEFUNCTION(const AGGREGATEFUNCTION &other)
    : AGGREGATE_BOUNDS(other),
      terms(other.terms),
      conjunction(other.conjunction),
      setIndex(other.setIndex),
      groundSet(other.groundSet && other.setIndex == NO_SET ? std::make_shared<GROUND_SET>(*other.groundSet)
                                                            : other.groundSet),
      kind(other.kind) {}

std::unique_ptr<AGGREGATEFUNCTION> AGGREGATEFUNCTION::newAggregateFunction() const {
    // The copy constructor is protected, so std::make_unique could not call it here.
    return std::unique_ptr<AGGREGATEFUNCTION>(new AGGREGATEFUNCTION(*this));
}

// The terms must have passed hasValue: except for #count the first one has to exist and be an
// integer. The 0 returned for #count is harmless, because COUNTFUNCTION ignores the value.
int AGGREGATEFUNCTION::valueOf(const std::vector<TERM> &elementTerms) const {
    if (kind == COUNT) return 0;
    assert(elementTerms.front().isInt());
    return elementTerms.front().getInt();
}

// --- bounds of #max and #min ---

void MAXFUNCTION::initBounds(AGGREGATE_BOUNDS &b) const {
    b.lowerBound = b.upperBound = b.undefinedExtreme = b.trueExtreme = INT_MIN;
}

namespace {

// The greatest value is at least the greatest true one and at most the greatest possible one.
void recomputeMax(AGGREGATE_BOUNDS &b) {
    // With 3 and 7 possible and 3 true, the bounds are 3 and 7.
    b.lowerBound = b.trueExtreme;
    b.upperBound = std::max(b.undefinedExtreme, b.trueExtreme);
}

// Without a true element the set may end up empty, and then the aggregate has no value:
// the bounds then leave it open (lower -2147483648, upper 2147483647), or, when nothing is
// possible either, make it false (both -2147483648). undefinedExtreme is -2147483648 before
// any element was possible, 2147483647 once propagation found none left.
void recomputeMin(AGGREGATE_BOUNDS &b) {
    // Both markers have to be excluded, or they would be taken for element values in the minimum
    // below.
    bool someUndefined = b.undefinedExtreme != INT_MIN && b.undefinedExtreme != INT_MAX;
    if (b.trueExtreme == INT_MAX) {
        b.lowerBound = INT_MIN;
        b.upperBound = someUndefined ? INT_MAX : INT_MIN;
        return;
    }
    // With 3 and 5 possible and 5 true, the upper bound is 5 and the lower one 3, as 3 may still
    // become true. Once nothing is undefined, both are 5.
    b.upperBound = b.trueExtreme;
    b.lowerBound = someUndefined ? std::min(b.trueExtreme, b.undefinedExtreme) : b.trueExtreme;
}

}  // namespace

void MAXFUNCTION::updateBounds(AGGREGATE_BOUNDS &b, int v) const {
    b.undefinedExtreme = std::max<long long>(b.undefinedExtreme, v);
    recomputeMax(b);
}

// undefinedExtreme is left as it stands, even when an element turns false, so the upper bound
// follows whatever value the caller has in it at the time of the call.
void MAXFUNCTION::updateBounds(AGGREGATE_BOUNDS &b, int v, bool isTrue) const {
    if (isTrue) b.trueExtreme = std::max<long long>(b.trueExtreme, v);
    recomputeMax(b);
}

void MINFUNCTION::initBounds(AGGREGATE_BOUNDS &b) const {
    b.lowerBound = b.upperBound = b.undefinedExtreme = INT_MIN;
    // The largest int means that no element is true yet; recomputeMin tests for exactly this
    // value.
    b.trueExtreme = INT_MAX;
}

void MINFUNCTION::updateBounds(AGGREGATE_BOUNDS &b, int v) const {
    // The first possible value has to replace the -2147483648 marker explicitly, since no int is
    // smaller than it.
    if (b.undefinedExtreme == INT_MIN || v < b.undefinedExtreme) b.undefinedExtreme = v;
    recomputeMin(b);
}

void MINFUNCTION::updateBounds(AGGREGATE_BOUNDS &b, int v, bool isTrue) const {
    if (isTrue) b.trueExtreme = std::min<long long>(b.trueExtreme, v);
    recomputeMin(b);
}

// --- bounds of #times ---

long long saturatedProduct(long long a, long long b) {
    long long product;
    if (!__builtin_mul_overflow(a, b, &product)) return product;
    // An overflow implies that neither factor is 0, so comparing the signs is enough to choose the
    // limit.
    return (a < 0) == (b < 0) ? LLONG_MAX : LLONG_MIN;
}

void TIMESFUNCTION::initBounds(AGGREGATE_BOUNDS &b) const {
    b.trueProduct = 1;
    b.upperBound = 1;
    // A lower bound of 0 also marks that an element of value 0 has not been ruled out. While it
    // stands, the factors of true elements are gathered in trueProduct.
    b.lowerBound = 0;
}

void TIMESFUNCTION::updateBounds(AGGREGATE_BOUNDS &b, int v) const {
    // A possible 0 is left out because it may still turn out false; multiplying it in would fix
    // the upper bound at 0 for good.
    if (v > 0) b.upperBound = saturatedProduct(b.upperBound, v);
}

void TIMESFUNCTION::updateBounds(AGGREGATE_BOUNDS &b, int v, bool isTrue) const {
    // A true 0 has already fixed the product, so no further element can change it.
    if (b.lowerBound == 0 && b.upperBound == 0 && b.trueProduct == 0) return;
    if (isTrue) {
        // With 0, 2 and 3 possible, the bounds start at 0 and 6. If 2 becomes true, trueProduct is
        // 2; if 0 then becomes false, the lower bound jumps to 2; if 3 becomes true, it is
        // multiplied directly and reaches 6.
        if (b.lowerBound != 0)
            b.lowerBound = saturatedProduct(b.lowerBound, v);
        else
            b.trueProduct = saturatedProduct(b.trueProduct, v);
        if (b.trueProduct == 0) b.upperBound = 0;
    } else if (v != 0) {
        // Takes out the factor that the element contributed while it was possible: an upper bound
        // of 6 from 2 and 3 falls to 2 when 3 turns false. A value of 0 must not get here, as it
        // would divide by zero.
        b.upperBound /= v;
    } else {
        b.lowerBound = b.trueProduct;
    }
}

void TIMESFUNCTION::finishBounds(AGGREGATE_BOUNDS &b) const {
    bool zeroFirst = groundSet && !groundSet->empty() && valueOf(groundSet->begin()->terms) == 0;
    // Without a 0 at the front of the ordered set, the lower bound leaves its initial 0 for the
    // product of the elements already true, which is 1 when there are none.
    if (!zeroFirst) b.lowerBound = b.trueProduct;
    if (b.trueProduct == 0) b.upperBound = 0;
}

// --- the shared ground sets ---

std::vector<std::shared_ptr<GROUND_SET>> AGGREGATEFUNCTION::i2hAggregateSetTable;
std::unordered_multimap<size_t, unsigned> AGGREGATEFUNCTION::h2iAggregateSetTable;

namespace {

// The result depends on the order of the calls, so equal objects must be fed in the same order.
size_t mix(size_t h, size_t v) { return (h ^ v) * 0x100000001B3ull; }

size_t hashTerms(size_t h, const std::vector<TERM> &terms) {
    for (const TERM &t : terms) h = mix(mix(h, t.getType()), t.getIndex());
    return h;
}

// The set iterates in sorted order, so equal sets hash alike however their elements were inserted.
size_t hashSet(const GROUND_SET &set) {
    size_t h = 0xCBF29CE484222325ull;
    for (const GROUND_SET_ELEMENT &element : set)
        h = mix(hashTerms(h, element.terms), element.atom.getIndex());
    return h;
}

// Looks an equal entry up among the indices filed under hash, entering a new one when none
// is there; returns the index.
template <class SAME, class ENTER>
unsigned findOrEnter(std::unordered_multimap<size_t, unsigned> &h2i, size_t hash, SAME same, ENTER enter) {
    auto [first, last] = h2i.equal_range(hash);
    // Unequal entries may share a hash, so only same decides whether an entry is reused.
    for (auto it = first; it != last; ++it)
        if (same(it->second)) return it->second;
    unsigned index = enter();
    h2i.emplace(hash, index);
    return index;
}

}  // namespace

// A new set is copied into the table, so the caller's own set is neither moved nor tied to it.
unsigned AGGREGATEFUNCTION::shareGroundSet(const GROUND_SET &set) {
    return findOrEnter(
        h2iAggregateSetTable, hashSet(set), [&](unsigned i) { return *i2hAggregateSetTable[i] == set; },
        [&] {
            i2hAggregateSetTable.push_back(std::make_shared<GROUND_SET>(set));
            return static_cast<unsigned>(i2hAggregateSetTable.size() - 1);
        });
}

// --- aggregate atoms ---

AGGREGATEATOM::AGGREGATEATOM(GUARD lower, GUARD upper, std::unique_ptr<AGGREGATEFUNCTION> aggregateFunction)
    : function(std::move(aggregateFunction)),
      lowerGuard(lower.term),
      lowerInclusive(lower.inclusive),
      upperGuard(upper.term),
      upperInclusive(upper.inclusive) {
    updateAssignment();
}

// An atom's own function is copied in depth, while a ground atom has none and copies only the
// index of the shared one.
AGGREGATEATOM::AGGREGATEATOM(const AGGREGATEATOM &other)
    : function(other.function ? other.function->newAggregateFunction() : nullptr),
      functionIndex(other.functionIndex),
      lowerGuard(other.lowerGuard),
      lowerInclusive(other.lowerInclusive),
      upperGuard(other.upperGuard),
      upperInclusive(other.upperInclusive),
      assignment(other.assignment) {}

void AGGREGATEATOM::updateAssignment() {
    // The result is stored, so it has to be recomputed whenever a guard changes. X <= #count{...}
    // <= X is an assignment, 1 <= #count{...} <= X is not.
    assignment = lowerGuard.isVar() && upperGuard == lowerGuard && lowerInclusive == upperInclusive;
}

namespace {

bool sameGroundSets(const std::shared_ptr<GROUND_SET> &a, const std::shared_ptr<GROUND_SET> &b) {
    // A missing set and an empty one count as equal.
    if (!a || !b) return (!a || a->empty()) && (!b || b->empty());
    return *a == *b;
}

bool sameFunctions(const AGGREGATEFUNCTION &a, const AGGREGATEFUNCTION &b) {
    return a.kind == b.kind && a.terms == b.terms && a.setIndex == b.setIndex &&
           std::equal(a.conjunction.begin(), a.conjunction.end(), b.conjunction.begin(),
                      b.conjunction.end()) &&
           sameGroundSets(a.groundSet, b.groundSet);
}

// Covers only parts that sameFunctions compares, so equal functions always hash alike. Bounds and
// the signs of literals are left out, and functions differing only there are told apart by the
// comparison.
size_t hashFunction(const AGGREGATEFUNCTION &f) {
    size_t h = mix(mix(hashTerms(0xCBF29CE484222325ull, f.terms), f.kind), f.setIndex);
    for (const LITERAL &literal : f.conjunction)
        h = mix(h, hashAtom(literal.getAtom().getIndex(), literal.getAtom().getParams()));
    return h;
}

// A guard prints as a variable or an integer; anything else (an invalid guard) as nothing.
void printGuard(std::ostream &out, const TERM &guard) {
    if (guard.isVar() || guard.isInt()) out << guard;
}

}  // namespace

// --- the shared functions ---

std::vector<std::unique_ptr<AGGREGATEFUNCTION>> AGGREGATEATOM::i2hAggregateFunctionTable;
std::unordered_multimap<size_t, unsigned> AGGREGATEATOM::h2iAggregateFunctionTable;
unsigned AGGREGATEATOM::aggregateFunctionsCount = 0;

// Functions over equal sets that grounding found with different bounds stay apart.
unsigned AGGREGATEATOM::shareFunction(std::unique_ptr<AGGREGATEFUNCTION> function) {
    return findOrEnter(
        h2iAggregateFunctionTable, hashFunction(*function),
        [&](unsigned i) {
            const AGGREGATEFUNCTION &known = *i2hAggregateFunctionTable[i];
            return sameFunctions(known, *function) && static_cast<const AGGREGATE_BOUNDS &>(known) ==
                                                          static_cast<const AGGREGATE_BOUNDS &>(*function);
        },
        [&] {
            // The function is moved only when no equal one is known; otherwise it is destroyed on
            // return. The counter must stay equal to the table's size, since its old value is the
            // new entry's position.
            i2hAggregateFunctionTable.push_back(std::move(function));
            return aggregateFunctionsCount++;
        });
}

// --- printing ---

std::ostream &operator<<(std::ostream &out, const GROUND_SET_ELEMENT &element) {
    out << '<';
    // Several terms are bracketed to set them off from the atom, as in <(1,a),p(1,a)> against
    // <3,p(3)>.
    if (element.terms.size() > 1) out << '(';
    print_list(out, element.terms, ",");
    if (element.terms.size() > 1) out << ')';
    return out << ',' << element.atom << '>';
}

bool operator==(const AGGREGATEATOM &a, const AGGREGATEATOM &b) {
    if (!(a.lowerGuard == b.lowerGuard && a.lowerInclusive == b.lowerInclusive &&
          a.upperGuard == b.upperGuard && a.upperInclusive == b.upperInclusive))
        return false;
    // Shared functions are equal only by index, so different bounds make two ground atoms differ,
    // whereas functions held by the atoms are compared without their bounds. An atom with its own
    // function never equals one without.
    if (!a.function || !b.function) return !a.function && !b.function && a.functionIndex == b.functionIndex;
    return sameFunctions(*a.function, *b.function);
}

std::ostream &operator<<(std::ostream &out, const AGGREGATEATOM &aggregate) {
    const AGGREGATEFUNCTION &function = aggregate.getFunction();
    printGuard(out, aggregate.lowerGuard);
    out << (aggregate.lowerInclusive ? " <= " : " < ") << AGGREGATEFUNCTION::keyword[function.kind] << '{';
    if (function.groundSet && !function.groundSet->empty()) {
        print_list(out, *function.groundSet, ",");
    } else {
        print_list(out, function.terms, ",");
        out << " : " << function.conjunction;
    }
    out << '}' << (aggregate.upperInclusive ? " <= " : " < ");
    printGuard(out, aggregate.upperGuard);
    return out;
}

/*
 * Inclusive integer guards, and the function entered into the shared tables after its
 * ground set, so that equal aggregates of different rules are one ground atom.
 */
GATOM shareGroundAggregate(unsigned predicate, std::unique_ptr<AGGREGATEFUNCTION> function,
                           GUARD_VALUES guards) {
    if (function->groundSet && !function->groundSet->empty()) {
        function->setIndex = AGGREGATEFUNCTION::shareGroundSet(*function->groundSet);
        // Drops the function's own set in favour of the table's, so equal functions point to one
        // set.
        function->groundSet = AGGREGATEFUNCTION::i2hAggregateSetTable[function->setIndex];
    } else {
        function->groundSet.reset();
    }
    // A strict lower guard 2 becomes 3 and a strict upper guard 5 becomes 4, so 2 < f < 5 and 3 <=
    // f <= 4 give the same guards.
    auto ground = std::make_unique<AGGREGATEATOM>(
        GUARD{TERM(guards.lower + (guards.lowerInclusive ? 0 : 1), 0), true},
        GUARD{TERM(guards.upper - (guards.upperInclusive ? 0 : 1), 0), true}, nullptr);
    // Must precede any use of the atom's function: with a null function, getFunction reads the
    // table at this index.
    ground->functionIndex = AGGREGATEATOM::shareFunction(std::move(function));
    return GATOM(ATOM(predicate, std::move(ground)));
}
