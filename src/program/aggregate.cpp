#include "program/aggregate.hpp"

#include <algorithm>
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
    function->initBounds();
    return function;
}

AGGREGATEFUNCTION::AGGREGATEFUNCTION(const AGGREGATEFUNCTION &other)
    : terms(other.terms),
      conjunction(other.conjunction),
      setIndex(other.setIndex),
      groundSet(other.groundSet ? std::make_unique<GROUND_SET>(*other.groundSet) : nullptr),
      lowerBound(other.lowerBound),
      upperBound(other.upperBound),
      kind(other.kind) {}

std::unique_ptr<AGGREGATEFUNCTION> AGGREGATEFUNCTION::newAggregateFunction() const {
    return std::unique_ptr<AGGREGATEFUNCTION>(new AGGREGATEFUNCTION(*this));
}

void MAXFUNCTION::initBounds() { lowerBound = upperBound = undefinedExtreme = trueExtreme = INT_MIN; }

void MINFUNCTION::initBounds() {
    lowerBound = upperBound = undefinedExtreme = INT_MIN;
    trueExtreme = INT_MAX;
}

void TIMESFUNCTION::initBounds() {
    trueProduct = 1;
    upperBound = 1;
    lowerBound = 0;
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

AGGREGATEATOM::AGGREGATEATOM(const AGGREGATEATOM &other)
    : function(other.function ? other.function->newAggregateFunction() : nullptr),
      functionIndex(other.functionIndex),
      lowerGuard(other.lowerGuard),
      lowerInclusive(other.lowerInclusive),
      upperGuard(other.upperGuard),
      upperInclusive(other.upperInclusive),
      assignment(other.assignment) {}

void AGGREGATEATOM::updateAssignment() {
    assignment = lowerGuard.isVar() && upperGuard == lowerGuard && lowerInclusive == upperInclusive;
}

namespace {

bool sameGroundSets(const std::unique_ptr<GROUND_SET> &a, const std::unique_ptr<GROUND_SET> &b) {
    if (!a || !b) return (!a || a->empty()) && (!b || b->empty());
    return *a == *b;
}

bool sameFunctions(const AGGREGATEFUNCTION &a, const AGGREGATEFUNCTION &b) {
    return a.kind == b.kind && a.terms == b.terms && a.setIndex == b.setIndex &&
           std::equal(a.conjunction.begin(), a.conjunction.end(), b.conjunction.begin(),
                      b.conjunction.end()) &&
           sameGroundSets(a.groundSet, b.groundSet);
}

// A guard prints as a variable or an integer; anything else (an invalid guard) as nothing.
void printGuard(std::ostream &out, const TERM &guard) {
    if (guard.isVar() || guard.isInt()) out << guard;
}

}  // namespace

std::ostream &operator<<(std::ostream &out, const GROUND_SET_ELEMENT &element) {
    out << '<';
    if (element.terms.size() > 1) out << '(';
    print_list(out, element.terms, ",");
    if (element.terms.size() > 1) out << ')';
    return out << ',' << element.atom << '>';
}

bool operator==(const AGGREGATEATOM &a, const AGGREGATEATOM &b) {
    if (!(a.lowerGuard == b.lowerGuard && a.lowerInclusive == b.lowerInclusive &&
          a.upperGuard == b.upperGuard && a.upperInclusive == b.upperInclusive))
        return false;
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
