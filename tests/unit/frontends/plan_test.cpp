// The planning parser: what each statement files in the planning state, the goal and its
// plan length, and the print form of the records that error messages quote.
#include "frontends/plan.hpp"

#include <gtest/gtest.h>

#include <cstdio>
#include <sstream>
#include <string>

#include "parser/parser.hpp"

namespace {

class PlanParseTest : public testing::Test {
  protected:
    void SetUp() override { reset(); }
    void TearDown() override { reset(); }

    // The planning state is process-wide and never reset by the system: a run reads one problem.
    static void reset() {
        fluents = PREDICATE_NAMES();
        actions = PREDICATE_NAMES();
        declarations.clear();
        krules.clear();
        Goal.reset();
        maxActionArity = declType = 0;
        init = timeAllowed = costsUsed = costLevelsUsed = false;
        minActions = maxActions = 0;
        maxPlanLength = maxPlanLengthParsed = -1;
        FPlan = 0;
        plan_settings = PlanSettings();
        parser_errors = 0;
    }

    // Parses text as the planning file t.plan; returns what was written to standard error.
    static std::string parse(const std::string &text) {
        FILE *file = std::tmpfile();
        std::fwrite(text.data(), 1, text.size(), file);
        std::rewind(file);
        ParserStateInternal = false;
        parser_file = "t.plan";
        parser_line = 1;
        testing::internal::CaptureStderr();
        parsePlan(file);
        std::string errors = testing::internal::GetCapturedStderr();
        ParserStateInternal = true;
        std::fclose(file);
        return errors;
    }

    template <class T>
    static std::string text(const T &item) {
        std::ostringstream out;
        out << item;
        return out.str();
    }
};

TEST_F(PlanParseTest, InertialOverSeveralLiteralsCarriesTheEarlierOnes) {
    EXPECT_EQ(parse("fluents: f. g.\nalways: inertial f, -g.\n"), "");
    ASSERT_EQ(krules.size(), 2u);
    EXPECT_EQ(text(krules[0]), "caused f if not -f after f.");
    EXPECT_EQ(text(krules[1]), "caused -g if not -f,not g after f,-g.");
}

TEST_F(PlanParseTest, StatementsBecomeTheirRecords) {
    EXPECT_EQ(parse("fluents: f(X) requires d(X).\nactions: a.\n"
                    "always: nonexecutable a if f(1). executable a if f(2). total f(3) after a.\n"
                    "  default f(4). forbidden f(5) after a. caused false if f(6).\n"
                    "initially: f(7).\n"),
              "");
    std::string expected[] = {"caused false after f(1),a.",
                              "executable a if f(2).",
                              "total f(3) after a.",
                              "caused f(4) if not -f(4).",
                              "caused false if f(5) after a.",
                              "caused false if f(6).",
                              "caused f(7)."};
    ASSERT_EQ(krules.size(), std::size(expected));
    for (size_t i = 0; i < krules.size(); ++i) EXPECT_EQ(text(krules[i]), expected[i]) << i;
    EXPECT_TRUE(krules.back().initial);
    EXPECT_FALSE(krules[1].initial);
}

TEST_F(PlanParseTest, CostsJoinWeightAndLevel) {
    EXPECT_EQ(
        parse("actions: a costs 2. b(X) requires d(X) costs time:3 where c(X,time). e costs W where w(W).\n"),
        "");
    ASSERT_EQ(declarations.size(), 3u);
    EXPECT_EQ(*declarations[0].costs, "2:1");
    EXPECT_EQ(*declarations[1].costs, "T$1:3");
    EXPECT_EQ(*declarations[2].costs, "W:1");
    EXPECT_TRUE(costsUsed && costLevelsUsed);
    EXPECT_EQ(text(declarations[1]), "actions: b(X) requires d(X) costs T$1:3 where c(X,T$1).");
    EXPECT_EQ(maxActionArity, 1);
}

// The written length counts only without -planlength=; a later goal replaces an earlier one.
TEST_F(PlanParseTest, GoalsAndTheirLengths) {
    struct Case {
        int option;
        const char *goals;
        int parsed;
        const char *warning;
    } cases[] = {
        {-1, "goal: f ? (4)\n", 4, ""},
        {6, "goal: f ? (4)\n", -1, ""},
        {-1, "goal: f ? (4)\ngoal: -f ?\n", -1, "Warning: goal: -f? (0) replaces goal:f? (4)\n"},
        {-1, "goal: f ?\ngoal: -f ? (2)\n", 2, "Warning: goal: -f? (2) replaces goal: f? (0)\n"},
        {6, "goal: f ? (4)\ngoal: -f ? (2)\n", -1, "Warning: goal: -f? (6) replaces goal: f? (6)\n"},
    };
    for (const Case &c : cases) {
        reset();
        maxPlanLength = c.option;
        EXPECT_EQ(parse(std::string("fluents: f.\n") + c.goals), c.warning) << c.goals;
        EXPECT_EQ(maxPlanLengthParsed, c.parsed) << c.goals;
        ASSERT_TRUE(Goal) << c.goals;
        EXPECT_EQ(text(*Goal), c.warning[0] ? "-f" : "f") << c.goals;
    }
}

// noConcurrency bounds the actions per step only when no option did.
TEST_F(PlanParseTest, NoConcurrencyGivesWayToTheOptions) {
    struct Case {
        int min, max, maxAfter;
    } cases[] = {{0, 0, 1}, {0, 3, 3}, {2, 0, 0}};
    for (const Case &c : cases) {
        reset();
        minActions = c.min;
        maxActions = c.max;
        EXPECT_EQ(parse("always: noConcurrency.\n"), "");
        EXPECT_EQ(maxActions, c.maxAfter);
    }
}

TEST_F(PlanParseTest, SecurePlanAddsToEveryVariantButTheOptimistic) {
    struct Case {
        int before, after;
    } cases[] = {{0, 1}, {4, 5}, {2, 2}, {1, 1}};
    for (const Case &c : cases) {
        reset();
        FPlan = c.before;
        EXPECT_EQ(parse("always: securePlan.\n"), "");
        EXPECT_EQ(FPlan, c.after);
    }
}

TEST_F(PlanParseTest, LanguageCGuessesEveryDeclaredAtom) {
    plan_settings.languageC = true;
    EXPECT_EQ(parse("fluents: f.\nactions: a.\nalways: caused f if f after a.\n"), "");
    ASSERT_EQ(krules.size(), 3u);
    EXPECT_TRUE(krules[0].initial && krules[0].guess);
    EXPECT_FALSE(krules[1].initial);
    EXPECT_TRUE(krules[1].guess);
    EXPECT_FALSE(declarations[1].initial);
}

TEST_F(PlanParseTest, ASyntaxErrorCountsOnceAndSkipsTheRest) {
    EXPECT_EQ(parse("fluents: f(.\nfluents: g(a).\n"), "t.plan: line 1: syntax error.\n");
    EXPECT_EQ(parser_errors, 1u);
    EXPECT_TRUE(declarations.empty());
}

}  // namespace
