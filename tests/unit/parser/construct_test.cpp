#include "parse_fixture.hpp"

namespace {

using Construct = ParseTest;

TEST_F(Construct, FactsMoveToIdbWhenTheirPredicateGetsARule) {
    EXPECT_EQ(parse("mg_p(m1). mg_p(m2).\nmg_p(m3) :- mg_q.\nmg_p(m4).\nmg_r(m1).\n"), "");
    EXPECT_EQ(idb(), "mg_p(m1).\nmg_p(m2).\nmg_p(m3) :- mg_q.\nmg_p(m4).\n");
    EXPECT_EQ(edb(), "mg_r(m1) ");
    EXPECT_EQ(ATOM::Predicates.getType(ATOM::Predicates.find("mg_p").first), PREDICATE_NAMES::TYPE_IDB);
    EXPECT_EQ(ATOM::Predicates.getType(ATOM::Predicates.find("mg_q").first), PREDICATE_NAMES::TYPE_UNDEF);
    EXPECT_TRUE(IsIDBGround);
}

TEST_F(Construct, EqualitiesBindTheirTerms) {
    EXPECT_EQ(parse("bd_p(X) :- bd_q(X), X == bd_a.\n"
                    "bd_r(X,Y) :- bd_s(X), Y == X.\n"
                    ":- bd_q(X), 3 == X.\n"
                    ":~ bd_s(X), X == 3. [X:X]\n"),
              "");
    EXPECT_EQ(idb(),
              "bd_p(bd_a) :- bd_q(bd_a), ==(bd_a,bd_a).\n"
              "bd_r(_0,_0) :- bd_s(_0), ==(_0,_0).\n");
    EXPECT_EQ(constraints(), ":- bd_q(3), ==(3,3).\n");
    EXPECT_EQ(weakConstraints(), ":~ bd_s(3), ==(3,3). [3:3]\n");
    EXPECT_EQ(WConstraints[0].getWeight().getInt(), 3000);
}

TEST_F(Construct, WeakConstraintWeightsAndLevelsAreChecked) {
    EXPECT_EQ(parse(":~ wc_p(X). [wc_a:1]\n:~ wc_p(X). [1:0]\n:~ wc_p(X). [1:wc_b]\n:~ wc_p(X). [3:2]\n"),
              "t.lp: line 1: A weight should be a number or a variable.\n"
              "t.lp: line 2: Level must be a positive integer..\n"
              "t.lp: line 3: A level should be a number or a variable.\n");
    EXPECT_EQ(weakConstraints(), ":~ wc_p(_0). [3:2]\n");
    EXPECT_FALSE(IsWConstraintsGround);
}

TEST_F(Construct, StrongNegationAddsConsistencyConstraints) {
    EXPECT_EQ(parse("-sn_p(sn_a).\nsn_p(X) :- sn_q(X).\n-sn_r.\n-sn_s(sn_a,sn_b).\nsn_s(sn_a).\n"), "");
    ASSERT_EQ(NegativeAtoms.size(), 3u);
    std::vector<bool> results;
    testing::internal::CaptureStderr();
    for (unsigned predicate : NegativeAtoms) results.push_back(createConstraint(predicate));
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "sn_s and -sn_s seen with different arities (1 and 2, respectively).\n");
    EXPECT_EQ(results, (std::vector<bool>{true, true, false}));
    EXPECT_EQ(constraints(), ":- sn_p(_0), -sn_p(_0).\n");
    EXPECT_TRUE(Constraints[0].generated);
    EXPECT_FALSE(IsConstraintsGround);
}

TEST_F(Construct, UnsafeStatementsAreReportedAtTheirLastLine) {
    EXPECT_EQ(parse("us_p(X) :-\n  not us_q(X).\nus_r(X).\n:- us_q(X),\n not us_s(X,Y).\nus_t(us_a).\n"),
              "t.lp: line 2: Rule is not safe.\n"
              "t.lp: line 3: Rule is not safe.\n"
              "t.lp: line 5: Constraint is not safe.\n");
    EXPECT_EQ(parser_errors, 3u);
    EXPECT_EQ(edb(), "us_t(us_a) ");
    EXPECT_EQ(idb() + constraints(), "");
}

}  // namespace
