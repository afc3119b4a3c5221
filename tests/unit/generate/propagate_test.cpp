#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <random>

#include "ground_fixture.hpp"

namespace {

// Everything that closing a level must restore.
struct STATE {
    std::vector<TruthValue> values;
    std::vector<std::array<uint16_t, 7>> rules;
    std::vector<std::array<uint16_t, 3>> constraints;
    std::vector<unsigned> support;
    int mustBeTrue;
    std::vector<uint64_t> cost;
    std::vector<uint32_t> assumedTrue;
    bool operator==(const STATE &) const = default;
};

// The atoms that occur in the program, in ascending order. Tests share one ground atom
// table, so the generator's per-atom arrays are much larger than one program.
std::vector<uint32_t> programAtoms(const GROUND_PROGRAM &p) {
    std::vector<uint32_t> atoms;
    for (unsigned r = 0; r < p.ruleCount(); ++r)
        for (auto part : {p.head(r), p.posBody(r), p.negBody(r)})
            atoms.insert(atoms.end(), part.begin(), part.end());
    for (unsigned c = 0; c < p.allConstraintCount(); ++c)
        for (auto part : {p.posLiterals(c), p.negLiterals(c)})
            atoms.insert(atoms.end(), part.begin(), part.end());
    std::sort(atoms.begin(), atoms.end());
    atoms.erase(std::unique(atoms.begin(), atoms.end()), atoms.end());
    return atoms;
}

STATE snapshot(const MODEL_GENERATOR &g, const GINTERPRET &I) {
    STATE s{{}, {}, {}, {}, I.mustBeTrueCount(), I.cost.values, g.assumedTrueList};
    for (uint32_t a : programAtoms(g.program())) {
        s.values.push_back(I[a]);
        s.support.push_back(g.potentiallySupportingRules(a));
    }
    for (unsigned r = 0; r < g.program().ruleCount(); ++r) {
        auto k = g.ruleCounters(r);
        s.rules.push_back({k.satisfied, k.undefinedHead, k.undefinedPosBody, k.undefinedNegBody, k.mbtHead,
                           k.mbtPosBody, k.supportedHeadPos});
    }
    for (unsigned c = 0; c < g.program().allConstraintCount(); ++c) {
        auto k = g.constraintCounters(c);
        s.constraints.push_back({k.satisfied, k.undefinedPos, k.undefinedNeg});
    }
    return s;
}

template <class PREDICATE>
uint16_t count(std::span<const uint32_t> atoms, const GINTERPRET &I, PREDICATE p) {
    uint16_t n = 0;
    for (uint32_t a : atoms) n += p(I[a]);
    return n;
}

// After a propagation that drained its queue, every counter equals a recount from I.
void expectExactCounters(const MODEL_GENERATOR &g, const GINTERPRET &I) {
    const GROUND_PROGRAM &p = g.program();
    std::vector<unsigned> support(GINTERPRET::SIZE, 0);
    std::vector<uint32_t> atoms = programAtoms(p);
    auto isMbt = [](TruthValue v) { return v == MUST_BE_TRUE; };
    auto isUndefined = [](TruthValue v) { return v == UNDEFINED; };
    for (unsigned r = 0; r < p.ruleCount(); ++r) {
        auto k = g.ruleCounters(r);
        bool bodyFalse = count(p.posBody(r), I, [](TruthValue v) { return v == FALSE; }) +
                         count(p.negBody(r), I, isTrueOrMustBeTrue);
        uint16_t trueHead = count(p.head(r), I, isTrue);
        EXPECT_EQ(k.satisfied, (bodyFalse ? 1 : 0) | (trueHead ? 2 : 0)) << "rule " << r;
        if (k.satisfied == 0) {
            EXPECT_EQ(k.undefinedHead, count(p.head(r), I, isOpen)) << "rule " << r;
            EXPECT_EQ(k.mbtHead, count(p.head(r), I, isMbt)) << "rule " << r;
            EXPECT_EQ(k.undefinedPosBody, count(p.posBody(r), I, isOpen)) << "rule " << r;
            EXPECT_EQ(k.mbtPosBody, count(p.posBody(r), I, isMbt)) << "rule " << r;
            EXPECT_EQ(k.undefinedNegBody, count(p.negBody(r), I, isUndefined)) << "rule " << r;
        }
        EXPECT_EQ(k.supportedHeadPos != 0, k.satisfied == 2 && trueHead == 1) << "rule " << r;
        if (k.supportedHeadPos) {
            EXPECT_TRUE(isTrue(I[p.head(r)[k.supportedHeadPos - 1]])) << "rule " << r;
        }
        for (size_t i = 0; i < p.head(r).size(); ++i)
            support[p.head(r)[i]] += k.satisfied == 0 || k.supportedHeadPos == i + 1;
    }
    for (uint32_t a : atoms) EXPECT_EQ(g.potentiallySupportingRules(a), support[a]) << a;
    for (unsigned c = 0; c < p.allConstraintCount(); ++c) {
        auto k = g.constraintCounters(c);
        bool falseLiteral = count(p.posLiterals(c), I, [](TruthValue v) { return v == FALSE; }) +
                            count(p.negLiterals(c), I, isTrueOrMustBeTrue);
        EXPECT_EQ(k.satisfied, falseLiteral) << "constraint " << c;
        if (!k.satisfied) {
            EXPECT_EQ(k.undefinedPos, count(p.posLiterals(c), I, isUndefined)) << "constraint " << c;
            EXPECT_EQ(k.undefinedNeg, count(p.negLiterals(c), I, isUndefined)) << "constraint " << c;
        }
    }
    int mustBeTrue = 0;
    for (uint32_t a : atoms) mustBeTrue += I[a] == MUST_BE_TRUE;
    EXPECT_EQ(I.mustBeTrueCount(), mustBeTrue);
    // The cost is that of the weak constraints whose literals are all true or must be.
    COST cost(I.cost.levels());
    for (unsigned c : p.weakConstraints())
        if (count(p.posLiterals(c), I, isTrueOrMustBeTrue) == p.posLiterals(c).size() &&
            count(p.negLiterals(c), I, [](TruthValue v) { return v == FALSE; }) == p.negLiterals(c).size())
            cost.add(p.level(c), p.weight(c));
    EXPECT_EQ(I.cost, cost);
}

using PropagationTest = GeneratorTest;

// One level of assignments on a fresh generator, then the values propagation leaves.
struct DERIVATION_CASE {
    std::vector<const char *> program;
    std::vector<std::pair<const char *, TruthValue>> assumed;
    bool consistent;
    std::vector<std::pair<const char *, TruthValue>> expected;
};

TEST_F(PropagationTest, DerivesFromRulesConstraintsAndSupport) {
    const DERIVATION_CASE cases[] = {
        // A rule with one open head atom and a true body makes it true; a body that only
        // must be true makes it must-be-true.
        {{"a v b :- c."}, {{"c", TRUE_FROM_UNDEFINED}, {"a", FALSE}}, true, {{"b", TRUE_FROM_UNDEFINED}}},
        {{"a v b :- c."}, {{"c", MUST_BE_TRUE}, {"a", FALSE}}, true, {{"b", MUST_BE_TRUE}}},
        {{"a :- not b."}, {{"b", FALSE}}, true, {{"a", TRUE_FROM_UNDEFINED}}},
        {{"a :- b, not c."}, {{"a", FALSE}, {"b", TRUE_FROM_UNDEFINED}}, true, {{"c", MUST_BE_TRUE}}},
        {{"a :- b, c."}, {{"a", FALSE}, {"b", MUST_BE_TRUE}}, true, {{"c", FALSE}}},
        {{"a :- b."}, {{"a", FALSE}, {"b", MUST_BE_TRUE}}, false, {}},
        // Constraints.
        {{":- a, not b."}, {{"a", TRUE_FROM_UNDEFINED}}, true, {{"b", MUST_BE_TRUE}}},
        {{":- a, not b."}, {{"b", FALSE}, {"a", TRUE_FROM_UNDEFINED}}, false, {}},
        {{":- a, b."}, {{"a", MUST_BE_TRUE}}, true, {{"b", FALSE}}},
        // Support: the last possible support satisfied by its body.
        {{"a :- b."}, {{"b", FALSE}}, true, {{"a", FALSE}}},
        {{"a :- b."}, {{"a", MUST_BE_TRUE}, {"b", FALSE}}, false, {}},
        {{"a v b :- c."}, {{"c", FALSE}}, true, {{"a", FALSE}, {"b", FALSE}}},
        // A true atom with one possible support forces that rule's body and its other heads.
        {{"a v b :- c, not d."},
         {{"a", TRUE_FROM_UNDEFINED}},
         true,
         {{"b", FALSE}, {"c", MUST_BE_TRUE}, {"d", FALSE}}},
        {{"a v b :- c.", "c :- not d."},
         {{"a", TRUE_FROM_UNDEFINED}},
         true,
         {{"c", TRUE_FROM_MUST_BE_TRUE}, {"d", FALSE}}},
        // A rule with two true head atoms supports neither.
        {{"a v b."}, {{"a", TRUE_FROM_UNDEFINED}, {"b", TRUE_FROM_UNDEFINED}}, false, {}},
        {{"a v b.", "b :- c.", "a :- d."},
         {{"a", TRUE_FROM_UNDEFINED}, {"b", TRUE_FROM_UNDEFINED}},
         true,
         {{"c", MUST_BE_TRUE}}},
        // A must-be-true head atom of a rule with a true body is promoted.
        {{"a v b :- c."},
         {{"c", TRUE_FROM_UNDEFINED}, {"a", MUST_BE_TRUE}},
         true,
         {{"a", TRUE_FROM_MUST_BE_TRUE}}},
        // Chains: b true leaves a without support, which the constraint needs.
        {{"a v b.", ":- not a."}, {{"b", TRUE_FROM_UNDEFINED}}, false, {}},
        // A head atom that also occurs in the body of its only support.
        {{"a v b :- b."}, {{"a", TRUE_FROM_UNDEFINED}}, false, {}},
    };
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE("case " + std::to_string(i));
        GATOM::frozen = false;
        GroundProgram p("prop_case" + std::to_string(i));
        for (const char *statement : cases[i].program) p.add(statement);
        for (const auto &[name, value] : cases[i].assumed) p.atom(name);
        build(p);
        ASSERT_TRUE(generator->init(*I));
        I->trailEnabled = true;
        STATE before = snapshot(*generator, *I);
        generator->openLevel(*I);
        for (const auto &[name, value] : cases[i].assumed) generator->assign(p[name], value, *I);
        ASSERT_EQ(generator->Propagate(*I), cases[i].consistent);
        if (cases[i].consistent) expectExactCounters(*generator, *I);
        for (const auto &[name, value] : cases[i].expected) EXPECT_EQ((*I)[p[name]], value) << name;
        generator->closeLevel(*I);
        EXPECT_EQ(snapshot(*generator, *I), before);
    }
}

