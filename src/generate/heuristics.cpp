// Branching heuristics: the candidate PTs of a search level, the look-ahead on each, the
// comparison of look-ahead results, and the small cache of the best candidates.
//
// Look-ahead bookkeeping. A look-ahead opens a level exactly as a choice does, assumes one
// literal, propagates, copies what propagation counted (currentCounters) and closes the
// level again, so that the interpretation, every counter and assumedTrueList are as before.
// A failed look-ahead leaves its opposite on forcedQueue_; LookaheadPropagate asserts it at
// the current level, where it stays until the caller's level is closed. A look-ahead
// failed or not, its atom is marked for its sign, so that one round of candidates never
// looks at a literal twice; the marks are cleared when a level computes its PTs afresh.
//
// Example, "a v b. c v d. :- a, c. :- a, d." at level 1. The look-ahead of a (a true)
// makes c and d false by the constraints, which leaves "c v d" without a true head atom:
// it fails, and (FALSE, a) waits on forcedQueue_. LookaheadPropagate makes a false and so
// b true before the pass goes on; b is no candidate any more. The look-aheads of c (c
// true, then c false) succeed and c goes into the cache; d, its partner in "c v d", goes in
// with the same two results swapped, without a look-ahead of its own, as "c v d" is its
// only rule. Three look-aheads in all.
#include <algorithm>
#include <cassert>
#include <iostream>
#include <tuple>

#include "generate/generate.hpp"
#include "program/failure.hpp"

// --- counters ---

void HeuristicCounters::clear() {
    for (auto number : NUMBERS) this->*number = 0;
    for (std::optional<COST> *cost : {&heurCost, &elimWCCost})
        if (*cost) std::ranges::fill((*cost)->values, 0);
}

namespace {

// Combined costs (sums and products of look-ahead costs) saturate at 2^32-1 thousandths;
// candidates whose combined costs both reach it count as equally costly.
uint64_t saturate(double value) {
    constexpr double ceiling = 0xFFFFFFFF;
    return value <= 0 ? 0 : value >= ceiling ? uint64_t{0xFFFFFFFF} : static_cast<uint64_t>(value);
}

// out = f(x, y, w) for each of the ten numbers (as int64_t) and each cost entry (as double,
// saturated into the cost range). out must not be x, y or w.
template <class F>
void fieldWise(HeuristicCounters &out, const HeuristicCounters &x, const HeuristicCounters &y,
               const HeuristicCounters &w, F f) {
    for (auto number : HeuristicCounters::NUMBERS) out.*number = f(x.*number, y.*number, w.*number);
    for (auto cost : {&HeuristicCounters::heurCost, &HeuristicCounters::elimWCCost}) {
        if (!(out.*cost) || !(x.*cost) || !(y.*cost) || !(w.*cost)) continue;
        std::vector<uint64_t> &values = (out.*cost)->values;
        for (size_t i = 0; i < values.size(); ++i)
            values[i] = saturate(
                f(double((x.*cost)->values[i]), double((y.*cost)->values[i]), double((w.*cost)->values[i])));
    }
}

unsigned levelsOf(const HeuristicCounters &c) { return c.heurCost ? c.heurCost->levels() : 0; }

}  // namespace

HeuristicCounters HeuristicCounters::operator+(const HeuristicCounters &other) const {
    HeuristicCounters sum(levelsOf(*this));
    fieldWise(sum, *this, other, *this, [](auto x, auto y, auto) { return x + y; });
    return sum;
}

HeuristicCounters HeuristicCounters::operator*(int factor) const {
    HeuristicCounters product(levelsOf(*this));
    fieldWise(product, *this, *this, *this, [factor](auto x, auto, auto) { return x * factor; });
    return product;
}

