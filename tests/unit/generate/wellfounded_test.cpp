#include <gtest/gtest.h>
#include <malloc.h>

#include <algorithm>
#include <chrono>
#include <deque>
#include <iostream>
#include <numeric>
#include <random>

#include "ground_fixture.hpp"

namespace {

using WellFoundedTest = GeneratorTest;

constexpr unsigned NO_GUS = MODEL_GENERATOR::FLAG_CHECK_STABILITY;

// A program, the generator flags, and what the well-founded pass leaves.
struct WELL_FOUNDED_CASE {
    std::vector<const char *> program;
    unsigned flags;
    bool consistent;
    std::vector<std::pair<const char *, TruthValue>> expected;
};

TEST_F(WellFoundedTest, KnownPrograms) {
    constexpr unsigned GUS = MODEL_GENERATOR::FLAG_CHECK_STABILITY | MODEL_GENERATOR::FLAG_COMPUTE_GUS;
    const WELL_FOUNDED_CASE cases[] = {
        // Positive loops are unfounded; without unfounded sets the search must decide them.
        {{"a :- b.", "b :- a."}, GUS, true, {{"a", FALSE}, {"b", FALSE}}},
        {{"a :- b.", "b :- a."}, NO_GUS, true, {{"a", UNDEFINED}, {"b", UNDEFINED}}},
        {{"a :- a."}, GUS, true, {{"a", FALSE}}},
        {{"a :- b.", "b :- a.", "b :- not c.", "c :- not b."},
         GUS,
         true,
         {{"a", UNDEFINED}, {"b", UNDEFINED}}},
        // A loop that must be true but is unfounded.
        {{"a :- b.", "b :- a.", ":- not a."}, GUS, false, {}},
        // Even and odd negative loops stay open; a stratified chain is decided.
        {{"a :- not b.", "b :- not a."}, GUS, true, {{"a", UNDEFINED}, {"b", UNDEFINED}}},
        {{"a :- not a."}, GUS, true, {{"a", UNDEFINED}}},
        {{"w1 :- not w2.", "w2 :- not w3."},
         GUS,
         true,
         {{"w1", FALSE}, {"w2", TRUE_FROM_UNDEFINED}, {"w3", FALSE}}},
        // Disjunction: open; a head cycle is left to the stability check.
        {{"a v b."}, GUS, true, {{"a", UNDEFINED}, {"b", UNDEFINED}}},
        {{"a v b.", "a :- b.", "b :- a."}, GUS, true, {{"a", UNDEFINED}, {"b", UNDEFINED}}},
        {{"a v b.", "c :- a.", "c :- b.", "d :- c, not e."},
         GUS,
         true,
         {{"c", UNDEFINED}, {"d", UNDEFINED}, {"e", FALSE}}},
        // Facts, and constraints with one literal left.
        {{"a.", "b :- a, not c."},
         GUS,
         true,
         {{"a", TRUE_FROM_UNDEFINED}, {"b", TRUE_FROM_UNDEFINED}, {"c", FALSE}}},
        {{"a.", ":- a."}, GUS, false, {}},
        {{"a v b.", ":- a."}, GUS, true, {{"a", FALSE}, {"b", TRUE_FROM_UNDEFINED}}},
        {{"a v b.", ":- not a."}, GUS, true, {{"a", TRUE_FROM_MUST_BE_TRUE}, {"b", FALSE}}},
    };
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE("case " + std::to_string(i));
        GATOM::frozen = false;
        GroundProgram p("wf_case" + std::to_string(i));
        for (const char *statement : cases[i].program) p.add(statement);
        for (const auto &[name, value] : cases[i].expected) p.atom(name);
        ASSERT_EQ(wellFounded(p, cases[i].flags), cases[i].consistent);
        for (const auto &[name, value] : cases[i].expected) EXPECT_EQ((*I)[p[name]], value) << name;
    }
}

TEST_F(WellFoundedTest, AtomsWithoutRulesAreFalseAndPropagatedOnlyWhereTheyOccur) {
    GroundProgram p("wf_norule");
    p.add("a :- b.");
    uint32_t elsewhere = p["z"];
    ASSERT_TRUE(wellFounded(p));
    EXPECT_EQ((*I)[p["b"]], FALSE);
    EXPECT_EQ((*I)[p["a"]], FALSE);
    EXPECT_EQ((*I)[elsewhere], FALSE);
    // b and a were propagated; z, like every atom of other programs, was set silently.
    EXPECT_EQ(generator->currentCounters.undefEliminated, 2);
}

