#include "check/satz.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "generate/ground_fixture.hpp"

namespace {

// The answer of the solver, and per variable whether it was written back true.
struct OUTCOME {
    bool satisfiable;
    std::vector<bool> value;
    bool spareCleared;  // an atom outside X that the result set held before
};

// Runs the solver over statements of the form the stability check hands over ("a v b :- c."
// for the clause a or b or not c, ":- a, b." for not a or not b), with X the named variables
// in the given order. An empty statement stands for the empty clause.
OUTCOME solve(const std::string &prefix, const std::vector<std::string> &variables,
              const std::vector<std::string> &statements) {
    GroundProgram program(prefix);
    std::vector<GATOM> atoms;
    for (const std::string &name : variables) atoms.push_back(program.atom(name));
    for (const std::string &statement : statements) {
        if (statement.empty())
            program.rules.emplace_back(GDISJUNCTION{});
        else
            program.add(statement);
    }
    GATOM spare = program.atom("spare");
    GATOMSET::SIZE = GATOM::count();
    GATOMSET X, result;
    for (GATOM atom : atoms) X.add(atom);
    result.add(spare);
    OUTCOME outcome{run_satz(program.rules, program.constraints, X, &result), {}, !result.contains(spare)};
    for (GATOM atom : atoms) outcome.value.push_back(result.contains(atom));
    return outcome;
}

struct SATZ_CASE {
    std::vector<std::string> variables, statements;
    bool satisfiable;
    std::vector<std::string> trueVariables;
};

TEST(Satz, KnownInstances) {
    const SATZ_CASE cases[] = {
        {{"a", "b"}, {}, true, {}},
        // Propagated while the clauses are built.
        {{"a"}, {"a."}, true, {"a"}},
        {{"a"}, {"a.", ":- a."}, false, {}},
        {{"a", "b"}, {""}, false, {}},
        // Both variables score alike: the first one is branched on, true first.
        {{"a", "b"}, {"a v b.", ":- a, b."}, true, {"a"}},
        {{"b", "a"}, {"a v b.", ":- a, b."}, true, {"b"}},
        // Pure literals: a only positive, b only negative, c in no clause left active.
        {{"a", "b", "c"}, {"a :- b.", ":- b, c."}, true, {"a", "c"}},
        // Repeated literals and a tautology.
        {{"a", "b"}, {"a v a.", "b :- b."}, true, {"a", "b"}},
        {{"a"}, {"a v a.", ":- a, a."}, false, {}},
        // Under c=1, g=0 fails by propagation; that forces g=1, it does not make c=1 fail.
        {{"a", "b", "c", "d", "e", "f", "g"},
         {"b v c.", ":- b, f.", "g v a :- f.", "c :- d.", "e :- c.", "c :- g.", "g v f :- b.", "b v f.",
          "g :- c, a."},
         true,
         {"a", "b", "c", "d", "e", "g"}},
        // a=true is a failed literal: its propagation empties the first clause.
        {{"a", "b", "c"}, {"b v c :- a.", ":- a, b.", ":- a, c.", "a v b.", "a v c."}, true, {"b", "c"}},
    };
    unsigned number = 0;
    for (const SATZ_CASE &c : cases) {
        SCOPED_TRACE(testing::Message() << "case " << number);
        OUTCOME outcome = solve("satz_known" + std::to_string(number++), c.variables, c.statements);
        ASSERT_EQ(outcome.satisfiable, c.satisfiable);
        if (!c.satisfiable) continue;
        std::vector<std::string> trueVariables;
        for (size_t v = 0; v < c.variables.size(); ++v)
            if (outcome.value[v]) trueVariables.push_back(c.variables[v]);
        EXPECT_EQ(trueVariables, c.trueVariables);
        EXPECT_TRUE(outcome.spareCleared);
    }
}

TEST(SatzDeathTest, AtomOutsideTheCandidates) {
    EXPECT_EXIT(solve("satz_outside", {"a"}, {"a :- b."}), testing::ExitedWithCode(99), "internal error");
}

// The statement for the clause "head atoms or not body atoms".
std::string statement(const std::vector<std::string> &head, const std::vector<std::string> &body) {
    std::string text = head.empty() ? ":- " : "";
    for (size_t i = 0; i < head.size(); ++i) text.append(i ? " v " : "").append(head[i]);
    if (!head.empty() && !body.empty()) text += " :- ";
    for (size_t i = 0; i < body.size(); ++i) text.append(i ? ", " : "").append(body[i]);
    return text += '.';
}

// A clause as bit masks of the variables it holds positively and negatively.
struct MASKS {
    uint32_t positive = 0, negative = 0;
    bool satisfiedBy(uint32_t model) const { return (model & positive) || (~model & negative); }
};

bool satisfiesAll(const std::vector<MASKS> &clauses, uint32_t model) {
    for (const MASKS &clause : clauses)
        if (!clause.satisfiedBy(model)) return false;
    return true;
}

// Random clause sets, mostly binary and ternary, repeated literals and tautologies included:
// the answer agrees with trying every assignment, and the set written back satisfies every clause.
TEST(Satz, AgreesWithBruteForce) {
    std::mt19937 random(20240613);
    std::vector<std::string> names;
    for (unsigned v = 0; v < 10; ++v) names.push_back(std::string("v").append(std::to_string(v)));
    unsigned satisfiable = 0;
    for (int round = 0; round < 3000; ++round) {
        unsigned n = 1 + random() % 10;
        std::vector<std::string> variables(names.begin(), names.begin() + n), statements;
        std::vector<MASKS> clauses(random() % (4 * n + 1));
        for (MASKS &clause : clauses) {
            std::vector<std::string> head, body;
            for (unsigned length = 1 + (random() % 10 != 0) + (random() % 2); length > 0; --length) {
                unsigned v = random() % n;
                bool positive = random() % 2;
                (positive ? clause.positive : clause.negative) |= 1u << v;
                (positive ? head : body).push_back(names[v]);
            }
            statements.push_back(statement(head, body));
        }
        bool expected = false;
        for (uint32_t model = 0; model < (1u << n) && !expected; ++model)
            expected = satisfiesAll(clauses, model);

        SCOPED_TRACE(testing::Message() << "round " << round);
        OUTCOME outcome = solve("satz_random", variables, statements);
        ASSERT_EQ(outcome.satisfiable, expected);
        if (!expected) continue;
        ++satisfiable;
        uint32_t model = 0;
        for (unsigned v = 0; v < n; ++v) model |= uint32_t{outcome.value[v]} << v;
        EXPECT_TRUE(satisfiesAll(clauses, model));
        EXPECT_TRUE(outcome.spareCleared);
    }
    // Both answers must be well represented for the comparison to mean something.
    EXPECT_GT(satisfiable, 600u);
    EXPECT_LT(satisfiable, 2400u);
}

// Pigeons into holes, each pigeon in some hole, no two in one: unsatisfiable with one pigeon
// more than holes, satisfiable with as many, then with each pigeon in exactly one hole.
TEST(Satz, Pigeonhole) {
    const unsigned holes = 5;
    for (unsigned pigeons : {holes + 1, holes}) {
        auto name = [](unsigned pigeon, unsigned hole) {
            return std::string("p").append(std::to_string(pigeon)).append("_").append(std::to_string(hole));
        };
        std::vector<std::string> variables, statements;
        for (unsigned p = 0; p < pigeons; ++p) {
            std::vector<std::string> someHole;
            for (unsigned h = 0; h < holes; ++h) {
                variables.push_back(name(p, h));
                someHole.push_back(name(p, h));
                for (unsigned q = 0; q < p; ++q)
                    statements.push_back(statement({}, {name(q, h), name(p, h)}));
            }
            statements.push_back(statement(someHole, {}));
        }
        OUTCOME outcome = solve("satz_pigeons", variables, statements);
        ASSERT_EQ(outcome.satisfiable, pigeons <= holes) << pigeons << " pigeons";
        if (!outcome.satisfiable) continue;
        std::vector<unsigned> pigeonsPerHole(holes, 0), holesPerPigeon(pigeons, 0);
        for (unsigned p = 0; p < pigeons; ++p)
            for (unsigned h = 0; h < holes; ++h)
                if (outcome.value[p * holes + h]) ++pigeonsPerHole[h], ++holesPerPigeon[p];
        EXPECT_EQ(holesPerPigeon, std::vector<unsigned>(pigeons, 1));
        EXPECT_EQ(pigeonsPerHole, std::vector<unsigned>(holes, 1));
    }
}

}  // namespace