std::ostream &operator<<(std::ostream &out, const HeuristicCounters &c) {
    out << "-mbt/+mbt/-mbt2/+mbt2/-mbt3/+mbt3/-c/-pvc/-pvc2/-pvc3/+pvc/+pvc2/+pvc3/-undef/heurCost/"
           "elimWCCost: ";
    for (int64_t value :
         {c.mbtEliminated, c.mbtIntroduced, c.mbt2Eliminated, c.mbt2Introduced, c.mbt3Eliminated,
          c.mbt3Introduced, c.satisfiedCount, c.pvcEliminated, c.pvcIntroduced, c.undefEliminated})
        out << value << '/';
    if (c.heurCost) out << *c.heurCost;
    out << '/';
    if (c.elimWCCost) out << *c.elimWCCost;
    return out;
}

HeuristicItem::HeuristicItem(unsigned levels, bool withComplement) : counters(levels) {
    if (withComplement) complement.emplace(levels);
}

std::ostream &operator<<(std::ostream &out, const HeuristicItem &item) {
    if (item.negative) out << "not ";
    out << GATOM::fromIndex(item.atom) << " (" << item.counters;
    if (item.complement) out << " | " << *item.complement;
    return out << ')';
}

// --- comparison of look-ahead results ---

namespace {

int64_t balance(const HeuristicCounters &c) { return c.mbtEliminated - c.mbtIntroduced; }
int64_t balance2(const HeuristicCounters &c) { return c.mbt2Eliminated - c.mbt2Introduced; }
int64_t balance3(const HeuristicCounters &c) { return c.mbt3Eliminated - c.mbt3Introduced; }

// The MUST_BE_TRUE atoms eliminated less those introduced, over all three kinds.
int64_t allBalance(const HeuristicCounters &c) { return balance(c) + balance2(c) + balance3(c); }

// For the criteria that are the difference of one number of each side: that number.
bool criterionNumber(unsigned index, const HeuristicCounters &c, int64_t &value) {
    switch (index) {
        case 0:
            value = balance(c);
            break;
        case 2:
            value = balance2(c);
            break;
        case 4:
            value = balance3(c);
            break;
        case 6:
            value = c.satisfiedCount;
            break;
        case 9:
            value = c.mbtEliminated;
            break;
        case 10:
            value = c.mbt2Eliminated;
            break;
        case 11:
            value = c.mbt3Eliminated;
            break;
        case 14:
            value = -balance(c) - balance3(c) - 2 * balance2(c);
            break;
        case 15:
            value = c.pvcEliminated;
            break;
        case 16:
            value = c.pvcEliminated - c.pvcIntroduced;
            break;
        case 21:
            value = c.undefEliminated;
            break;
        case 29:
            value = -25 * balance2(c) - 5 * balance3(c) + allBalance(c);
            break;
        case 30:
            value = -9 * balance2(c) - 3 * balance3(c) + allBalance(c);
            break;
        case 31:
            value = balance(c) - balance3(c) - 3 * balance2(c);
            break;
        case 33:
            value = -2 * balance3(c) - 5 * balance2(c) + 4 * balance(c);
            break;
        case 34:
            value = -16 * balance2(c) - 12 * balance3(c) + 9 * allBalance(c);
            break;
        default:
            return false;
    }
    return true;
}

bool isOtherCriterion(unsigned index) {
    return index == 1 || index == 3 || index == 5 || index == 7 || index == 8 || index == 12 || index == 13;
}

// 1 when c1's cost is the better (lower when lowerIsBetter), -1 when worse; 0 when equal or
// when either is missing.
int64_t costCriterion(const std::optional<COST> &c1, const std::optional<COST> &c2, bool lowerIsBetter) {
    if (!c1 || !c2) return 0;
    std::strong_ordering order = *c1 <=> *c2;
    int value = order < 0 ? 1 : order > 0 ? -1 : 0;
    return lowerIsBetter ? value : -value;
}

// Criteria 1, 3 and 5: undecided when exactly one side eliminated no MUST_BE_TRUE atom.
bool exactlyOneEliminatedNone(const HeuristicCounters &c1, const HeuristicCounters &c2) {
    return (c1.mbtEliminated == 0) != (c2.mbtEliminated == 0);
}

}  // namespace