// The loop a, b is supported only through c; once c is lost, the whole loop is unfounded.
TEST_F(WellFoundedTest, UnfoundedSetsAreRecomputedWhenSupportIsLost) {
    GroundProgram p("wf_repeat");
    p.add("a :- b.").add("b :- a.").add("b :- c.").add("c :- not d.").add("d :- not c.");
    ASSERT_TRUE(wellFounded(p));
    ASSERT_TRUE(generator->gusEnabled());
    EXPECT_EQ((*I)[p["a"]], UNDEFINED);
    ASSERT_TRUE(assume(p["d"], TRUE_FROM_UNDEFINED));
    EXPECT_EQ((*I)[p["c"]], FALSE);
    EXPECT_EQ((*I)[p["a"]], FALSE);
    EXPECT_EQ((*I)[p["b"]], FALSE);
    generator->closeLevel(*I);
    EXPECT_EQ((*I)[p["a"]], UNDEFINED);
    // A true atom in the loop makes the loss of its support a contradiction.
    generator->openLevel(*I);
    generator->assign(p["a"], TRUE_FROM_UNDEFINED, *I);
    generator->assign(p["d"], TRUE_FROM_UNDEFINED, *I);
    EXPECT_FALSE(generator->Propagate(*I));
    generator->closeLevel(*I);
    EXPECT_EQ((*I)[p["a"]], UNDEFINED);
    EXPECT_EQ((*I)[p["d"]], UNDEFINED);
}

// Prints the true atoms, then "|" and the undefined ones.
void printTrueAndUndefined(std::ostream &out, const INTERPRET *, const GINTERPRET *model) {
    out << '{';
    model->printTruthValue(out, TRUE_FROM_UNDEFINED | TRUE_FROM_MUST_BE_TRUE, false);
    out << " | ";
    model->printTruthValue(out, UNDEFINED, false);
    out << '}';
}

TEST_F(WellFoundedTest, DetconsPrintsTheConsequencesAndCanRunAgain) {
    GroundProgram p("wf_det");
    p.add("a :- b.").add("b :- a.").add("c :- not d.").add("d :- not c.").add("e :- not a.");
    build(p);
    std::ostringstream out;
    generator->detcons(out, printTrueAndUndefined);
    generator->detcons(out, printTrueAndUndefined);
    EXPECT_EQ(out.str(), "{wf_det_e | wf_det_c, wf_det_d}\n{wf_det_e | wf_det_c, wf_det_d}\n");
    EXPECT_FALSE(generator->wellFoundedInconsistent);

    GATOM::frozen = false;
    GroundProgram q("wf_det_inconsistent");
    q.add("a.").add(":- a.");
    build(q);
    std::ostringstream inconsistent;
    generator->detcons(inconsistent, printTrueAndUndefined);
    EXPECT_EQ(inconsistent.str(), "Inconsistency!\n");
    EXPECT_TRUE(generator->wellFoundedInconsistent);
}

// win(X) :- move(X,Y), not win(Y), ground over a random graph: one rule per move.
class WinMove {
  public:
    WinMove(const std::string &name, unsigned positions, unsigned maxMoves, unsigned seed)
        : moves(positions) {
        std::mt19937 rng(seed);
        // One position in twenty has no move; the others 1 to maxMoves.
        std::uniform_int_distribution<unsigned> target(0, positions - 1), degree(0, 20 * maxMoves - 1);
        for (unsigned x = 0; x < positions; ++x) {
            std::vector<TERM> argument{TERM(static_cast<int>(x), 0)};
            win.push_back(GATOM(ATOM(name, &argument, PREDICATE_NAMES::TYPE_UNDEF)).getIndex());
        }
        for (unsigned x = 0; x < positions; ++x)
            for (unsigned m = degree(rng) < maxMoves ? 0 : 1 + degree(rng) % maxMoves; m > 0; --m) {
                unsigned y = target(rng);
                moves[x].push_back(y);
                auto body = std::make_unique<GCONJUNCTION>();
                body->add(GLITERAL(GATOM::fromIndex(win[y]), true));
                rules.emplace_back(GDISJUNCTION{GATOM::fromIndex(win[x])}, std::move(body));
            }
    }

    // The well-founded model by retrograde analysis: a position without moves is lost, one
    // with a move to a lost position won, one whose moves all reach won positions lost.
    std::vector<TruthValue> solve() const {
        size_t n = moves.size();
        std::vector<std::vector<unsigned>> predecessors(n);
        std::vector<unsigned> open(n);
        for (unsigned x = 0; x < n; ++x) {
            open[x] = static_cast<unsigned>(moves[x].size());
            for (unsigned y : moves[x]) predecessors[y].push_back(x);
        }
        std::vector<TruthValue> value(n, UNDEFINED);
        std::deque<unsigned> decided;
        for (unsigned x = 0; x < n; ++x)
            if (open[x] == 0) decided.push_back(x), value[x] = FALSE;
        for (; !decided.empty(); decided.pop_front()) {
            unsigned y = decided.front();
            for (unsigned x : predecessors[y]) {
                if (value[x] != UNDEFINED) continue;
                if (value[y] == FALSE) {
                    value[x] = TRUE_FROM_UNDEFINED;
                    decided.push_back(x);
                } else if (--open[x] == 0) {
                    value[x] = FALSE;
                    decided.push_back(x);
                }
            }
        }
        return value;
    }

