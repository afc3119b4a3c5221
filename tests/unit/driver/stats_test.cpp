// The statistics: the stopwatch's arithmetic and print form, the tallies of the full
// grounding, and the final report with fixed timer values.
#include "driver/stats.hpp"

#include <gtest/gtest.h>

#include <string>

#include "../parser/parse_fixture.hpp"

namespace {

TEST(Timer, PrintsSecondsAndSixDigitMicroseconds) {
    struct Case {
        TIMER timer;
        const char *text;
    } cases[] = {{TIMER::of(3, 5), "3.000005"},
                 {TIMER::of(0, 0), "0.000000"},
                 {TIMER::of(1, 600000) + TIMER::of(2, 500000), "4.100000"},  // carry
                 {TIMER::of(2, 100000) - TIMER::of(1, 200000), "0.900000"},  // borrow
                 {TIMER::of(1, 0) - TIMER::of(2, 0), "TIMING ERROR."}};
    for (const Case &c : cases) {
        std::ostringstream out;
        out << c.timer;
        EXPECT_EQ(out.str(), c.text);
    }
}

class TallyTest : public ParseTest {};

TEST_F(TallyTest, FullGroundingCountsDistinctVariablesOutsideAggregates) {
    parse(
        "tya(X) :- tyb(X,Y), not tyc(Y).\n"
        "tya(X) :- tyb(X,X), #count{Z : tyc(Z)} > 1.\n"
        ":- tyb(X,Y), tyc(X).\n"
        ":- tyc(a).\n");
    EXPECT_EQ(tallyGroundRules(IDB, 4), 16u + 4u);
    EXPECT_EQ(tallyGroundConstraints(Constraints, 4), 16u + 1u);
    EXPECT_EQ(tallyGroundRules(IDB, 65536), 0u + 65536u) << "2^32 wraps to 0";
}

// Options and timers are globals of the run: each test sets what it prints.
class FinalStatisticsTest : public testing::Test {
  protected:
    void SetUp() override {
        for (unsigned t = 0; t < TIMER_COUNT; ++t) timer[t] = TIMER::of(t, 10 * t);
    }
    void TearDown() override {
        resetOptions();
        for (TIMER &t : timer) t = TIMER();
    }
    static std::string report() {
        testing::internal::CaptureStderr();
        PrintFinalStatistics(nullptr);
        return testing::internal::GetCapturedStderr();
    }
};

constexpr const char *kClosing =
    "\n(Timers are informational only and must not be used for benchmarks.  See\n"
    " the benchmark figures under bench/ in the Kesp sources instead.)\n";

TEST_F(FinalStatisticsTest, WithoutSearchTheTotalTimeAnswersBothTimes) {
    OptionStatsLevel = 1;
    EXPECT_EQ(report(), std::string("Time for first answer set : 8.000080\n (including instantiation)\n"
                                    "Time for all answer sets  : 8.000080\n (including instantiation)\n"
                                    "Instantiation time        : 4.000040\n"
                                    "Model Generator time      : 0.000000\n"
                                    "Model Checker time        : 0.000000\n") +
                            kClosing);
}

TEST_F(FinalStatisticsTest, LevelTwoShowsEveryStage) {
    OptionStatsLevel = 2;
    EXPECT_EQ(report(), std::string("Time for first answer set : 8.000080\n (including instantiation)\n"
                                    "Time for all answer sets  : 8.000080\n (including instantiation)\n"
                                    "Parsing                   : 0.000000\n"
                                    "Rewriting-Basic           : 1.000010\n"
                                    "Rewriting-Projection      : 2.000020\n"
                                    "SubsumptionChecking       : 3.000030\n"
                                    "Instantiation time        : 4.000040\n"
                                    " Depgraph                 : 5.000050\n"
                                    " Postprocessing           : 6.000060\n"
                                    " Constraints              : 7.000070\n"
                                    "Model Generator time      : 0.000000\n"
                                    "Model Checker time        : 0.000000\n"
                                    " DS Initialisation        : 0.000000\n"
                                    " Depgraph                 : 0.000000\n"
                                    " Well-founded computation : 0.000000\n"
                                    " PT computation           : 0.000000\n"
                                    " Frontend callbacks       : 0.000000\n"
                                    " Total Model Check time   : 0.000000\n"
                                    " Partial Model Check time : 0.000000\n"
                                    "  Quick Partial Check time: 0.000000\n") +
                            kClosing);
}

}  // namespace