TEST_F(PropagationTest, PromotedHeadAtomsAreAssumedTrueUntilTheLevelCloses) {
    GroundProgram p("prop_assumed");
    p.add("a v b :- c.").add("a :- d.");
    build(p);
    ASSERT_TRUE(generator->init(*I));
    I->trailEnabled = true;
    ASSERT_TRUE(assume(p["a"], MUST_BE_TRUE));
    EXPECT_EQ((*I)[p["a"]], MUST_BE_TRUE);
    ASSERT_TRUE(assume(p["c"], TRUE_FROM_UNDEFINED));
    EXPECT_EQ((*I)[p["a"]], TRUE_FROM_MUST_BE_TRUE);
    EXPECT_TRUE(generator->assumedTrue.contains(p.atom("a")));
    EXPECT_EQ(generator->assumedTrueList, std::vector<uint32_t>{p["a"]});
    generator->closeLevel(*I);
    EXPECT_FALSE(generator->assumedTrue.contains(p.atom("a")));
    EXPECT_TRUE(generator->assumedTrueList.empty());
    EXPECT_EQ((*I)[p["a"]], MUST_BE_TRUE);
}

TEST_F(PropagationTest, InitialisationCountsFromTheInterpretation) {
    GroundProgram p("prop_init");
    p.add("a v b :- c.").add(":- d, e.");
    build(p);
    for (const char *name : {"a", "b", "c"}) I->assign(p[name], TRUE_FROM_UNDEFINED);
    ASSERT_TRUE(generator->init(*I));
    // Two true head atoms: satisfied by the head, supporting neither.
    auto k = generator->ruleCounters(0);
    EXPECT_EQ(k.satisfied, 2);
    EXPECT_EQ(k.supportedHeadPos, 0);
    EXPECT_EQ(generator->potentiallySupportingRules(p["a"]), 0u);
    EXPECT_EQ(generator->potentiallySupportingRules(p["b"]), 0u);
    EXPECT_TRUE(generator->nonStrictPruning);
    EXPECT_EQ(generator->bestCost.levels(), 0u);

    // A must-be-true body with an all-false head is violated already.
    GATOM::frozen = false;
    GroundProgram q("prop_init_violated");
    q.add("a :- b.");
    build(q);
    I->assign(q["a"], FALSE);
    I->assign(q["b"], MUST_BE_TRUE);
    EXPECT_FALSE(generator->init(*I));

    // A constraint whose literals are all true is violated; one undefined literal is not.
    build(p);
    I->assign(p["d"], TRUE_FROM_UNDEFINED);
    EXPECT_TRUE(generator->init(*I));
    EXPECT_EQ(generator->constraintCounters(0).undefinedPos, 1);
    build(p);
    I->assign(p["d"], TRUE_FROM_UNDEFINED);
    I->assign(p["e"], MUST_BE_TRUE);
    EXPECT_FALSE(generator->init(*I));
}