GreaterEqualHeuristic::GreaterEqualHeuristic(const std::vector<unsigned> &sequence,
                                             const std::vector<unsigned> &combination, unsigned levels)
    : combination_(combination), combined1_(levels), combined2_(levels) {
    for (unsigned index : sequence) criteria_.push_back(decode(index));
}

GreaterEqualHeuristic::CRITERION GreaterEqualHeuristic::decode(unsigned index) {
    CRITERION criterion{index, index, false, false};
    for (; criterion.base >= 1000; criterion.base -= 1000) criterion.negate = !criterion.negate;
    int64_t ignored;
    static const HeuristicCounters none(0);
    criterion.known = criterionNumber(criterion.base, none, ignored) || isOtherCriterion(criterion.base);
    return criterion;
}

// The criterion is checked when it is first used, that is when two items are compared.
const GreaterEqualHeuristic::CRITERION &GreaterEqualHeuristic::known(const CRITERION &criterion) {
    if (!criterion.known) {
        std::cerr << criterion.index << ": Invalid heuristic comparison index.\n";
        ExitImmediately(1);
    }
    return criterion;
}

int64_t GreaterEqualHeuristic::compareByIndex(unsigned index, const HeuristicCounters &c1,
                                              const HeuristicCounters &c2) {
    return compareCounters(known(decode(index)), c1, c2);
}

int64_t GreaterEqualHeuristic::compareCounters(const CRITERION &criterion, const HeuristicCounters &c1,
                                               const HeuristicCounters &c2) {
    int64_t value = compareByCriterion(criterion.base, c1, c2);
    return criterion.negate ? -value : value;
}

int64_t GreaterEqualHeuristic::compareByCriterion(unsigned base, const HeuristicCounters &c1,
                                                  const HeuristicCounters &c2) {
    int64_t value, x, y;
    if (criterionNumber(base, c1, x)) {
        criterionNumber(base, c2, y);
        return x - y;
    }
    switch (base) {
        case 1:
            value = exactlyOneEliminatedNone(c1, c2) ? 0 : balance(c1) - balance(c2);
            break;
        case 3:
            value = exactlyOneEliminatedNone(c1, c2) ? 0 : balance2(c1) - balance2(c2);
            break;
        case 5:
            value = exactlyOneEliminatedNone(c1, c2) ? 0 : balance3(c1) - balance3(c2);
            break;
        case 7:
            value = costCriterion(c1.heurCost, c2.heurCost, true);
            break;
        case 8:
            value = costCriterion(c1.elimWCCost, c2.elimWCCost, false);
            break;
        case 13:
            value = int64_t(c2.mbtEliminated == 0) - int64_t(c1.mbtEliminated == 0);
            break;
        default: {  // 12
            int64_t steps[] = {balance(c1) - balance(c2),
                               balance2(c1) - balance2(c2),
                               balance3(c1) - balance3(c2),
                               c1.pvcEliminated - c2.pvcEliminated,
                               costCriterion(c1.heurCost, c2.heurCost, true),
                               costCriterion(c1.elimWCCost, c2.elimWCCost, false),
                               c1.mbtEliminated - c2.mbtEliminated,
                               c1.mbt2Eliminated - c2.mbt2Eliminated};
            auto decisive = std::ranges::find_if(steps, [](int64_t v) { return v != 0; });
            value = decisive != std::end(steps)              ? *decisive
                    : c1.mbt3Eliminated == c2.mbt3Eliminated ? 1
                                                             : c1.mbt3Eliminated - c2.mbt3Eliminated;
        }
    }
    return value;
}

int64_t GreaterEqualHeuristic::compareByIndex(unsigned index, unsigned method, const HeuristicItem &item1,
                                              const HeuristicItem &item2) {
    return compareItems(known(decode(index)), method, item1, item2);
}

