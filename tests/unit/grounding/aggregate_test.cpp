#include <gtest/gtest.h>

#include <climits>
#include <sstream>
#include <string>

#include "ground_fixture.hpp"
#include "grounding/grounding.hpp"

namespace {

// Grounds a program with aggregates as the driver does and shows the ground rules.
class GroundingAggregates : public GroundTest {
  protected:
    static const AGGREGATEATOM &bodyAggregate(size_t rule) {
        for (const GLITERAL &l : *GroundIDB[rule].getBody())
            if (l.getAtom().getTheRealOne().isAggregate()) return l.getAtom().getTheRealOne().getAggregate();
        ADD_FAILURE() << "no aggregate in ground rule " << rule;
        return GroundIDB[0].getBody()->begin()->getAtom().getTheRealOne().getAggregate();
    }
};

TEST_F(GroundingAggregates, EqualAggregatesOfTwoRulesShareOneFunction) {
    unsigned before = AGGREGATEATOM::aggregateFunctionsCount;
    EXPECT_TRUE(
        ground("shf_r(1). shf_r(2). shf_p(X) v shf_q(X) :- shf_r(X).\n"
               "shf_a :- 1 <= #count{X : shf_p(X)} <= 1.\n"
               "shf_b :- not 1 <= #count{Y : shf_p(Y)} <= 1.\n"));
    EXPECT_EQ(AGGREGATEATOM::aggregateFunctionsCount, before + 1);
    ASSERT_EQ(GroundIDB.size(), 4u);
    EXPECT_EQ(bodyAggregate(2).functionIndex, bodyAggregate(3).functionIndex);
    EXPECT_EQ((*GroundIDB[2].getBody())[0].getAtom(), (*GroundIDB[3].getBody())[0].getAtom());
    const AGGREGATEFUNCTION &function = bodyAggregate(2).getFunction();
    EXPECT_EQ(function.lowerBound, 0);
    EXPECT_EQ(function.upperBound, 2);
    ASSERT_TRUE(function.groundSet);
    EXPECT_EQ(function.groundSet, AGGREGATEFUNCTION::i2hAggregateSetTable[function.setIndex]);
}

// Bounds that exclude the guards drop the instance; a negated aggregate that facts make
// true drops it too, and one that is only possible stays.
TEST_F(GroundingAggregates, DecidedAggregatesDropTheirLiteralOrInstance) {
    EXPECT_TRUE(
        ground("dd_r(1). dd_r(2). dd_p(X) v dd_q(X) :- dd_r(X). dd_f(1).\n"
               "dd_a :- 3 <= #count{X : dd_p(X)}.\n"
               "dd_b :- not 1 <= #count{X : dd_f(X)}.\n"
               "dd_c :- not 1 <= #count{X : dd_p(X)}.\n"
               "dd_d :- #count{X : dd_p(X)} <= 2.\n"));
    std::ostringstream out;
    for (const GRULE &rule : GroundIDB) out << rule << '\n';
    EXPECT_EQ(out.str(),
              "dd_p(1) v dd_q(1).\ndd_p(2) v dd_q(2).\n"
              "dd_c :- not 1 <= #count{<1,dd_p(1)>,<2,dd_p(2)>} <= 2147483647.\n");
    EXPECT_EQ(atoms(I.positive), "dd_d ");
}

// The aggregate is matched after the literal that binds its global variable, whatever the
// body order, and its assignment binds the variable that later literals read.
TEST_F(GroundingAggregates, AggregateWaitsForItsGlobalVariables) {
    EXPECT_TRUE(
        ground("gv_e(1,a). gv_e(2,a). gv_e(3,b). gv_n(a). gv_n(b). gv_k(2).\n"
               "gv_c(Y,N) :- N = #count{X : gv_e(X,Y)}, gv_n(Y), gv_k(N).\n"));
    EXPECT_TRUE(atoms(I.positive).starts_with("gv_c(a,2) aux#")) << atoms(I.positive);
}

TEST_F(GroundingAggregates, EmptySetPredicateKeepsTheInitialBounds) {
    EXPECT_TRUE(
        ground("es_r(1). es_p(X) :- es_r(X), es_r(X), X > 1.\n"
               "es_a :- #count{X : es_p(X)} <= 0.\n"
               "es_b :- #max{X : es_p(X)} <= 9.\n"
               "es_t(N) :- N = #times{X : es_p(X)}.\n"));
    EXPECT_EQ(atoms(I.positive), "es_a es_t(1) ");
}

}  // namespace
