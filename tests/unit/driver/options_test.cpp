// The command line: option values, list parsing and the option pass over argv.
#include <gtest/gtest.h>

#include <climits>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "driver/dl.hpp"

namespace {

// Collects what is written to std::cerr while it lives.
class CerrCapture {
  public:
    CerrCapture() : old_(std::cerr.rdbuf(text_.rdbuf())) {}
    ~CerrCapture() { std::cerr.rdbuf(old_); }
    std::string str() const { return text_.str(); }

  private:
    std::ostringstream text_;
    std::streambuf *old_;
};

// --- readNumberOption ---

struct NumberCase {
    const char *argument;
    int min, max;
    bool matched;
    int expected;  // the target starts at -1
    bool warns;
};

class ReadNumberOption : public testing::TestWithParam<NumberCase> {};

TEST_P(ReadNumberOption, StoresInRangeValuesAndWarnsOtherwise) {
    const NumberCase &c = GetParam();
    int target = -1;
    CerrCapture err;
    EXPECT_EQ(c.matched, readNumberOption("-N=", c.argument, target, c.min, c.max));
    EXPECT_EQ(c.expected, target);
    std::string warning = "Argument to -N=<n> must be an integer between " + std::to_string(c.min) + " and " +
                          std::to_string(c.max) + " (inclusive) - ignored.\n";
    EXPECT_EQ(c.warns ? warning : "", err.str());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ReadNumberOption,
    testing::Values(NumberCase{"-n=5", 0, 9, false, -1, false},
                    NumberCase{"-N=0", 0, 999999999, true, 0, false},
                    NumberCase{"-N=999999999", 0, 999999999, true, 999999999, false},
                    NumberCase{"-N=1000000000", 0, 999999999, true, -1, true},
                    NumberCase{"-N=+7", 0, 9, true, 7, false}, NumberCase{"-N=-3", -5, 5, true, -3, false},
                    NumberCase{"-N=-6", -5, 5, true, -1, true}, NumberCase{"-N=", 0, 9, true, -1, true},
                    NumberCase{"-N=4x", 0, 9, true, -1, true}, NumberCase{"-N= 4", 0, 9, true, -1, true},
                    NumberCase{"-N=99999999999999999999999", 0, 9, true, -1, true}));

// --- the cost-bound and heuristic lists ---

struct ListCase {
    bool costBound;
    const char *text;
    std::vector<unsigned> values;
    const char *warnings;
};

class UnsignedLists : public testing::TestWithParam<ListCase> {};

TEST_P(UnsignedLists, KeepTheEntriesBeforeAFault) {
    const ListCase &c = GetParam();
    std::string argument = std::string("-x=") + c.text;
    std::vector<unsigned> values;
    CerrCapture err;
    if (c.costBound)
        ParseCostBoundSpecification(argument.c_str(), 3, values);
    else
        ParseHeuristicSpecification(argument.c_str(), 3, values);
    EXPECT_EQ(c.values, values);
    EXPECT_EQ(c.warnings, err.str());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, UnsignedLists,
    testing::Values(
        ListCase{false, "0,2,15", {0, 2, 15}, ""}, ListCase{false, "7", {7}, ""},
        ListCase{false, "", {}, "Warning: Empty heuristic specification. Using default heuristic.\n"},
        ListCase{false, "1,2,", {1, 2}, "Warning: Heuristic specification terminated by comma.\n"},
        ListCase{false, "1;2", {1}, "Warning: Heuristic specification contains a bad delimiter: ';'\n"},
        ListCase{false, "1,x,3", {1}, "Warning: Heuristic specification is bad: 'x,3'\n"},
        ListCase{false,
                 "_",
                 {},
                 "Warning: Heuristic specification is bad: '_'\n"
                 "Warning: Empty heuristic specification. Using default heuristic.\n"},
        ListCase{false, "1,,2", {1}, "Warning: Heuristic specification is bad: ',2'\n"},
        ListCase{false, "1,99999999999", {1}, "Warning: Heuristic specification is bad: '99999999999'\n"},
        ListCase{true, "_,3", {UINT_MAX, 3}, ""},
        ListCase{true, "", {}, "Warning: Empty costbound specification. Using default costbound.\n"},
        ListCase{true, "_,3,", {UINT_MAX, 3}, "Warning: costbound specification terminated by comma.\n"},
        ListCase{true, "2_", {2}, "Warning: costbound specification contains a bad delimiter: '_'\n"},
        ListCase{true,
                 "-1",
                 {},
                 "Warning: costbound specification is bad: '-1'\n"
                 "Warning: Empty costbound specification. Using default costbound.\n"}));

TEST(UnsignedLists, AppendToWhatIsThere) {
    std::vector<unsigned> values{9};
    ParseHeuristicSpecification("--heuristic=1,2", 12, values);
    EXPECT_EQ((std::vector<unsigned>{9, 1, 2}), values);
}

// --- ParseFilteredPredicates ---

struct FilterCase {
    const char *text;
    std::vector<std::string> names;
};

class FilteredPredicates : public testing::TestWithParam<FilterCase> {};

TEST_P(FilteredPredicates, SplitAtCommas) {
    std::set<std::string, PredicateNameLess> set;
    ParseFilteredPredicates(GetParam().text, set);
    EXPECT_EQ(GetParam().names, std::vector<std::string>(set.begin(), set.end()));
}

INSTANTIATE_TEST_SUITE_P(Cases, FilteredPredicates,
                         testing::Values(FilterCase{"", {}}, FilterCase{"p", {"p"}},
                                         FilterCase{"q,p", {"p", "q"}}, FilterCase{"p,", {"p"}},
                                         FilterCase{",p", {"", "p"}}, FilterCase{"p,,q", {"", "p", "q"}},
                                         FilterCase{",", {""}}));

// --- the option pass ---

class CommandLine : public testing::Test {
  protected:
    // Runs the option pass over "kesp" and words (string literals, so the file names stay valid).
    RunSettings read(std::vector<const char *> words) {
        std::vector<char *> argv{const_cast<char *>("kesp")};
        for (const char *word : words) argv.push_back(const_cast<char *>(word));
        return readCommandLine(static_cast<int>(argv.size()), argv.data());
    }