int64_t GreaterEqualHeuristic::compareItems(const CRITERION &criterion, unsigned method,
                                            const HeuristicItem &item1, const HeuristicItem &item2) {
    unsigned base = criterion.base;
    int64_t x1, y1, x2, y2, value;
    if (criterionNumber(base, item1.counters, x1)) {
        criterionNumber(base, *item1.complement, y1);
        criterionNumber(base, item2.counters, x2);
        criterionNumber(base, *item2.complement, y2);
        value = CombineHeuristics(method, x1, y1) - CombineHeuristics(method, x2, y2);
    } else if ((base == 7 || base == 8) && !item1.counters.heurCost) {
        value = 0;  // the cost criteria without weak constraints: nothing to combine
    } else {
        CombineHeuristics(method, item1, combined1_);
        CombineHeuristics(method, item2, combined2_);
        value = compareByCriterion(base, combined1_, combined2_);
    }
    return criterion.negate ? -value : value;
}

int64_t GreaterEqualHeuristic::compare(const HeuristicCounters &c1, const HeuristicCounters &c2) const {
    for (const CRITERION &criterion : criteria_)
        if (int64_t value = compareCounters(known(criterion), c1, c2)) return value;
    return 0;
}

bool GreaterEqualHeuristic::operator()(const HeuristicItem &item1, const HeuristicItem &item2) {
    bool withComplements = item1.complement && item2.complement;
    for (size_t i = 0; i < criteria_.size(); ++i) {
        const CRITERION &criterion = known(criteria_[i]);
        unsigned method = i < combination_.size() ? combination_[i] : 0;
        int64_t value = withComplements ? compareItems(criterion, method, item1, item2)
                                        : compareCounters(criterion, item1.counters, item2.counters);
        if (value) return value > 0;
    }
    return true;
}

int64_t GreaterEqualHeuristic::CombineHeuristics(unsigned method, int64_t x, int64_t y) {
    switch (method) {
        case 0:
            return x + y;
        case 1:
            return x * y;
        case 2:
            if (x >= 0 && y >= 0) return x + y + 1024 * x * y;
            return x + y >= 0 ? x + y - 1024 * x * y : x + y;
        case 3:
            return (x + 1) * (y + 1);
        case 4:
            return y + 2 * x;
        case 5:
            return std::min(x, y);
        case 6:
            return std::max(x, y);
        case 7:
            return std::min(x, y) + 2 * (x + y);
        case 8:
            return std::min(x, y) + 3 * (x + y);
        default:
            return 0;
    }
}

void GreaterEqualHeuristic::CombineHeuristics(unsigned method, const HeuristicCounters &x,
                                              const HeuristicCounters &y, HeuristicCounters &out) const {
    int64_t order = method >= 5 && method <= 8 ? compare(x, y) : 0;
    const HeuristicCounters &worse = order > 0 ? y : x, &better = order < 0 ? y : (order > 0 ? x : y);
    switch (method) {
        case 0:
            fieldWise(out, x, y, x, [](auto a, auto b, auto) { return a + b; });
            break;
        case 1:
            fieldWise(out, x, y, x, [](auto a, auto b, auto) { return a * b; });
            break;
        case 2:
            fieldWise(out, x, y, x, [](auto a, auto b, auto) { return a + b + 1024 * (a * b); });
            break;
        case 3:
            fieldWise(out, x, y, x, [](auto a, auto b, auto) { return (a + 1) * (b + 1); });
            break;
        case 4:
            fieldWise(out, x, y, x, [](auto a, auto b, auto) { return 2 * a + b; });
            break;
        case 5:
            out = worse;
            break;
        case 6:
            out = better;
            break;
        case 7:
            fieldWise(out, x, y, worse, [](auto a, auto b, auto w) { return 2 * a + 2 * b + w; });
            break;
        case 8:
            fieldWise(out, x, y, worse, [](auto a, auto b, auto w) { return 3 * a + 3 * b + w; });
            break;
        default:
            fieldWise(out, x, y, x, [](auto, auto, auto) { return 0; });
            break;
    }
}

// --- candidates ---

