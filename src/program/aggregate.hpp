// Aggregate atoms and the aggregate functions over their symbolic sets.
#pragma once

#include <climits>
#include <memory>
#include <ostream>
#include <set>
#include <unordered_map>
#include <vector>

#include "program/rule.hpp"

// One element of a ground aggregate set: the instantiated aggregated terms and the
// ground set atom.
struct GROUND_SET_ELEMENT {
    std::vector<TERM> terms;
    GATOM atom;

    bool operator<(const GROUND_SET_ELEMENT &other) const;
    bool operator==(const GROUND_SET_ELEMENT &other) const {
        return terms == other.terms && atom == other.atom;
    }
};
using GROUND_SET = std::set<GROUND_SET_ELEMENT>;
std::ostream &operator<<(std::ostream &out, const GROUND_SET_ELEMENT &element);

// The bounds of an aggregate's value that grounding and propagation keep: the smallest and
// the largest value it can still take; for #max and #min the extreme value of the possible
// (undefined) and of the true elements, for #times the product of the true elements. A
// plain value, so that the model generator can keep and trail a copy of its own. Element
// values are integers; the bounds are wider, so that a sum or count of them cannot wrap
// (products stop at the limits of the type).
struct AGGREGATE_BOUNDS {
    long long lowerBound = 0;
    long long upperBound = 0;
    long long undefinedExtreme = 0;
    long long trueExtreme = 0;
    long long trueProduct = 1;
    // Cleared by the model generator once a #count has forced every undefined element, so
    // that the elements' own turns do not walk the set again.
    bool undefinedLeft = true;
    bool operator==(const AGGREGATE_BOUNDS &) const = default;
};

// An aggregate function over a symbolic set: the terms aggregated over (the first carries
// the value of #sum, #times, #min and #max) and the set's conjunction, which holds a single
// literal once the parser has standardised it. Its bounds are those of the grounding; the
// bound operations also work on a copy of the bounds kept elsewhere.
//
// A #min or #max over no element has no value: the aggregate is false whatever its guards,
// which lower = upper = -2147483648 expresses, and a #min whose elements may all turn out
// false cannot be true for certain.
class AGGREGATEFUNCTION : public AGGREGATE_BOUNDS {
  public:
    enum KIND { ANY, AVG, COUNT, MAX, MIN, SUM, TIMES, KIND_COUNT };
    static const char *const keyword[KIND_COUNT];
    static constexpr unsigned NO_SET = ~0u;

    // The shared ground sets of the ground aggregate atoms, by set index (dense, in order of
    // first insertion), and the index of a set equal to a given one.
    static std::vector<std::shared_ptr<GROUND_SET>> i2hAggregateSetTable;
    static std::unordered_multimap<size_t, unsigned> h2iAggregateSetTable;  // hash -> index
    // The index of a set equal to set, entered when new.
    static unsigned shareGroundSet(const GROUND_SET &set);

    // A function of kind's class over the set, with its initial bounds. #avg counts as
    // #sum; #any has no bounds of its own.
    static std::unique_ptr<AGGREGATEFUNCTION> create(KIND kind, std::vector<TERM> terms,
                                                     CONJUNCTION conjunction);
    AGGREGATEFUNCTION(KIND functionKind, std::vector<TERM> setTerms, CONJUNCTION setConjunction)
        : terms(std::move(setTerms)), conjunction(std::move(setConjunction)), kind(functionKind) {}
    AGGREGATEFUNCTION &operator=(const AGGREGATEFUNCTION &) = delete;
    virtual ~AGGREGATEFUNCTION() = default;

    // A copy of the same class with the same set, ground set, bounds and extremes.
    virtual std::unique_ptr<AGGREGATEFUNCTION> newAggregateFunction() const;

    // The bound operations on bounds b: the bounds of no element; an element with value v
    // became possible (undefined); an element became true or false; every possible element
    // has been entered.
    virtual void initBounds(AGGREGATE_BOUNDS &) const {}
    virtual void updateBounds(AGGREGATE_BOUNDS &, int) const {}
    virtual void updateBounds(AGGREGATE_BOUNDS &, int, bool) const {}
    virtual void finishBounds(AGGREGATE_BOUNDS &) const {}
    // The same on the function's own bounds.
    void initBounds() { initBounds(*this); }
    void updateBounds(int v) { updateBounds(*this, v); }
    void updateBounds(int v, bool isTrue) { updateBounds(*this, v, isTrue); }
    void finishBounds() { finishBounds(*this); }