TEST_F(PropagationTest, RepeatedAtomsCountOnce) {
    GroundProgram p("prop_repeat");
    p.add("a v a :- b, b, not c, not c.");
    build(p);
    ASSERT_TRUE(generator->init(*I));
    EXPECT_EQ(generator->program().head(0).size(), 1u);
    EXPECT_EQ(generator->ruleCounters(0).undefinedPosBody, 1);
    EXPECT_EQ(generator->potentiallySupportingRules(p["a"]), 1u);
    I->trailEnabled = true;
    ASSERT_TRUE(assume(p["a"], TRUE_FROM_UNDEFINED));
    EXPECT_EQ((*I)[p["b"]], MUST_BE_TRUE);
    EXPECT_EQ((*I)[p["c"]], FALSE);
}

// Weak constraints: ":~ a. [2:1]" in a program whose answer sets are {a} and {b}.
class WeakConstraintTest : public GeneratorTest {
  protected:
    void SetUp() override {
        p.add("a v b.").add(":~ a. [2:1]").add(":~ b. [1:1]");
        build(p, DEFAULT_FLAGS, 1);
        ASSERT_TRUE(generator->init(*I));
    }
    GroundProgram p{"prop_weak"};
};

TEST_F(WeakConstraintTest, ViolationsAddTheirWeightUntilTheBestCostIsReached) {
    ASSERT_TRUE(generator->ComputeWellFounded(*I));
    EXPECT_FALSE(generator->nonStrictPruning);
    EXPECT_EQ(generator->bestCost.values, std::vector<uint64_t>{COST::UNBOUNDED});
    I->trailEnabled = true;
    ASSERT_TRUE(assume(p["a"], TRUE_FROM_UNDEFINED));
    EXPECT_EQ(I->cost.values, std::vector<uint64_t>{2000});
    // b became false, which satisfies its weak constraint.
    EXPECT_EQ(generator->currentCounters.elimWCCost->values, std::vector<uint64_t>{1000});
    generator->closeLevel(*I);
    EXPECT_TRUE(I->cost.isZero());

    generator->bestCost.values = {2000};
    EXPECT_FALSE(assume(p["a"], TRUE_FROM_UNDEFINED));
    generator->closeLevel(*I);
    generator->nonStrictPruning = true;
    EXPECT_TRUE(assume(p["a"], TRUE_FROM_UNDEFINED));
    generator->closeLevel(*I);
    generator->bestCost.values = {1999};
    EXPECT_FALSE(assume(p["a"], TRUE_FROM_UNDEFINED));
    generator->closeLevel(*I);
}

