// Aggregate atoms and the aggregate functions over their symbolic sets.
#pragma once

#include <memory>
#include <ostream>
#include <set>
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

// An aggregate function over a symbolic set: the terms aggregated over (the first carries
// the value of #sum, #times, #min and #max) and the set's conjunction, which holds a single
// literal once the parser has standardised it. Grounding and propagation keep the bounds
// of the aggregate's value here; each subclass sets its own initial bounds.
class AGGREGATEFUNCTION {
  public:
    enum KIND { ANY, AVG, COUNT, MAX, MIN, SUM, TIMES, KIND_COUNT };
    static const char *const keyword[KIND_COUNT];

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
    virtual void initBounds() {}

    std::vector<TERM> terms;
    CONJUNCTION conjunction;
    unsigned setIndex = 0;
    std::unique_ptr<GROUND_SET> groundSet;
    int lowerBound = 0;
    int upperBound = 0;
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
    void initBounds() override { lowerBound = upperBound = 0; }
};

class SUMFUNCTION : public AGGREGATEFUNCTION_OF<SUMFUNCTION> {
  public:
    using AGGREGATEFUNCTION_OF::AGGREGATEFUNCTION_OF;
    void initBounds() override { lowerBound = upperBound = 0; }
};

// #max and #min keep the extreme value of the possible and of the true elements.
template <class F>
class EXTREMEFUNCTION : public AGGREGATEFUNCTION_OF<F> {
  public:
    using AGGREGATEFUNCTION_OF<F>::AGGREGATEFUNCTION_OF;
    int undefinedExtreme = 0;
    int trueExtreme = 0;
};

class MAXFUNCTION : public EXTREMEFUNCTION<MAXFUNCTION> {
  public:
    using EXTREMEFUNCTION::EXTREMEFUNCTION;
    void initBounds() override;
};

class MINFUNCTION : public EXTREMEFUNCTION<MINFUNCTION> {
  public:
    using EXTREMEFUNCTION::EXTREMEFUNCTION;
    void initBounds() override;
};

class TIMESFUNCTION : public AGGREGATEFUNCTION_OF<TIMESFUNCTION> {
  public:
    using AGGREGATEFUNCTION_OF::AGGREGATEFUNCTION_OF;
    void initBounds() override;
    int trueProduct = 1;
};

// A guard of an aggregate: a variable or an integer, compared with "<=" (inclusive) or "<".
struct GUARD {
    TERM term;
    bool inclusive;
};

// The second word of an atom of an aggregate predicate ("#count", ...): two guards around
// an aggregate function.
class AGGREGATEATOM {
  public:
    AGGREGATEATOM(GUARD lower, GUARD upper, std::unique_ptr<AGGREGATEFUNCTION> aggregateFunction);
    AGGREGATEATOM(const AGGREGATEATOM &other);
    AGGREGATEATOM &operator=(const AGGREGATEATOM &) = delete;

    const AGGREGATEFUNCTION &getFunction() const { return *function; }
    AGGREGATEFUNCTION &getFunction() { return *function; }
    // Recomputes assignment from the guards: the same variable, equally inclusive.
    void updateAssignment();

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