    // An element with these instantiated terms has a value: the function counts, or its
    // first term is an integer.
    bool hasValue(const std::vector<TERM> &elementTerms) const {
        return kind == COUNT || elementTerms.front().isInt();
    }
    // The value of an element that has one: its first term, 0 when the function counts.
    int valueOf(const std::vector<TERM> &elementTerms) const;
    std::vector<TERM> terms;
    CONJUNCTION conjunction;
    unsigned setIndex = NO_SET;
    std::shared_ptr<GROUND_SET> groundSet;  // shared with the set table once the set is entered there
    KIND kind;

  protected:
    AGGREGATEFUNCTION(const AGGREGATEFUNCTION &other);
};

// The copy of every subclass, written once.
template <class F>
class AGGREGATEFUNCTION_OF : public AGGREGATEFUNCTION {
  public:
    using AGGREGATEFUNCTION::AGGREGATEFUNCTION;
    std::unique_ptr<AGGREGATEFUNCTION> newAggregateFunction() const override {
        return std::make_unique<F>(static_cast<const F &>(*this));
    }
};

class COUNTFUNCTION : public AGGREGATEFUNCTION_OF<COUNTFUNCTION> {
  public:
    using AGGREGATEFUNCTION_OF::AGGREGATEFUNCTION_OF;
    void initBounds(AGGREGATE_BOUNDS &b) const override { b.lowerBound = b.upperBound = 0; }
    void updateBounds(AGGREGATE_BOUNDS &b, int) const override { ++b.upperBound; }
    void updateBounds(AGGREGATE_BOUNDS &b, int, bool isTrue) const override {
        if (isTrue)
            ++b.lowerBound;
        else
            --b.upperBound;
    }
};

class SUMFUNCTION : public AGGREGATEFUNCTION_OF<SUMFUNCTION> {
  public:
    using AGGREGATEFUNCTION_OF::AGGREGATEFUNCTION_OF;
    void initBounds(AGGREGATE_BOUNDS &b) const override { b.lowerBound = b.upperBound = 0; }
    void updateBounds(AGGREGATE_BOUNDS &b, int v) const override { b.upperBound += v; }
    void updateBounds(AGGREGATE_BOUNDS &b, int v, bool isTrue) const override {
        if (isTrue)
            b.lowerBound += v;
        else
            b.upperBound -= v;
    }
};

class MAXFUNCTION : public AGGREGATEFUNCTION_OF<MAXFUNCTION> {
  public:
    using AGGREGATEFUNCTION_OF::AGGREGATEFUNCTION_OF;
    void initBounds(AGGREGATE_BOUNDS &b) const override;
    void updateBounds(AGGREGATE_BOUNDS &b, int v) const override;
    void updateBounds(AGGREGATE_BOUNDS &b, int v, bool isTrue) const override;
};

class MINFUNCTION : public AGGREGATEFUNCTION_OF<MINFUNCTION> {
  public:
    using AGGREGATEFUNCTION_OF::AGGREGATEFUNCTION_OF;
    void initBounds(AGGREGATE_BOUNDS &b) const override;
    void updateBounds(AGGREGATE_BOUNDS &b, int v) const override;
    void updateBounds(AGGREGATE_BOUNDS &b, int v, bool isTrue) const override;
};

// a * b, held at the limits of the type instead of wrapping.
long long saturatedProduct(long long a, long long b);

class TIMESFUNCTION : public AGGREGATEFUNCTION_OF<TIMESFUNCTION> {
  public:
    using AGGREGATEFUNCTION_OF::AGGREGATEFUNCTION_OF;
    void initBounds(AGGREGATE_BOUNDS &b) const override;
    void updateBounds(AGGREGATE_BOUNDS &b, int v) const override;
    void updateBounds(AGGREGATE_BOUNDS &b, int v, bool isTrue) const override;
    void finishBounds(AGGREGATE_BOUNDS &b) const override;
};

// A guard of an aggregate: a variable or an integer, compared with "<=" (inclusive) or "<".
struct GUARD {
    TERM term;
    bool inclusive;
};