TEST_F(WeakConstraintTest, ALiteralWhoseViolationWouldReachTheBestCostIsFalsified) {
    COST bound(1);
    bound.values = {2000};
    generator->costBound = bound;
    ASSERT_TRUE(generator->ComputeWellFounded(*I));
    EXPECT_EQ((*I)[p["a"]], FALSE);
    EXPECT_EQ((*I)[p["b"]], TRUE_FROM_UNDEFINED);
    EXPECT_EQ(I->cost.values, std::vector<uint64_t>{1000});
}

// Random small programs, random assumptions at growing depth: what propagation derives
// holds in every answer set that agrees with the assumptions and that the cost bound lets
// through, it fails only when there is none, every counter stays exact, and closing a level
// restores everything.
class RandomPropagationTest : public GeneratorTest {
  protected:
    static constexpr unsigned N = 7;  // atoms x0 .. x6

    void makeProgram(unsigned seed) {
        GATOM::frozen = false;
        program = std::make_unique<GroundProgram>("prop_rand" + std::to_string(seed));
        std::uniform_int_distribution<unsigned> atom(0, N - 1), small(0, 2);
        auto name = [&] { return "x" + std::to_string(atom(rng)); };
        auto body = [&](std::string text, unsigned pos, unsigned neg) {
            for (unsigned i = 0; i < pos + neg; ++i)
                text += (i ? ", " : "") + std::string(i < pos ? "" : "not ") + name();
            return text + ".";
        };
        for (unsigned r = 0, rules = 3 + atom(rng); r < rules; ++r) {
            std::string head = name();
            for (unsigned h = small(rng) / 2; h > 0; --h) head += " v " + name();
            unsigned pos = small(rng), neg = small(rng);
            program->add(pos + neg ? body(head + " :- ", pos, neg) : head + ".");
        }
        for (unsigned c = small(rng) / 2; c > 0; --c)
            program->add(body(":- ", 1 + small(rng) / 2, small(rng) / 2));
        for (unsigned c = small(rng); c > 0; --c)
            program->add(body(":~ ", 1 + small(rng) / 2, small(rng) / 2) + " [" + std::to_string(small(rng)) +
                         ":" + std::to_string(1 + small(rng) / 2) + "]");
        for (unsigned i = 0; i < N; ++i) local.push_back((*program)["x" + std::to_string(i)]);
    }
    // No bound, or a random one; bounded enumeration or optimisation.
    void chooseBound() {
        std::uniform_int_distribution<unsigned> level(0, 4);
        bound = COST(LEVELS, COST::UNBOUNDED);
        if (level(rng) > 0) bound.values = {level(rng) * 1000, level(rng) * 1000};
        nonStrict = level(rng) % 2;
    }

