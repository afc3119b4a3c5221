#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "ground_fixture.hpp"

namespace {

// --- comparison and combination of look-ahead results ---

HeuristicCounters counters(std::initializer_list<std::pair<int64_t HeuristicCounters::*, int64_t>> values,
                           unsigned levels = 0) {
    HeuristicCounters c(levels);
    for (auto [field, value] : values) c.*field = value;
    return c;
}

using H = HeuristicCounters;

struct CRITERION_CASE {
    unsigned index;
    HeuristicCounters c1, c2;
    int64_t expected;
};

TEST(HeuristicComparison, CriteriaByIndex) {
    const CRITERION_CASE cases[] = {
        {0, counters({{&H::mbtEliminated, 3}, {&H::mbtIntroduced, 1}}), counters({{&H::mbtEliminated, 1}}),
         1},
        {1000, counters({{&H::mbtEliminated, 3}, {&H::mbtIntroduced, 1}}), counters({{&H::mbtEliminated, 1}}),
         -1},
        // Exactly one side eliminated nothing: undecided.
        {1, counters({{&H::mbtIntroduced, 2}}), counters({{&H::mbtEliminated, 1}}), 0},
        {1, counters({{&H::mbtEliminated, 2}}), counters({{&H::mbtEliminated, 1}}), 1},
        {5, counters({{&H::mbt3Eliminated, 4}}), counters({{&H::mbtEliminated, 1}}), 0},
        {6, counters({{&H::satisfiedCount, 2}}), counters({{&H::satisfiedCount, 5}}), -3},
        {13, counters({{&H::mbtEliminated, 1}}), counters({}), 1},
        {14, counters({{&H::mbt2Introduced, 1}}), counters({{&H::mbtEliminated, 1}}), 3},
        {16, counters({{&H::pvcEliminated, 1}, {&H::pvcIntroduced, 3}}), counters({}), -2},
        {21, counters({{&H::undefEliminated, 7}}), counters({{&H::undefEliminated, 2}}), 5},
        {29, counters({{&H::mbt2Introduced, 1}}), counters({}), 24},
        {34, counters({{&H::mbt3Introduced, 1}}), counters({}), 3},
        // All equal: the mbt3Eliminated tie counts for the first.
        {12, counters({}), counters({}), 1},
        {12, counters({{&H::pvcEliminated, 2}}), counters({}), 2},
        {12, counters({{&H::pvcEliminated, 2}}), counters({{&H::mbtEliminated, 9}}), -9},
        {2012, counters({}), counters({}), 1},
        // Without cost vectors the cost criteria say nothing.
        {7, counters({}), counters({}), 0},
    };
    for (const CRITERION_CASE &c : cases)
        EXPECT_EQ(GreaterEqualHeuristic::compareByIndex(c.index, c.c1, c.c2), c.expected)
            << "index " << c.index;
}

TEST(HeuristicComparison, CostCriteria) {
    HeuristicCounters cheap(2), dear(2);
    cheap.heurCost->add(2, 1000);
    dear.heurCost->add(2, 1000);
    dear.heurCost->add(1, 5000);
    dear.elimWCCost->add(1, 3000);
    EXPECT_EQ(GreaterEqualHeuristic::compareByIndex(7, cheap, dear), 1);
    EXPECT_EQ(GreaterEqualHeuristic::compareByIndex(8, cheap, dear), -1);
    EXPECT_EQ(GreaterEqualHeuristic::compareByIndex(12, dear, cheap), -1);
}

TEST(HeuristicComparison, UnknownIndexEndsTheRun) {
    EXPECT_EXIT(GreaterEqualHeuristic::compareByIndex(17, H(0), H(0)), testing::ExitedWithCode(1),
                "17: Invalid heuristic comparison index\\.");
}

TEST(HeuristicComparison, NumberCombinations) {
    struct {
        unsigned method;
        int64_t x, y, expected;
    } cases[] = {{0, 2, 3, 5},    {1, 2, 3, 6},  {2, 2, 3, 6149}, {2, -2, 3, 6145},
                 {2, -2, -3, -5}, {3, 2, 3, 12}, {4, 2, 3, 7},    {5, 2, 3, 2},
                 {6, 2, 3, 3},    {7, 2, 3, 12}, {8, -2, 3, 1},   {9, 2, 3, 0}};
    for (auto c : cases)
        EXPECT_EQ(GreaterEqualHeuristic::CombineHeuristics(c.method, c.x, c.y), c.expected)
            << "method " << c.method;
}

TEST(HeuristicComparison, CounterCombinations) {
    std::vector<unsigned> sequence{0}, combination{0};
    GreaterEqualHeuristic compare(sequence, combination, 1);
    HeuristicCounters x = counters({{&H::mbtEliminated, 2}, {&H::satisfiedCount, 1}}, 1);
    HeuristicCounters y = counters({{&H::mbtEliminated, 1}, {&H::satisfiedCount, 4}}, 1);
    x.heurCost->add(1, 2000);
    y.heurCost->add(1, 3000);
    HeuristicCounters out(1);
    compare.CombineHeuristics(3, x, y, out);
    EXPECT_EQ(out.mbtEliminated, 6);
    EXPECT_EQ(out.heurCost->values[0], 2001u * 3001u);
    compare.CombineHeuristics(5, x, y, out);  // the worse by criterion 0 is y
    EXPECT_EQ(out.satisfiedCount, 4);
    compare.CombineHeuristics(6, x, x, out);
    EXPECT_EQ(out.satisfiedCount, 1);
    compare.CombineHeuristics(7, x, y, out);  // 2x + 2y + y
    EXPECT_EQ(out.satisfiedCount, 14);
    EXPECT_EQ(out.heurCost->values[0], 13000u);
    // Combined costs saturate at 2^32-1 thousandths instead of wrapping around.
    compare.CombineHeuristics(2, x, y, out);
    EXPECT_EQ(out.heurCost->values[0], 0xFFFFFFFFu);
    HeuristicCounters sum = x + y * 2;
    EXPECT_EQ(sum.mbtEliminated, 4);
    EXPECT_EQ(sum.heurCost->values[0], 8000u);
}

TEST(HeuristicComparison, Printing) {
    HeuristicCounters c =
        counters({{&H::mbtEliminated, 1}, {&H::mbtIntroduced, 2}, {&H::undefEliminated, 3}}, 1);
    c.heurCost->add(1, 1500);
    std::ostringstream out;
    out << c;
    EXPECT_EQ(
        out.str(),
        "-mbt/+mbt/-mbt2/+mbt2/-mbt3/+mbt3/-c/-pvc/-pvc2/-pvc3/+pvc/+pvc2/+pvc3/-undef/heurCost/elimWCCost: "
        "1/2/0/0/0/0/0/0/0/3/<[1.500:1]>/<[0:1]>");
    HeuristicItem item(0, false);
    item.atom = GATOM(ATOM("heurPrintAtom", nullptr, PREDICATE_NAMES::TYPE_UNDEF)).getIndex();
    item.negative = true;
    out.str("");
    out << item;
    EXPECT_EQ(
        out.str(),
        "not heurPrintAtom (-mbt/+mbt/-mbt2/+mbt2/-mbt3/+mbt3/-c/-pvc/-pvc2/-pvc3/+pvc/+pvc2/+pvc3/-undef/"
        "heurCost/elimWCCost: 0/0/0/0/0/0/0/0/0/0//)");
}

// --- the search with heuristics ---

// The search under heuristics settings that each test may change before it searches.
class HeuristicSearchTest : public GeneratorTest {
  protected:
    // Runs the search; returns the answer sets in the order found, as the program's atom
    // names, e.g. "b d".
    // With weak constraints every improvement is reported.
    std::vector<std::string> search(GroundProgram &p, std::vector<std::string> names, unsigned levels = 0) {
        freezeGroundAtoms();
        atoms().clear();
        models().clear();
        for (const std::string &name : names) atoms().emplace_back(name, p[name]);
        generator = std::make_unique<MODEL_GENERATOR>(
            p.rules, p.constraints, p.weakConstraints, nullptr, nullptr, nullptr, models_, nullptr,
            MODEL_GENERATOR::FLAG_CHECK_STABILITY, record, nullptr, false, nullptr, levels > 0, levels > 0,
            levels > 0, false, levels, 0, std::vector<unsigned>{0, 2, 4, 15, 7, 8, 9},
            std::vector<unsigned>(7, 0), settings);
        generator->run();
        return models();
    }