// The integer values of an aggregate's two guards, and what bounds tell about the
// aggregate under them. An upper guard of 2147483647 stands for none: numbers have at most
// nine digits, so no written or bound guard takes that value, while a sum or product may
// well pass it.
struct GUARD_VALUES {
    int lower;
    bool lowerInclusive;
    int upper;
    bool upperInclusive;

    // The guards as an inclusive range of values; no upper guard gives LLONG_MAX.
    long long lowest() const { return lower + (lowerInclusive ? 0LL : 1LL); }
    long long highest() const { return upper == INT_MAX ? LLONG_MAX : upper - (upperInclusive ? 0LL : 1LL); }
    // Some value within the bounds lies within the guards.
    bool canBeTrue(const AGGREGATE_BOUNDS &b) const {
        long long l = lowest(), u = highest();
        return u >= l && b.upperBound >= l && b.lowerBound <= u;
    }
    // Every value within the bounds lies within the guards.
    bool isCertainlyTrue(const AGGREGATE_BOUNDS &b) const {
        return lowest() <= b.lowerBound && b.upperBound <= highest();
    }
};

// The second word of an atom of an aggregate predicate ("#count", ...): two guards around
// an aggregate function. A ground aggregate atom has no function of its own: it uses the
// shared one at functionIndex, so that equal aggregates are stored once.
class AGGREGATEATOM {
  public:
    // The shared functions of the ground aggregate atoms, by function index (dense, in order
    // of first insertion), and the index of a function equal to a given one.
    static std::vector<std::unique_ptr<AGGREGATEFUNCTION>> i2hAggregateFunctionTable;
    static std::unordered_multimap<size_t, unsigned> h2iAggregateFunctionTable;  // hash -> index
    static unsigned aggregateFunctionsCount;
    // The index of a shared function equal to function, which is entered when new.
    static unsigned shareFunction(std::unique_ptr<AGGREGATEFUNCTION> function);

    AGGREGATEATOM(GUARD lower, GUARD upper, std::unique_ptr<AGGREGATEFUNCTION> aggregateFunction);
    AGGREGATEATOM(const AGGREGATEATOM &other);
    AGGREGATEATOM &operator=(const AGGREGATEATOM &) = delete;

    const AGGREGATEFUNCTION &getFunction() const {
        return function ? *function : *i2hAggregateFunctionTable[functionIndex];
    }
    AGGREGATEFUNCTION &getFunction() {
        return function ? *function : *i2hAggregateFunctionTable[functionIndex];
    }
    // Recomputes assignment from the guards: the same variable, equally inclusive.
    void updateAssignment();
    // The guards' values; both guards must be integers, as in a ground aggregate atom.
    GUARD_VALUES guardValues() const {
        return {lowerGuard.getInt(), lowerInclusive, upperGuard.getInt(), upperInclusive};
    }

    std::unique_ptr<AGGREGATEFUNCTION> function;
    unsigned functionIndex = 0;
    TERM lowerGuard;
    bool lowerInclusive;
    TERM upperGuard;
    bool upperInclusive;
    bool assignment;
};

bool operator==(const AGGREGATEATOM &a, const AGGREGATEATOM &b);
std::ostream &operator<<(std::ostream &out, const AGGREGATEATOM &aggregate);

// Why an assignment with a variable bound nowhere else has no value: its set has atoms that
// may or may not hold.
inline constexpr const char *AssignmentOverOpenSet =
    "Aggregate function cannot be applied on disjunctive or unstratified predicates, if it is used in an "
    "assignment with an unbounded variable.";

// The ground aggregate atom of the aggregate predicate over function, whose set literal is
// instantiated, with the guards' values.
GATOM shareGroundAggregate(unsigned predicate, std::unique_ptr<AGGREGATEFUNCTION> function,
                           GUARD_VALUES guards);

// Calls f on every term of the atom: its arguments, or an aggregate's guards, its
// aggregated terms and the terms of its set conjunction. A is ATOM or const ATOM.
template <class A, class F>
void forEachTerm(A &atom, F &&f) {
    if (!atom.isAggregate()) {
        for (auto &term : atom.getParams()) f(term);
        return;
    }
    auto &aggregate = atom.getAggregate();
    f(aggregate.lowerGuard);
    f(aggregate.upperGuard);
    auto &function = aggregate.getFunction();
    for (auto &term : function.terms) f(term);
    for (auto &literal : function.conjunction) forEachTerm(literal.getAtom(), f);
}