// Some rule with atom in the head waits for nothing but a choice among its head atoms (and,
// without negative PTs, among its negative body literals); or an aggregate atom may be
// needed to support its own component.
bool MODEL_GENERATOR::isPositivePT(uint32_t a) const {
    for (uint32_t r : headOccurrences(a))
        if (offersPTs(r) && (!settings.useOldPTs || get(r, RuleCounter::undefinedNegBody) == 0)) return true;
    if (depgraph_ && isAggregateAtom(a))
        for (uint32_t r : posBodyOccurrences(a))
            if (sameComponentInHead(r, a)) return true;
    return false;
}

bool MODEL_GENERATOR::isNegativePT(uint32_t a) const {
    if (!settings.useOldPTs) return false;
    for (uint32_t r : negBodyOccurrences(a))
        if (offersPTs(r)) return true;
    return false;
}

void MODEL_GENERATOR::initialiseBinaryClauseOccurrences(uint32_t a, bool negative) {
    unsigned count = 0;
    auto rules = [&](std::span<const uint32_t> occurrences) {
        for (uint32_t r : occurrences) count += !get(r, RuleCounter::satisfied) && undecided(r) == 2;
    };
    auto constraints = [&](std::span<const uint32_t> occurrences) {
        for (uint32_t c : occurrences)
            count += !get(c, ConstraintCounter::satisfied) && undefinedLiterals(c) == 2;
    };
    if (negative) {
        rules(headOccurrences(a));
        rules(negBodyOccurrences(a));
        constraints(negConstraintOccurrences(a));
        binaryOccurrencesNegative_[a] += count;
    } else {
        rules(posBodyOccurrences(a));
        constraints(posConstraintOccurrences(a));
        binaryOccurrencesPositive_[a] += count;
    }
}

void MODEL_GENERATOR::clearLookaheadTables() {
    lookaheadDonePositive_.assign(GINTERPRET::SIZE, 0);
    lookaheadDoneNegative_.assign(GINTERPRET::SIZE, 0);
    binaryOccurrencesPositive_.assign(GINTERPRET::SIZE, 0);
    binaryOccurrencesNegative_.assign(GINTERPRET::SIZE, 0);
}

// --- look-ahead ---

bool MODEL_GENERATOR::CalculateHeuristicValue(uint32_t a, bool negative, GINTERPRET &I,
                                              HeuristicCounters *counters, HeuristicCounters *complement) {
    [[maybe_unused]] size_t assumed = assumedTrueList.size();
    bool failed = false;
    // The PT "a" makes a true, "not a" makes it false; the complement of "not a" is a
    // MUST_BE_TRUE, which a rule must support later.
    for (auto [target, makeFalse, makeTrue] :
         {std::tuple{counters, negative, !negative}, std::tuple{complement, !negative, false}}) {
        if (!target || failed) continue;
        ++lookaheads;
        failed = Lookahead(a, makeFalse, makeTrue, I);
        if (failed)
            ++inconsistentLookaheads;
        else
            *target = currentCounters;
    }
    assert(assumedTrueList.size() == assumed);  // closing the look-ahead's level took them back
    return !failed;
}

bool MODEL_GENERATOR::Lookahead(uint32_t a, bool makeFalse, bool makeTrue, GINTERPRET &I) {
    openLevel(I);
    currentCounters.clear();
    TruthValue value = makeFalse ? FALSE : makeTrue ? TRUE_FROM_UNDEFINED : MUST_BE_TRUE;
    assign(a, value, I);
    bool failed = !Propagate(I);
    if (currentCounters.heurCost) *currentCounters.heurCost = I.cost;
    closeLevel(I);
    if (failed) forcedQueue_.push(value == FALSE ? MUST_BE_TRUE : FALSE, a);
    return failed;
}

bool MODEL_GENERATOR::LookaheadPropagate(GINTERPRET &I) {
    while (!forcedQueue_.empty()) {
        auto [value, a] = forcedQueue_.pop();
        TruthValue now = I[a];
        if (now == UNDEFINED) {
            assign(a, value, I);
        } else if (value == FALSE ? now != FALSE : now == FALSE) {
            forcedQueue_.clear();
            return abandonPropagation();
        }
    }
    return Propagate(I);
}

// --- the PT cache of one level ---