    void TearDown() override { resetOptions(); }

    CerrCapture err_;
};

TEST_F(CommandLine, NumberOfAnswerSets) {
    EXPECT_EQ(0u, read({"-n=all"}).models);
    EXPECT_EQ(7u, read({"-n=7"}).models);
    EXPECT_EQ(0u, read({"-n=7", "-n="}).models);
    EXPECT_EQ(0u, read({"-n=abc"}).models);
}

TEST_F(CommandLine, FilesAndRequestsKeepTheirOrder) {
    RunSettings run = read({"a.lp", "--print-idb", "b.lp", "--", "--print-interpret", "-OM-"});
    EXPECT_EQ((std::vector<std::string>{"a.lp", "b.lp"}),
              std::vector<std::string>(run.files.begin(), run.files.end()));
    EXPECT_TRUE(run.readStdin);
    EXPECT_TRUE(run.specialModelChecker);
    EXPECT_EQ(PRINT_IDB | PRINT_INTERPRET, run.printRequests);
    EXPECT_EQ(RunSettings::Outcome::Run, run.outcome);
}

TEST_F(CommandLine, DisablingOptimizationsKeepsRuleDeletionAndYieldsToLaterOptions) {
    read({"-ORdr-", "-OS", "-O0", "-OGp"});
    EXPECT_TRUE(OptionRewriteDeleteRules);
    EXPECT_TRUE(OptionGroundingProp);
    EXPECT_FALSE(OptionSubsumptionChecking);
    EXPECT_FALSE(OptionRewrite);
    EXPECT_FALSE(OptionUseHeuristics);
    EXPECT_EQ(0, OptionGroundingReorder);
}

TEST_F(CommandLine, ExactOptionsDoNotMatchLongerWords) {
    read({"-FDmincost"});
    EXPECT_EQ(FRONTEND_DIAGNOSIS, OptionFrontend);
    EXPECT_EQ(3, FDiag);
    read({"-stats++", "-FPsec"});
    EXPECT_EQ(2, OptionStatsLevel);
    EXPECT_EQ(FRONTEND_K, OptionFrontend);
    EXPECT_EQ(1, FPlan);
}

TEST_F(CommandLine, SecurePlanningCheckSelectsTheFrontendEvenWhenIgnored) {
    read({"-FP", "-FPcheck=3"});
    EXPECT_EQ(FRONTEND_K, OptionFrontend);
    EXPECT_EQ(1, FPlan);
    EXPECT_EQ(0, FPcheck);
    read({"-FPcheck=2"});
    EXPECT_EQ(1, FPcheck);
}

// The run names the option that chose a front-end it cannot run, so every front-end
// option must record itself, and the last one wins.
TEST_F(CommandLine, EveryFrontendOptionIsRecordedAsWritten) {
    for (const char *option : {"-brave", "-FB", "-cautious", "-FC", "-FD", "-FDmincost", "-FDmin",
                               "-FDsingle", "-FR", "-FRmin", "-FRsingle", "-FPc", "-FP", "-FPopt", "-FPsec",
                               "-FPcheck=1", "-FPsoundcheck=2", "-FPcompletecheck=7", "-FS"}) {
        RunSettings run = read({"-FD", option, "-n=1"});
        ASSERT_NE(nullptr, run.frontendOption) << option;
        EXPECT_STREQ(option, run.frontendOption);
    }
    EXPECT_EQ(nullptr, read({"-DBSupport", "-n=1"}).frontendOption);
}

TEST_F(CommandLine, OutOfRangeIntegerBoundLeavesItUnset) {
    read({"-N=1000000000"});
    EXPECT_EQ(-1, MaxInteger);
    read({"-N=20"});
    EXPECT_EQ(20, MaxInteger);
}

TEST_F(CommandLine, CostBoundIsSetEvenWhenEmpty) {
    EXPECT_EQ((std::vector<unsigned>{UINT_MAX, 3}), read({"-costbound=_,3"}).costBound);
    EXPECT_TRUE(OptionCostBound);
    OptionCostBound = false;
    EXPECT_TRUE(read({"-costbound="}).costBound.empty());
    EXPECT_TRUE(OptionCostBound);
}

TEST_F(CommandLine, HelpLicenceAndUnknownOptionsEndThePass) {
    struct Case {
        std::vector<const char *> words;
        RunSettings::Outcome outcome;
    };
    for (const Case &c :
         {Case{{"-help", "-v"}, RunSettings::Outcome::Help}, Case{{"-h", "-v"}, RunSettings::Outcome::Help},
          Case{{"-license", "-v"}, RunSettings::Outcome::License},
          Case{{"-bogus", "-v"}, RunSettings::Outcome::BadOption},
          Case{{"-", "-v"}, RunSettings::Outcome::BadOption},
          Case{{"-helpme", "-v"}, RunSettings::Outcome::BadOption}}) {
        EXPECT_EQ(c.outcome, read(c.words).outcome) << c.words[0];
        EXPECT_EQ(0, OptionVerbosity) << c.words[0];
    }
}

}  // namespace
