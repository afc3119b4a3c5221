#include <gtest/gtest.h>

#include <memory>
#include <sstream>
#include <string>

#include "../grounding/ground_fixture.hpp"
#include "generate/generate.hpp"
#include "grounding/grounding.hpp"

namespace {

// Grounds a program, builds the generator over its ground program as the driver does and
// runs the well-founded pass; then single assumptions show what aggregates propagate.
class AggregatePropagation : public GroundTest {
  protected:
    void TearDown() override {
        generator.reset();
        GATOM::frozen = false;
        GroundTest::TearDown();
    }

    bool start(const std::string &text) {
        EXPECT_TRUE(ground(text));
        GATOM::frozen = true;
        GINTERPRET::SIZE = GATOMSET::SIZE = GATOM::count();
        generator = std::make_unique<MODEL_GENERATOR>(
            GroundIDB, GroundConstraints, GroundWConstraints, nullptr, &EDB, &I, models, nullptr,
            MODEL_GENERATOR::FLAG_CHECK_STABILITY, nullptr, nullptr, true, nullptr, false, false, false,
            false, 0, AGGREGATEATOM::aggregateFunctionsCount, std::vector<unsigned>{},
            std::vector<unsigned>{}, GeneratorSettings{});
        model = std::make_unique<GINTERPRET>();
        generator->init(*model);
        bool consistent = generator->ComputeWellFounded(*model);
        model->trailEnabled = true;
        return consistent;
    }
    // The ground atom printed as text.
    static uint32_t atom(const std::string &text) {
        for (unsigned a = 0; a < GATOM::count(); ++a)
            if ((std::ostringstream() << GATOM::fromIndex(a)).str() == text) return a;
        ADD_FAILURE() << "no ground atom " << text;
        return 0;
    }
    TruthValue value(const std::string &text) const { return (*model)[atom(text)]; }
    bool assume(const std::string &text, TruthValue v) {
        generator->openLevel(*model);
        generator->assign(atom(text), v, *model);
        return generator->Propagate(*model);
    }
    void undo() { generator->closeLevel(*model); }

    unsigned models = 0;
    std::unique_ptr<MODEL_GENERATOR> generator;
    std::unique_ptr<GINTERPRET> model;
};

// The constraint makes the aggregate MUST_BE_TRUE; one true element reaches the upper
// guard, so the other must be false.
TEST_F(AggregatePropagation, MustBeTrueCountAtItsUpperGuardFalsifiesTheRest) {
    ASSERT_TRUE(
        start("mc_r(a). mc_r(b). mc_p(X) v mc_q(X) :- mc_r(X).\n"
              ":- not 1 <= #count{X : mc_p(X)} <= 1.\n"));
    ASSERT_TRUE(assume("mc_p(a)", TRUE_FROM_UNDEFINED));
    EXPECT_EQ(value("mc_p(b)"), FALSE);
    EXPECT_EQ(value("1 <= #count{<a,mc_p(a)>,<b,mc_p(b)>} <= 1"), TRUE_FROM_MUST_BE_TRUE);
    // Closing the level restores the bounds: with mc_p(a) false instead, the count can
    // only reach 1 through mc_p(b).
    undo();
    ASSERT_TRUE(assume("mc_p(a)", FALSE));
    EXPECT_TRUE(isTrueOrMustBeTrue(value("mc_p(b)")));
    undo();
    generator->openLevel(*model);
    generator->assign(atom("mc_p(a)"), TRUE_FROM_UNDEFINED, *model);
    generator->assign(atom("mc_p(b)"), TRUE_FROM_UNDEFINED, *model);
    EXPECT_FALSE(generator->Propagate(*model));
}

// The aggregate is false: with one element true the count must pass the upper guard.
TEST_F(AggregatePropagation, FalseCountWithOneTrueNeedsTheOther) {
    ASSERT_TRUE(
        start("fc_r(a). fc_r(b). fc_p(X) v fc_q(X) :- fc_r(X).\n"
              "fc_x :- 1 <= #count{X : fc_p(X)} <= 1.\n:- fc_x.\n"));
    EXPECT_EQ(value("1 <= #count{<a,fc_p(a)>,<b,fc_p(b)>} <= 1"), FALSE);
    ASSERT_TRUE(assume("fc_p(a)", TRUE_FROM_UNDEFINED));
    EXPECT_TRUE(isTrueOrMustBeTrue(value("fc_p(b)")));
}

// A true #sum forbids the large elements that would pass its upper guard.
TEST_F(AggregatePropagation, MustBeTrueSumFalsifiesElementsAboveTheGuard) {
    ASSERT_TRUE(
        start("ms_r(1). ms_r(3). ms_r(4). ms_p(X) v ms_q(X) :- ms_r(X).\n"
              ":- not #sum{X : ms_p(X)} <= 4.\n"));
    ASSERT_TRUE(assume("ms_p(1)", TRUE_FROM_UNDEFINED));
    EXPECT_EQ(value("ms_p(4)"), FALSE);
    EXPECT_EQ(value("ms_p(3)"), UNDEFINED);
}

// #max must be true within [3,3]: the greater element is forbidden and the only
// candidate required.
TEST_F(AggregatePropagation, MustBeTrueMaxRequiresItsOnlyCandidate) {
    ASSERT_TRUE(
        start("mm_r(1). mm_r(3). mm_r(4). mm_p(X) v mm_q(X) :- mm_r(X).\n"
              ":- not #max{X : mm_p(X)} = 3.\n"));
    EXPECT_EQ(value("mm_p(4)"), FALSE);
    EXPECT_EQ(value("mm_p(3)"), TRUE_FROM_MUST_BE_TRUE);
    EXPECT_EQ(value("mm_p(1)"), UNDEFINED);
}

// #min atoms are decided from their bounds only.
TEST_F(AggregatePropagation, MinForcesNoSetAtom) {
    ASSERT_TRUE(
        start("mn_r(1). mn_r(2). mn_p(X) v mn_q(X) :- mn_r(X).\n"
              ":- not #min{X : mn_p(X)} <= 1.\n"));
    EXPECT_EQ(value("mn_p(1)"), UNDEFINED);
    ASSERT_TRUE(assume("mn_p(2)", TRUE_FROM_UNDEFINED));
    EXPECT_EQ(value("mn_p(1)"), UNDEFINED);
    EXPECT_FALSE(assume("mn_p(1)", FALSE));
}

// Without an upper guard a #sum that must be true forbids nothing, however far its true
// elements take it past 2147483647.
TEST_F(AggregatePropagation, SumWithoutUpperGuardForbidsNothing) {
    ASSERT_TRUE(
        start("nu_r(999999999). nu_r(999999998). nu_r(999999997). nu_p(X) v nu_q(X) :- nu_r(X).\n"
              ":- not #sum{X : nu_p(X)} >= 1.\n"));
    ASSERT_TRUE(assume("nu_p(999999999)", TRUE_FROM_UNDEFINED));
    ASSERT_TRUE(assume("nu_p(999999998)", TRUE_FROM_UNDEFINED));
    EXPECT_EQ(value("nu_p(999999997)"), UNDEFINED);
    EXPECT_TRUE(assume("nu_p(999999997)", TRUE_FROM_UNDEFINED));
}

}  // namespace
