#include "program/aggregate.hpp"

#include <climits>
#include <sstream>
#include <string>

#include "parse_fixture.hpp"

namespace {

using Aggregates = ParseTest;

std::string index(const char *predicate) { return std::to_string(ATOM::Predicates.find(predicate).first); }

const AGGREGATEATOM &aggregateOf(const RULE &rule, size_t literal) {
    return (*rule.getBody())[literal].getAtom().getAggregate();
}

TEST_F(Aggregates, GuardsAreMadeInclusive) {
    EXPECT_EQ(parse("ag_p(N) :- N = #count{Y : ag_q(Y)}.\n"
                    "ag_r :- 1 < #count{Y : ag_q(Y)}.\n"
                    "ag_s :- #sum{Y : ag_q(Y)} < 5.\n"
                    "ag_t :- ag_u(X,Z), X < #max{Y : ag_q(Y)} <= Z.\n"
                    "ag_v :- 2 >= #min{Y : ag_q(Y)}.\n"
                    "ag_w :- #times{Y : ag_q(Y)} = 3.\n"),
              "");
    EXPECT_EQ(idb(),
              "ag_p(_0) :- _0 <= #count{_1 : ag_q(_1)} <= _0.\n"
              "ag_r :- 2 <= #count{_0 : ag_q(_0)} <= 2147483647.\n"
              "ag_s :- 0 <= #sum{_0 : ag_q(_0)} <= 4.\n"
              "ag_t :- ag_u(_0,_1), _0 < #max{_2 : ag_q(_2)} <= _1.\n"
              "ag_v :- 0 <= #min{_0 : ag_q(_0)} <= 2.\n"
              "ag_w :- 3 <= #times{_0 : ag_q(_0)} <= 3.\n");
    EXPECT_TRUE(aggregateOf(IDB[0], 0).assignment);
    EXPECT_FALSE(aggregateOf(IDB[3], 1).assignment);
    EXPECT_EQ(ATOM::Predicates.getType(ATOM::Predicates.find("#count").first),
              PREDICATE_NAMES::TYPE_AGGREGATE);
    EXPECT_EQ(aggregateOf(IDB[4], 0).getFunction().lowerBound, INT_MIN);
}

TEST_F(Aggregates, InvalidGuardsAreReplaced) {
    EXPECT_EQ(parse("ig_p :- #count{Y : ig_q(Y)} < 0.\n"
                    "ig_r :- ig_a < #count{Y : ig_q(Y)}.\n"),
              "t.lp: line 1: Upper guard should be greater than 0.\n"
              "t.lp: line 2: A guard should be a number or a variable.\n");
    EXPECT_EQ(idb(),
              "ig_p :- 0 <= #count{_0 : ig_q(_0)} <= .\n"
              "ig_r :-  <= #count{_0 : ig_q(_0)} <= 2147483647.\n");
}

TEST_F(Aggregates, ASetOfSeveralLiteralsGetsAnAuxiliaryRule) {
    EXPECT_EQ(parse("as_v(Z) :- as_w(Z), #count{X : as_q(X), as_x(X,Z)} > 1.\n"
                    "as_y(B) :- as_w(B), #count{A : as_q(A), as_x(A,B)} > 1.\n"
                    "as_z :- #count{X : as_q(X)} > 1.\n"),
              "");
    std::string aux = "aux#_0~" + index("as_q") + "_0~" + index("as_x") + "_0_1~" + index("as_w") + "_1|2";
    std::string rule = aux + "(_1,_0) :- as_q(_1), as_x(_1,_0), as_w(_0).\n";
    EXPECT_EQ(idb(), rule + "as_v(_0) :- as_w(_0), 2 <= #count{_1 : " + aux + "(_1,_0)} <= 2147483647.\n" +
                         rule + "as_y(_0) :- as_w(_0), 2 <= #count{_1 : " + aux +
                         "(_1,_0)} <= 2147483647.\n" + "as_z :- 2 <= #count{_0 : as_q(_0)} <= 2147483647.\n");
}

// A set holds tuples of the aggregated terms: a single literal with a variable of its own
// goes through an auxiliary rule as several literals do, which keeps an aggregate's guard
// variable as an argument.
TEST_F(Aggregates, ALiteralWithLocalVariablesGetsAnAuxiliaryRule) {
    EXPECT_EQ(parse("al_p :- #count{X : al_q(X,Y)} > 1.\n"
                    "al_r(N,M) :- N = #count{X : al_s(X)}, M = #count{Y : al_q(N,Y)}.\n"
                    "al_t(N,M) :- N = #count{X : al_s(X)}, M = #count{Y : al_u(N,Y,_)}.\n"),
              "");
    std::string q = "aux#_0~" + index("al_q") + "_0_1|1", u = "aux#_0~" + index("al_u") + "_1_0_2|2";
    EXPECT_EQ(
        idb(),
        q + "(_0) :- al_q(_0,_1).\n" + "al_p :- 2 <= #count{_0 : " + q +
            "(_0)} <= 2147483647.\n"
            "al_r(_0,_1) :- _0 <= #count{_2 : al_s(_2)} <= _0, _1 <= #count{_3 : al_q(_0,_3)} <= _1.\n" +
            u + "(_3,_0) :- al_u(_0,_3,_4).\n" +
            "al_t(_0,_1) :- _0 <= #count{_2 : al_s(_2)} <= _0, _1 <= #count{_3 : " + u + "(_3,_0)} <= _1.\n");
}

TEST_F(Aggregates, AggregatedVariablesMustBeFree) {
    EXPECT_EQ(parse("af_p(X) :- af_q(X), #count{X : af_q(X), af_r(X)} > 1.\n"
                    "af_s :- #count{Y : af_q(X)} > 1.\n"
                    "af_t(X) :- X = #count{X : af_q(X)}.\n"),
              "t.lp: line 1: Variables to be aggregated over must be free.\n"
              "t.lp: line 2: Variables to be aggregated over must be free.\n"
              "t.lp: line 3: Variables to be aggregated over must be free.\n");
}

TEST_F(Aggregates, BindingAnAssignedVariableMakesAComparison) {
    EXPECT_EQ(parse("ab_p(N) :- N = #count{Z : ab_q(Z)}, N == 2.\n"), "");
    const RULE &rule = IDB.back();
    std::ostringstream text;
    text << rule;
    EXPECT_EQ(text.str().substr(0, 15), "ab_p(2) :- 2 <=");
    EXPECT_FALSE(aggregateOf(rule, 0).assignment);
}

TEST_F(Aggregates, AnyAndAvgNeedTheDatabase) {
    EXPECT_EQ(parse("an_p :- #any{X : an_q(X)} > 1.\nan_r :- #avg{X : an_q(X)} > 1.\n"),
              "t.lp: line 1: Aggregate function #any is supported only with -DBSupport.\n"
              "t.lp: line 2: Aggregate function #avg is supported only with -DBSupport.\n");
}

TEST_F(Aggregates, AtomsCopyCompareAndPrintTheirAggregate) {
    EXPECT_EQ(parse("ac_p(N) :- ac_r(N), N < #max{Y : ac_q(Y)}.\n"), "");
    const ATOM &original = (*IDB[0].getBody())[1].getAtom();
    ATOM copy = original;
    EXPECT_EQ(copy, original);
    EXPECT_TRUE(copy.isAggregate() && !copy.isPropositional());
    EXPECT_EQ(copy.getArity(), 0u);
    copy.getAggregate().upperInclusive = false;
    EXPECT_EQ(copy.compare(original), 1);
    EXPECT_EQ(original.compare(copy), 1);
    copy = original;
    EXPECT_EQ(copy, original);
    auto &function = copy.getAggregate().getFunction();
    function.groundSet = std::make_unique<GROUND_SET>();
    std::vector<TERM> values{TERM(3, 0), TERM(4, 0)};
    std::vector<TERM> arguments{TERM(3, 0)};
    function.groundSet->insert({values, GATOM(ATOM(ATOM::Predicates.find("ac_q").first, arguments))});
    std::ostringstream text;
    text << copy;
    EXPECT_EQ(text.str(), "_0 < #max{<(3,4),ac_q(3)>} <= 2147483647");
    EXPECT_FALSE(copy == original);
    ATOM second = copy;
    EXPECT_EQ(second, copy);
}

}  // namespace
