#include "grounding/match.hpp"

#include <gtest/gtest.h>

#include <cctype>
#include <sstream>

#include "driver/dl.hpp"
#include "program/containers.hpp"

namespace {

// A term written as in a program: X, Y, Z, W are variables 0..3, digits an integer,
// anything else a symbolic constant.
TERM term(const char *text) {
    if (std::string_view("XYZW").find(text[0]) != std::string_view::npos && text[1] == 0)
        return TERM::of(TERM::VARIABLE, static_cast<unsigned>(std::string_view("XYZW").find(text[0])));
    if (std::isdigit(static_cast<unsigned char>(text[0]))) return TERM(std::atoi(text), 0);
    return TERM(std::string_view(text));
}

std::vector<TERM> terms(std::initializer_list<const char *> args) {
    std::vector<TERM> v;
    for (const char *a : args) v.push_back(term(a));
    return v;
}

ATOM atom(const char *pred, std::initializer_list<const char *> args,
          PREDICATE_NAMES::TYPE type = PREDICATE_NAMES::TYPE_IDB) {
    std::vector<TERM> v = terms(args);
    return ATOM(pred, &v, type);
}

ATOM builtin(BUILTIN code, std::initializer_list<const char *> args) { return ATOM(code, terms(args)); }

std::string text(const ATOM &a) { return (std::ostringstream() << a).str(); }

// Every solution of the literal, as the driver walks them: match, record the values of
// the variables it bound, restore, match again. Solutions are separated by blanks.
std::string solutions(const ATOM &literal, SUBSTITUTION &s, const INTERPRET &in = I,
                      const INTERPRET *delta = nullptr, Range range = RANGE_I) {
    cell c(literal, s, in, delta, range);
    std::string out;
    while (Match(literal, c, s)) {
        if (!out.empty()) out += ' ';
        std::ostringstream values;
        for (unsigned v = 0; v < 4; ++v)
            if (c.freeVariables >> v & 1) values << (values.tellp() > 0 ? "," : "") << s[v];
        out += values.tellp() > 0 ? values.str() : "yes";
        Restore(literal, c.freeVariables, s);
    }
    for (unsigned v = 0; v < 4; ++v)
        EXPECT_TRUE(!(c.freeVariables >> v & 1) || s[v].isNull()) << "variable " << v;
    return out;
}

class Matching : public testing::Test {
  protected:
    void TearDown() override { resetOptions(); }
    SUBSTITUTION s{};
};

TEST_F(Matching, RepeatedVariableBindsOnceAndComparesAfter) {
    INTERPRET in;
    for (auto [x, y] : {std::pair{"mr_a", "mr_a"}, {"mr_a", "mr_b"}, {"mr_b", "mr_b"}})
        in.positive.add(atom("mr_p", {x, y}));
    EXPECT_EQ(solutions(atom("mr_p", {"X", "X"}), s, in), "mr_a mr_b");
    INTERPRET mismatch;
    mismatch.positive.add(atom("mr_p", {"mr_a", "mr_b"}));
    ATOM literal = atom("mr_p", {"X", "X"});
    cell c(literal, s, mismatch, nullptr, RANGE_I);
    EXPECT_FALSE(Match(literal, c, s));
    EXPECT_TRUE(s[0].isNull());
}

TEST_F(Matching, CandidatesComeFromTheSetsOfTheRangeInOrder) {
    INTERPRET in, delta;
    in.positive.add(atom("mc_q", {"mc_c"}));
    in.undefined.add(atom("mc_q", {"mc_a"}));
    delta.undefined.add(atom("mc_q", {"mc_b"}));
    ATOM literal = atom("mc_q", {"X"});
    EXPECT_EQ(solutions(literal, s, in, &delta, RANGE_I), "mc_c mc_a");
    EXPECT_EQ(solutions(literal, s, in, &delta, RANGE_DELTA),
              "mc_b");  // an empty positive delta is passed over
    delta.positive.add(atom("mc_q", {"mc_d"}));
    EXPECT_EQ(solutions(literal, s, in, &delta, RANGE_I_AND_DELTA), "mc_c mc_a mc_d mc_b");
    INTERPRET empty;
    EXPECT_EQ(solutions(literal, s, empty, &delta, RANGE_I_AND_DELTA), "mc_d mc_b");
}

TEST_F(Matching, BoundArgumentsSelectCandidatesInAtomOrder) {
    for (auto [x, y] : {std::pair{"1", "10"}, {"1", "2"}, {"2", "3"}, {"1", "me_a"}})
        EDB.add(atom("me_edge", {x, y}, PREDICATE_NAMES::TYPE_EDB));
    s[0] = TERM(1, 0);
    EXPECT_EQ(solutions(atom("me_edge", {"X", "Y"}, PREDICATE_NAMES::TYPE_EDB), s), "me_a 2 10");
    EXPECT_EQ(solutions(atom("me_edge", {"2", "Y"}, PREDICATE_NAMES::TYPE_EDB), s), "3");
    EXPECT_EQ(s[0], TERM(1, 0));  // bound before the literal: not the literal's to undo
    s[1] = TERM(3, 0);
    EXPECT_EQ(solutions(atom("me_edge", {"X", "Y"}, PREDICATE_NAMES::TYPE_EDB), s), "");
}

TEST_F(Matching, ComparisonsHoldAtMostOncePerCell) {
    TERM("mcmp_b");  // entered first: mcmp_b precedes mcmp_a as a term, follows it by text
    struct Case {
        BUILTIN code;
        const char *a, *b;
        bool holds;
    } cases[] = {
        {BUILTIN_LESS, "mcmp_a", "mcmp_b", true},
        {BUILTIN_GREATER, "mcmp_a", "mcmp_b", false},
        {BUILTIN_LESS, "mcmp_a", "1", true},
        {BUILTIN_LESS, "1", "mcmp_a", false},
        {BUILTIN_LESS, "2", "10", true},
        {BUILTIN_GREATER_OR_EQUAL, "10", "10", true},
        {BUILTIN_LESS_OR_EQUAL, "10", "2", false},
        {BUILTIN_EQUAL, "mcmp_a", "mcmp_a", true},
        {BUILTIN_EQUAL, "1", "mcmp_a", false},
        {BUILTIN_UNEQUAL, "1", "mcmp_a", true},
        {BUILTIN_UNEQUAL, "mcmp_a", "mcmp_b", true},
        {BUILTIN_EQUAL, "X", "Y", true},  // unbound: two nulls
        {BUILTIN_LESS, "X", "Y", false},
        {BUILTIN_LESS_OR_EQUAL, "X", "Y", true},
    };
    for (const Case &c : cases) {
        ATOM literal = builtin(c.code, {c.a, c.b});
        cell once(literal, s, I, nullptr, RANGE_I);
        EXPECT_EQ(Match(literal, once, s), c.holds) << text(literal);
        EXPECT_FALSE(Match(literal, once, s)) << text(literal) << " holds twice";
    }
}

TEST_F(Matching, ArithmeticEnumeratesWithinMaxint) {
    struct Case {
        int max;
        BUILTIN code;
        std::initializer_list<const char *> args;
        const char *solutions;
    } cases[] = {
        {5, BUILTIN_PLUS, {"X", "Y", "3"}, "0,3 1,2 2,1 3,0"},
        {4, BUILTIN_PLUS, {"X", "2", "Y"}, "0,2 1,3 2,4"},
        {5, BUILTIN_PLUS, {"2", "3", "X"}, "5"},
        {5, BUILTIN_PLUS, {"2", "3", "5"}, "yes"},
        {5, BUILTIN_PLUS, {"2", "3", "6"}, ""},
        {5, BUILTIN_PLUS, {"4", "3", "X"}, ""},  // beyond #maxint
        {5, BUILTIN_PLUS, {"mar_a", "X", "3"}, ""},
        {2, BUILTIN_PLUS, {"X", "Y", "Z"}, "0,0,0 1,0,1 2,0,2 1,1,2 0,1,1 0,2,2"},
        // Pairs of two enumerated positions: (0,0) ... (M,0), then by row y: (1,y) ... (M,y), (0,y).
        {3,
         BUILTIN_TIMES,
         {"X", "Y", "Z"},
         "0,0,0 1,0,0 2,0,0 3,0,0 1,1,1 2,1,2 3,1,3 0,1,0 1,2,2 0,2,0 1,3,3 0,3,0"},
        {5, BUILTIN_TIMES, {"X", "0", "0"}, ""},
        {6, BUILTIN_TIMES, {"X", "Y", "6"}, "1,6 2,3 3,2 6,1"},
        {5, BUILTIN_TIMES, {"X", "3", "6"}, "2"},
        {9, BUILTIN_TIMES, {"X", "3", "7"}, ""},
        {3, BUILTIN_SUCC, {"X", "0"}, ""},
        {3, BUILTIN_SUCC, {"X", "Y"}, "0,1 1,2 2,3"},
        {3, BUILTIN_SUCC, {"X", "X"}, ""},
        {3, BUILTIN_INT, {"X"}, "0 1 2 3"},
        {5, BUILTIN_INT, {"7"}, "yes"},
        // A variable repeated among the open positions takes one value throughout.
        {5, BUILTIN_PLUS, {"X", "X", "4"}, "2"},
        {5, BUILTIN_TIMES, {"X", "X", "4"}, "2"},
        {3, BUILTIN_PLUS, {"X", "X", "Y"}, "0,0 1,2"},
        {3, BUILTIN_PLUS, {"X", "Y", "X"}, "0,0 1,0 2,0 3,0"},
    };
    for (const Case &c : cases) {
        MaxInteger = c.max;
        ATOM literal = builtin(c.code, c.args);
        EXPECT_EQ(solutions(literal, s), c.solutions) << text(literal) << " with #maxint " << c.max;
    }
}

TEST_F(Matching, ArithmeticWithoutMaxintIsAnInternalError) {
    MaxInteger = -1;
    ATOM literal = builtin(BUILTIN_INT, {"X"});
    EXPECT_EXIT(
        {
            cell c(literal, s, I, nullptr, RANGE_I);
            Match(literal, c, s);
        },
        testing::ExitedWithCode(99), "#maxint undefined");
}

TEST_F(Matching, InstantiationReplacesBoundVariablesOnly) {
    s[0] = TERM(1, 0);
    ATOM pattern = atom("mi_p", {"X", "mi_a", "Y"});
    EXPECT_EQ(text(instantiate(pattern, s)), "mi_p(1,mi_a,_1)");
    std::vector<TERM> buffer;
    EXPECT_EQ(ATOM(pattern.getIndex(), instantiateParams(pattern, s, buffer)), instantiate(pattern, s));
    EXPECT_EQ(text(instantiate(atom("mi_q", {}), s)), "mi_q");
}

}  // namespace