    std::vector<uint32_t> win;
    std::vector<std::vector<unsigned>> moves;
    std::vector<GRULE> rules;
};

TEST_F(WellFoundedTest, WinMoveAgreesWithRetrogradeAnalysis) {
    WinMove game("wf_win", 3000, 3, 7);
    GroundProgram p("wf_win_unused");
    p.rules = std::move(game.rules);
    ASSERT_TRUE(wellFounded(p));
    std::vector<TruthValue> expected = game.solve();
    unsigned undefined = 0;
    for (size_t x = 0; x < game.win.size(); ++x) {
        EXPECT_EQ((*I)[game.win[x]], expected[x]) << "position " << x;
        undefined += expected[x] == UNDEFINED;
    }
    EXPECT_GT(undefined, 0u);  // the graph has draws, so the test sees all three values
}

size_t heapInUse() { return mallinfo2().uordblks; }

// A benchmark, run on request with --gtest_also_run_disabled_tests: the well-founded pass on
// win-move over 100,000 positions, with the heap of each step and the best time of five runs.
TEST_F(WellFoundedTest, DISABLED_WinMoveBenchmark) {
    using clock = std::chrono::steady_clock;
    auto ms = [](auto d) { return std::chrono::duration<double, std::milli>(d).count(); };
    WinMove game("wf_win_bench", 100000, 4, 11);
    GroundProgram p("wf_win_bench_unused");
    size_t heap = heapInUse();
    p.rules = game.rules;
    size_t rules = p.rules.size(), ruleHeap = heapInUse() - heap;
    heap = heapInUse();
    auto start = clock::now();
    build(p);
    double construction = ms(clock::now() - start), init = 1e9, pass = 1e9;
    size_t builtHeap = heapInUse() - heap, initHeap = 0;
    for (int run = 0; run < 5; ++run) {
        I = std::make_unique<GINTERPRET>();
        heap = heapInUse();
        start = clock::now();
        ASSERT_TRUE(generator->init(*I));
        auto initialised = clock::now();
        initHeap = heapInUse() - heap;
        ASSERT_TRUE(generator->ComputeWellFounded(*I));
        init = std::min(init, ms(initialised - start));
        pass = std::min(pass, ms(clock::now() - initialised));
        if (run < 4) generator->done();
    }
    unsigned count[3] = {0, 0, 0};
    std::vector<TruthValue> values;
    for (uint32_t a : game.win) {
        values.push_back((*I)[a]);
        ++count[isTrue((*I)[a]) ? 0 : (*I)[a] == FALSE ? 1 : 2];
    }
    // Visiting every literal of every rule in a random order, as propagation does: through
    // the rules themselves or through the generator's flat layout.
    std::vector<uint32_t> order(rules);
    std::iota(order.begin(), order.end(), 0);
    std::shuffle(order.begin(), order.end(), std::mt19937(5));
    uint64_t sum = 0;
    start = clock::now();
    for (uint32_t r : order) {
        for (GATOM h : *p.rules[r].getHead()) sum += h.getIndex();
        for (const GLITERAL &l : *p.rules[r].getBody()) sum += l.getAtom().getIndex();
    }
    double visitRules = ms(clock::now() - start);
    start = clock::now();
    for (uint32_t r : order)
        for (auto part : {generator->program().head(r), generator->program().negBody(r)})
            for (uint32_t a : part) sum -= a;
    double visitFlat = ms(clock::now() - start);
    EXPECT_EQ(sum, 0u);

    std::cout << rules << " rules, " << ruleHeap / rules << " bytes each as GRULE\n"
              << "visiting their literals: " << visitRules << " ms through the rules, " << visitFlat
              << " ms in the flat layout\n"
              << "construction " << construction << " ms, " << builtHeap / rules << " bytes per rule\n"
              << "init " << init << " ms, " << initHeap / rules << " bytes per rule\n"
              << "well-founded pass " << pass << " ms: won " << count[0] << ", lost " << count[1]
              << ", drawn " << count[2] << '\n';
    EXPECT_EQ(values, game.solve());
}

}  // namespace
