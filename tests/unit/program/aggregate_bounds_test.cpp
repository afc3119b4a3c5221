#include <gtest/gtest.h>

#include <climits>
#include <sstream>
#include <vector>

#include "program/aggregate.hpp"

namespace {

// An event on the bounds: an element of value v became possible, true or false.
struct EVENT {
    enum { POSSIBLE, TRUE, FALSE } what;
    int v;
};

struct BOUNDS_CASE {
    const char *name;
    AGGREGATEFUNCTION::KIND kind;
    std::vector<EVENT> events;
    int lower, upper;
};

AGGREGATE_BOUNDS run(AGGREGATEFUNCTION::KIND kind, const std::vector<EVENT> &events) {
    auto function = AGGREGATEFUNCTION::create(kind, {}, {});
    AGGREGATE_BOUNDS b = *function;
    for (const EVENT &e : events) {
        if (e.what == EVENT::POSSIBLE)
            function->updateBounds(b, e.v);
        else
            function->updateBounds(b, e.v, e.what == EVENT::TRUE);
    }
    function->finishBounds(b);
    return b;
}

// Grounding enters every element as possible, a certain one also as true; propagation
// then moves possible elements to true or false.
TEST(AggregateBounds, FollowTheElements) {
    using E = EVENT;
    const BOUNDS_CASE cases[] = {
        {"count of 2 possible, 1 true",
         AGGREGATEFUNCTION::COUNT,
         {{E::POSSIBLE, 0}, {E::POSSIBLE, 0}, {E::TRUE, 0}},
         1,
         2},
        {"count after a false one",
         AGGREGATEFUNCTION::COUNT,
         {{E::POSSIBLE, 0}, {E::POSSIBLE, 0}, {E::FALSE, 0}},
         0,
         1},
        {"sum of 3 and 4, 4 true",
         AGGREGATEFUNCTION::SUM,
         {{E::POSSIBLE, 3}, {E::POSSIBLE, 4}, {E::TRUE, 4}},
         4,
         7},
        {"max of 2 and 5 possible", AGGREGATEFUNCTION::MAX, {{E::POSSIBLE, 2}, {E::POSSIBLE, 5}}, INT_MIN, 5},
        {"max with 2 true", AGGREGATEFUNCTION::MAX, {{E::POSSIBLE, 2}, {E::POSSIBLE, 5}, {E::TRUE, 2}}, 2, 5},
        {"min without elements has no value", AGGREGATEFUNCTION::MIN, {}, INT_MIN, INT_MIN},
        {"min of possible elements may be empty",
         AGGREGATEFUNCTION::MIN,
         {{E::POSSIBLE, 3}},
         INT_MIN,
         INT_MAX},
        {"min of a certain element is exact", AGGREGATEFUNCTION::MIN, {{E::TRUE, 3}, {E::POSSIBLE, 3}}, 3, 3},
        {"min with one true, a smaller possible",
         AGGREGATEFUNCTION::MIN,
         {{E::TRUE, 4}, {E::POSSIBLE, 4}, {E::POSSIBLE, 2}},
         2,
         4},
        {"times of no element is 1", AGGREGATEFUNCTION::TIMES, {}, 1, 1},
        {"times of 2 and 3 possible", AGGREGATEFUNCTION::TIMES, {{E::POSSIBLE, 2}, {E::POSSIBLE, 3}}, 1, 6},
        {"times with a true 0",
         AGGREGATEFUNCTION::TIMES,
         {{E::TRUE, 0}, {E::POSSIBLE, 0}, {E::POSSIBLE, 3}},
         0,
         0},
    };
    for (const BOUNDS_CASE &c : cases) {
        AGGREGATE_BOUNDS b = run(c.kind, c.events);
        EXPECT_EQ(b.lowerBound, c.lower) << c.name;
        EXPECT_EQ(b.upperBound, c.upper) << c.name;
    }
}

// A lagging undefined extreme (2147483647: propagation found no undefined element) and one
// never set (-2147483648) both mean that only the true elements count.
TEST(AggregateBounds, MinWithoutUndefinedElementsIsItsTrueExtreme) {
    auto min = AGGREGATEFUNCTION::create(AGGREGATEFUNCTION::MIN, {}, {});
    AGGREGATE_BOUNDS b = *min;
    min->updateBounds(b, 6, true);
    EXPECT_EQ(b.lowerBound, 6);
    b.undefinedExtreme = INT_MAX;
    min->updateBounds(b, 9, false);
    EXPECT_EQ(b.lowerBound, 6);
    EXPECT_EQ(b.upperBound, 6);
}

TEST(AggregateBounds, GuardsDecideFromTheBounds) {
    GUARD_VALUES oneToTwo{1, true, 2, true};
    EXPECT_TRUE(oneToTwo.isCertainlyTrue({1, 2}));
    EXPECT_FALSE(oneToTwo.isCertainlyTrue({0, 2}));
    EXPECT_TRUE(oneToTwo.canBeTrue({0, 1}));
    EXPECT_FALSE(oneToTwo.canBeTrue({3, 5}));
    GUARD_VALUES strict{1, false, 3, false};  // 1 < x < 3
    EXPECT_TRUE(strict.isCertainlyTrue({2, 2}));
    EXPECT_FALSE(strict.canBeTrue({3, 3}));
    EXPECT_FALSE((GUARD_VALUES{4, true, 3, true}).canBeTrue({0, 10}));
    // 2147483647 is the absent upper guard: a sum may pass it and still lie within.
    GUARD_VALUES noUpper{1, false, INT_MAX, true};
    EXPECT_TRUE(noUpper.isCertainlyTrue({2999999994LL, 2999999994LL}));
    EXPECT_TRUE(noUpper.canBeTrue({0, 2999999994LL}));
    EXPECT_FALSE(noUpper.canBeTrue({0, 1}));
    EXPECT_EQ(noUpper.highest(), LLONG_MAX);
}

// A set already in the set table is shared by copies; any other set is copied.
TEST(AggregateBounds, CopiesShareOnlyEnteredSets) {
    auto function = AGGREGATEFUNCTION::create(AGGREGATEFUNCTION::MAX, {}, {});
    function->groundSet = std::make_shared<GROUND_SET>();
    function->updateBounds(7);
    auto copy = function->newAggregateFunction();
    EXPECT_NE(copy->groundSet, function->groundSet);
    EXPECT_EQ(copy->upperBound, 7);
    EXPECT_EQ(copy->undefinedExtreme, 7);
    function->setIndex = AGGREGATEFUNCTION::shareGroundSet(*function->groundSet);
    EXPECT_EQ(AGGREGATEFUNCTION::shareGroundSet(GROUND_SET()), function->setIndex);
    function->groundSet = AGGREGATEFUNCTION::i2hAggregateSetTable[function->setIndex];
    EXPECT_EQ(function->newAggregateFunction()->groundSet, function->groundSet);
}

}  // namespace