    // Atoms as bits: bit i stands for x<i>.
    bool satisfies(unsigned model, std::span<const uint32_t> atoms) {
        for (uint32_t a : atoms)
            if (model & bit(a)) return true;
        return false;
    }
    bool contains(unsigned model, std::span<const uint32_t> atoms) {
        for (uint32_t a : atoms)
            if (!(model & bit(a))) return false;
        return true;
    }
    unsigned bit(uint32_t atom) {
        for (unsigned i = 0; i < N; ++i)
            if (local[i] == atom) return 1u << i;
        return 0;
    }
    // Whether candidate is a model of the rules whose negative body the context M leaves
    // true (candidate = M: of the program itself).
    bool isModel(unsigned candidate, unsigned M) {
        const GROUND_PROGRAM &p = generator->program();
        for (unsigned r = 0; r < p.ruleCount(); ++r)
            if (!satisfies(M, p.negBody(r)) && contains(candidate, p.posBody(r)) &&
                !satisfies(candidate, p.head(r)))
                return false;
        return true;
    }
    // The answer sets that the cost bound lets through.
    std::vector<unsigned> answerSets() {
        const GROUND_PROGRAM &p = generator->program();
        std::vector<unsigned> sets;
        for (unsigned M = 0; M < (1u << N); ++M) {
            bool ok = isModel(M, M);
            for (unsigned c = 0; ok && c < p.constraintCount(); ++c)
                ok = !(contains(M, p.posLiterals(c)) && !satisfies(M, p.negLiterals(c)));
            for (unsigned smaller = (M - 1) & M; ok && smaller != M; smaller = (smaller - 1) & M) {
                ok = !isModel(smaller, M);
                if (smaller == 0) break;
            }
            COST cost(LEVELS);
            for (unsigned c : p.weakConstraints())
                if (contains(M, p.posLiterals(c)) && !satisfies(M, p.negLiterals(c)))
                    cost.add(p.level(c), p.weight(c));
            if (ok && (nonStrict ? cost <= bound : cost < bound)) sets.push_back(M);
        }
        return sets;
    }
    void expectSound(bool consistent) {
        for (unsigned M : sets) {
            if ((M & mustHold) != mustHold || (M & mustFail)) continue;
            ASSERT_TRUE(consistent) << "answer set " << M << " lost";
            for (unsigned i = 0; i < N; ++i) {
                TruthValue v = (*I)[local[i]];
                if (v != UNDEFINED) {
                    EXPECT_EQ(isTrueOrMustBeTrue(v), bool(M & (1u << i))) << "x" << i << " in " << M;
                }
            }
        }
    }
    void explore(unsigned depth) {
        if (depth == 3) return;
        std::uniform_int_distribution<unsigned> atom(0, N - 1), value(0, 2);
        for (unsigned tries = 0; tries < 2; ++tries) {
            unsigned i = atom(rng);
            if ((*I)[local[i]] != UNDEFINED) continue;
            TruthValue v = std::array{TRUE_FROM_UNDEFINED, FALSE, MUST_BE_TRUE}[value(rng)];
            STATE before = snapshot(*generator, *I);
            unsigned heldBefore = mustHold, failedBefore = mustFail;
            (v == FALSE ? mustFail : mustHold) |= 1u << i;
            bool consistent = assume(local[i], v);
            expectSound(consistent);
            if (consistent) {
                expectExactCounters(*generator, *I);
                explore(depth + 1);
            }
            generator->closeLevel(*I);
            mustHold = heldBefore;
            mustFail = failedBefore;
            EXPECT_EQ(snapshot(*generator, *I), before);
        }
    }

    static constexpr unsigned LEVELS = 2;
    std::mt19937 rng;
    COST bound;
    bool nonStrict = false;
    std::unique_ptr<GroundProgram> program;
    std::vector<uint32_t> local;
    std::vector<unsigned> sets;
    unsigned mustHold = 0, mustFail = 0;
};

TEST_F(RandomPropagationTest, IsSoundExactAndUndoable) {
    for (unsigned seed = 0; seed < 500 && !HasFailure(); ++seed) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        rng.seed(seed);
        local.clear();
        makeProgram(seed);
        chooseBound();
        build(*program, seed % 2 ? DEFAULT_FLAGS : MODEL_GENERATOR::FLAG_CHECK_STABILITY, LEVELS, &bound);
        ASSERT_TRUE(generator->init(*I));
        if (nonStrict) {
            generator->nonStrictPruning = true;
            generator->bestCost = bound;
        }
        sets = answerSets();
        bool consistent = generator->ComputeWellFounded(*I);
        I->trailEnabled = true;
        expectSound(consistent);
        if (!consistent) continue;
        expectExactCounters(*generator, *I);
        explore(0);
    }
}

}  // namespace