    static std::vector<std::pair<std::string, uint32_t>> &atoms() {
        static std::vector<std::pair<std::string, uint32_t>> list;
        return list;
    }
    static std::vector<std::string> &models() {
        static std::vector<std::string> list;
        return list;
    }
    static bool record(MODEL_GENERATOR *, const INTERPRET *, const GINTERPRET *model) {
        std::string text;
        for (auto &[name, atom] : atoms())
            if (isTrue((*model)[atom])) text += (text.empty() ? "" : " ") + name;
        models().push_back(text);
        return true;
    }

    GeneratorSettings settings;

  private:
    unsigned models_ = 0;
};

using Answers = std::vector<std::string>;

// Equally good items: the newer comes first, and a disjunction's partner is derived from
// the look-ahead of its first atom.
TEST_F(HeuristicSearchTest, EqualItemsNewestFirst) {
    GroundProgram p("heurNewest");
    p.add("a v b.").add("c v d.");
    EXPECT_EQ(search(p, {"a", "b", "c", "d"}), (Answers{"b d", "a d", "b c", "a c"}));
    EXPECT_EQ(generator->lookaheads, 6u);  // a and its complement, c and its complement, at two levels
    EXPECT_EQ(generator->choicePoints, 2u);
    EXPECT_EQ(generator->inconsistentLookaheads, 0u);
}

// A cache of one: each equally good item replaces the one held, and every choice needs a
// fresh round of look-aheads.
TEST_F(HeuristicSearchTest, CacheOfOneKeepsTheNewest) {
    GroundProgram p("heurCacheOne");
    p.add("a v b.").add("c v d.");
    settings.ptCacheSize = 1;
    EXPECT_EQ(search(p, {"a", "b", "c", "d"}), (Answers{"b d", "a d", "b c", "a c"}));
    EXPECT_EQ(generator->choicePoints, 3u);
}

// A cache of no item would leave atoms open at a candidate; it holds one.
TEST_F(HeuristicSearchTest, EmptyCacheIsOne) {
    GroundProgram p("heurCacheNone");
    p.add("a v b.").add("c v d.");
    settings.ptCacheSize = 0;
    EXPECT_EQ(search(p, {"a", "b", "c", "d"}), (Answers{"b d", "a d", "b c", "a c"}));
}

// a true violates a constraint: its complement is asserted at once, b becomes true, and b is
// no candidate any more when the pass reaches it.
TEST_F(HeuristicSearchTest, FailedLookaheadForcesTheComplement) {
    GroundProgram p("heurFailed");
    p.add("a v b.").add("c v d.").add(":- a, c.").add(":- a, d.");
    EXPECT_EQ(search(p, {"a", "b", "c", "d"}), (Answers{"b d", "b c"}));
    EXPECT_EQ(generator->inconsistentLookaheads, 1u);
    EXPECT_EQ(generator->lookaheads, 3u);
    EXPECT_EQ(generator->choicePoints, 1u);
}

// Every look-ahead fails on both sides of one atom: the level has no answer set.
TEST_F(HeuristicSearchTest, ContradictionWhileForcingPrunes) {
    GroundProgram p("heurPrune");
    p.add("a v b.").add("c v d.").add(":- a, c.").add(":- a, d.").add(":- b, c.").add(":- b, d.");
    EXPECT_EQ(search(p, {"a", "b", "c", "d"}), Answers{});
    EXPECT_EQ(generator->pruningLookaheads, 1u);
}

// Negative PTs come from negative body literals; without them, from the heads of rules
// whose positive body is decided.
TEST_F(HeuristicSearchTest, NegativeAndPositivePTs) {
    GroundProgram p("heurSigns");
    p.add("a :- not b.").add("b :- not a.").add("c :- not a.");
    settings.considerComplementaryPT = false;
    Answers negative = search(p, {"a", "b", "c"});
    EXPECT_EQ(generator->lookaheads, 2u);  // not a, not b
    settings.useOldPTs = false;
    Answers positive = search(p, {"a", "b", "c"});
    EXPECT_EQ(generator->lookaheads, 3u);  // a, b, c
    std::sort(negative.begin(), negative.end());
    std::sort(positive.begin(), positive.end());
    EXPECT_EQ(negative, (Answers{"a", "b c"}));
    EXPECT_EQ(positive, negative);
}

// The complement goes first when its look-ahead was better, unless that is switched off:
// b comes first (the newer of two equal items), and b true costs what b false saves.
TEST_F(HeuristicSearchTest, ComplementFirst) {
    GroundProgram p("heurComplement");
    p.add("a v b.").add(":~ b. [1:1]");
    EXPECT_EQ(search(p, {"a", "b"}, 1), Answers{"a"});
    settings.canChooseComplementaryPT = false;
    EXPECT_EQ(search(p, {"a", "b"}, 1), (Answers{"b", "a"}));
}

}  // namespace