MODEL_GENERATOR::PT_CACHE::PT_CACHE(unsigned capacity, unsigned levels, bool withComplement)
    : capacity(capacity), levels(levels), withComplement(withComplement) {}

HeuristicItem &MODEL_GENERATOR::PT_CACHE::freeSlot() {
    if (order.size() == count) {
        order.push_back(static_cast<unsigned>(slots.size()));
        slots.emplace_back(levels, withComplement);
    }
    return slots[order[count]];
}

// A cache of no item would end every level at once with atoms left open: it holds one. It
// never holds more than both PTs of every atom, which is all that one round can find.
MODEL_GENERATOR::PT_CACHE &MODEL_GENERATOR::ptCache() {
    if (ptCaches_.size() <= size_t(currentLevel)) ptCaches_.resize(currentLevel + 1);
    std::unique_ptr<PT_CACHE> &cache = ptCaches_[currentLevel];
    if (!cache) {
        uint64_t capacity =
            std::max<uint64_t>(std::min<uint64_t>(settings.ptCacheSize, 2 * uint64_t{GINTERPRET::SIZE}), 1);
        cache = std::make_unique<PT_CACHE>(static_cast<unsigned>(capacity), levels,
                                           settings.considerComplementaryPT);
    }
    return *cache;
}

MODEL_GENERATOR::HeuristicPT::HeuristicPT(MODEL_GENERATOR &generator, GINTERPRET &I)
    : g_(generator), I_(I), cache_(generator.ptCache()) {
    cache_.count = 0;
}

bool MODEL_GENERATOR::HeuristicPT::init() {
    noPTLeft_ = false;
    do {
        g_.clearLookaheadTables();
        if (!createPTs()) return false;
        if (cache_.count == 0) {
            noPTLeft_ = true;
            break;
        }
        getFirstRealPT();
    } while (cache_.count == 0);
    return true;
}

// Only the candidates whose literals occur in at least the average number of binary rules
// and constraints are looked at, except at the first level. A round that produced no item
// but forced literals is repeated on the changed interpretation.
bool MODEL_GENERATOR::HeuristicPT::createPTs() {
    const GINTERPRET &I = I_;
    auto score = [&](uint32_t a) {
        return g_.binaryOccurrencesPositive_[a] + g_.binaryOccurrencesNegative_[a];
    };
    bool counted = false;
    for (;;) {
        uint64_t candidates = 0, scores = 0;
        for (uint32_t a = 0; a < GINTERPRET::SIZE; ++a) {
            if (I[a] != UNDEFINED) continue;
            bool positive = !g_.lookaheadDonePositive_[a] && g_.isPositivePT(a);
            bool negative = !g_.lookaheadDoneNegative_[a] && g_.isNegativePT(a);
            if (positive) g_.initialiseBinaryClauseOccurrences(a, false);
            if (negative) g_.initialiseBinaryClauseOccurrences(a, true);
            unsigned n = positive + negative;
            candidates += n;
            scores += uint64_t(n) * score(a);
        }
        uint64_t threshold = candidates == 0 || g_.currentLevel == 1 ? 0
                             : scores > 0 && scores < candidates     ? 1
                                                                     : scores / candidates;
        unsigned found = 0, forced = 0;
        for (uint32_t a = 0; a < GINTERPRET::SIZE; ++a) {
            if (I[a] != UNDEFINED || score(a) < threshold) continue;
            for (bool negative : {false, true}) {
                if (I[a] != UNDEFINED) break;
                bool done = negative ? g_.lookaheadDoneNegative_[a] : g_.lookaheadDonePositive_[a];
                if (done || !(negative ? g_.isNegativePT(a) : g_.isPositivePT(a))) continue;
                if (!counted) {
                    ++g_.choicePoints;
                    counted = true;
                }
                if (!HandlePT(a, negative, found, forced)) return false;
            }
        }
        if (found > 0 || forced == 0) return true;
    }
}

