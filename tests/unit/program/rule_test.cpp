#include "program/rule.hpp"

#include <gtest/gtest.h>

#include <sstream>

#include "test_text.hpp"

namespace {

LITERAL lit(const char *name, bool negative = false) {
    return LITERAL(ATOM(name, nullptr, PREDICATE_NAMES::TYPE_UNDEF), negative);
}

TEST(Conjunction, PositiveLiteralsComeFirst) {
    CONJUNCTION body;
    body.add(lit("a", true));
    body.add(lit("b"));
    body.add(lit("c", true));
    body.add(lit("d"));
    EXPECT_EQ(text(body), "b, d, not a, not c");
    EXPECT_EQ(body.pos_end() - body.begin(), 2);
    EXPECT_FALSE(body.addUnique(lit("b")));
    EXPECT_TRUE(body.addUnique(lit("b", true)));
    EXPECT_EQ(text(body), "b, d, not a, not c, not b");
    body.remove(body.begin());
    body.remove(body.begin());
    EXPECT_EQ(body.pos_end() - body.begin(), 0);
    EXPECT_FALSE(body.hasPositive());
}

TEST(Rule, PrintFormsAndDeepCopies) {
    DISJUNCTION head{ATOM("rule_test_p", nullptr, PREDICATE_NAMES::TYPE_UNDEF),
                     ATOM("rule_test_q", nullptr, PREDICATE_NAMES::TYPE_UNDEF)};
    auto body = std::make_unique<CONJUNCTION>();
    body->add(lit("rule_test_r", true));
    body->add(lit("rule_test_s"));
    RULE rule(head, std::move(body));
    EXPECT_EQ(text(rule), "rule_test_p v rule_test_q :- rule_test_s, not rule_test_r.");
    RULE copy = rule;
    copy.getBody()->add(lit("rule_test_t"));
    EXPECT_EQ(text(rule), "rule_test_p v rule_test_q :- rule_test_s, not rule_test_r.");
    EXPECT_TRUE(rule.isDisjunctive());
    RULE fact(DISJUNCTION{ATOM("rule_test_p", nullptr, PREDICATE_NAMES::TYPE_UNDEF)});
    EXPECT_EQ(text(fact), "rule_test_p.");
    EXPECT_FALSE(fact.isDisjunctive());
}

TEST(Rule, ConstraintAndWeakConstraintPrintForms) {
    CONJUNCTION body;
    body.add(lit("rule_test_u", true));
    body.add(lit("rule_test_v"));
    EXPECT_EQ(text(CONSTRAINT(body)), ":- rule_test_v, not rule_test_u.");
    WEAKCONSTRAINT weighted(body, TERM(2500, 0), TERM(1, 0));
    EXPECT_EQ(text(weighted), ":~ rule_test_v, not rule_test_u. [2:1]");
    WEAKCONSTRAINT variable(body, TERM::of(TERM::VARIABLE, 0), TERM::of(TERM::VARIABLE, 1));
    EXPECT_EQ(text(variable), ":~ rule_test_v, not rule_test_u. [_0:_1]");
}

TEST(Rule, GroundRulesPrintTheirAtoms) {
    std::vector<TERM> a{TERM("a")};
    GATOM p(ATOM("rule_test_gp", &a, PREDICATE_NAMES::TYPE_UNDEF));
    GATOM q(ATOM("rule_test_gq", nullptr, PREDICATE_NAMES::TYPE_UNDEF));
    auto body = std::make_unique<GCONJUNCTION>();
    body->add(GLITERAL(q, true));
    GRULE rule(GDISJUNCTION{p}, std::move(body));
    EXPECT_EQ(text(rule), "rule_test_gp(a) :- not rule_test_gq.");
}

}  // namespace