bool MODEL_GENERATOR::HeuristicPT::HandlePT(uint32_t a, bool negative, unsigned &found, unsigned &forced) {
    (negative ? g_.lookaheadDoneNegative_ : g_.lookaheadDonePositive_)[a] = 1;
    bool complements = g_.settings.considerComplementaryPT;
    HeuristicCounters *complement = complements ? &g_.complementCounters_ : nullptr;
    if (!g_.CalculateHeuristicValue(a, negative, I_, &g_.candidateCounters_, complement))
        return forceComplement(forced);
    ++found;
    insertIntoCache(a, negative, g_.candidateCounters_, complement);
    return negative || !complements || handleBinaryPartner(a, found, forced);
}

// Atom a has one rule left that can support it, and that rule is a disjunction of a and an
// open b with a true body: a false makes b true and b false makes a true, so b's look-ahead
// is a's with the roles swapped, and only b false remains to be looked at.
bool MODEL_GENERATOR::HeuristicPT::handleBinaryPartner(uint32_t a, unsigned &found, unsigned &forced) {
    if (g_.potentiallySupportingRules_[a] != 1) return true;
    uint32_t r = g_.onlySupportingRule(a);
    if (r == NONE || g_.get(r, RuleCounter::satisfied) || g_.get(r, RuleCounter::undefinedHead) != 2 ||
        g_.get(r, RuleCounter::undefinedPosBody) + g_.get(r, RuleCounter::undefinedNegBody) != 0)
        return true;
    auto head = g_.program_.head(r);
    auto b = std::ranges::find_if(head, [&](uint32_t h) { return h != a && I_[h] == UNDEFINED; });
    if (b == head.end() || g_.lookaheadDonePositive_[*b]) return true;
    g_.lookaheadDonePositive_[*b] = 1;
    // With one supporting rule b false is a true, whose counters are at hand.
    if (g_.potentiallySupportingRules_[*b] != 1 &&
        !g_.CalculateHeuristicValue(*b, false, I_, nullptr, &g_.candidateCounters_))
        return forceComplement(forced);
    ++found;
    insertIntoCache(*b, false, g_.complementCounters_, &g_.candidateCounters_);
    return true;
}

bool MODEL_GENERATOR::HeuristicPT::forceComplement(unsigned &forced) {
    ++forced;
    return g_.LookaheadPropagate(I_);
}

// Among equally good items the newer comes first; a full cache loses its last item.
void MODEL_GENERATOR::HeuristicPT::insertIntoCache(uint32_t atom, bool negative,
                                                   const HeuristicCounters &counters,
                                                   const HeuristicCounters *complementCounters) {
    PT_CACHE &c = cache_;
    HeuristicItem &item = c.freeSlot();
    item.atom = atom;
    item.negative = negative;
    item.counters = counters;
    assert(bool(complementCounters) == bool(item.complement));
    if (complementCounters) *item.complement = *complementCounters;
    GreaterEqualHeuristic &atLeastAsGood = g_.greaterEqual_;
    if (c.count > 0 && atLeastAsGood(item, c.slots[c.order[c.count - 1]])) {
        unsigned p = 0;
        while (!atLeastAsGood(item, c.slots[c.order[p]])) ++p;
        std::rotate(c.order.begin() + p, c.order.begin() + c.count, c.order.begin() + c.count + 1);
        if (c.count < c.capacity) ++c.count;
    } else if (c.count < c.capacity) {
        ++c.count;
    }
}

void MODEL_GENERATOR::HeuristicPT::removeFirst() {
    std::rotate(cache_.order.begin(), cache_.order.begin() + 1, cache_.order.begin() + cache_.count);
    --cache_.count;
}

void MODEL_GENERATOR::HeuristicPT::getFirstRealPT() {
    while (cache_.count > 0) {
        const HeuristicItem &item = first();
        if (I_[item.atom] == UNDEFINED &&
            (item.negative ? g_.isNegativePT(item.atom) : g_.isPositivePT(item.atom)))
            return;
        removeFirst();
    }
}

bool MODEL_GENERATOR::HeuristicPT::next() {
    removeFirst();
    getFirstRealPT();
    return cache_.count > 0 || init();
}
