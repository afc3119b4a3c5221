// The stability check on hand-made interpretations: the fixpoint alone for head-cycle-free
// programs, the SAT route for head cycles, and the quick test that the search reuses.
#include "check/check.hpp"

#include <gtest/gtest.h>

#include "generate/ground_fixture.hpp"

namespace {

class StabilityCheckTest : public testing::Test {
  protected:
    void TearDown() override { GATOM::frozen = false; }

    CheckSettings settings;

    // Freezes the atoms and builds the check over p; every atom named in trueAtoms is true
    // and assumed, every other atom false.
    void build(GroundProgram &p, std::initializer_list<std::string_view> trueAtoms,
               std::initializer_list<std::string_view> assumed) {
        std::vector<uint32_t> t, s;
        for (auto name : trueAtoms) t.push_back(p[name]);
        for (auto name : assumed) s.push_back(p[name]);
        GATOM::frozen = true;
        GINTERPRET::SIZE = GATOMSET::SIZE = GATOM::count();
        program = std::make_unique<GROUND_PROGRAM>(p.rules, p.constraints, p.weakConstraints);
        occurrences.build(*program, GINTERPRET::SIZE, [](uint32_t, uint32_t) { return false; });
        graph = std::make_unique<DEPGRAPH<GATOM>>(std::span<const GRULE>(p.rules),
                                                  std::span<const GCONSTRAINT>(), 0);
        check = std::make_unique<StabilityCheck>(*program, p.rules, occurrences, *graph, settings);
        I = std::make_unique<GINTERPRET>(0, FALSE);
        for (uint32_t a : t) I->assign(a, TRUE_FROM_UNDEFINED);
        S = GATOMSET();
        for (uint32_t a : s) S.add(GATOM::fromIndex(a));
        unfounded = GATOMSET();
    }
    bool isStable() { return check->IsStable(*I, false, S, &unfounded, &valid); }

    std::unique_ptr<GROUND_PROGRAM> program;
    OCCURRENCES occurrences;
    std::unique_ptr<DEPGRAPH<GATOM>> graph;
    std::unique_ptr<StabilityCheck> check;
    std::unique_ptr<GINTERPRET> I;
    GATOMSET S, unfounded;
    bool valid = false;
};

TEST_F(StabilityCheckTest, PositiveLoopIsUnfoundedWithoutSat) {
    GroundProgram p("ck_loop");
    p.add("a :- b.").add("b :- a.");
    build(p, {"a", "b"}, {"a", "b"});
    EXPECT_FALSE(isStable());
    EXPECT_FALSE(valid);  // the fixpoint decided: no set is handed back
}

TEST_F(StabilityCheckTest, AnAtomRemovedEarlyIsCountedOnceInLaterBodies) {
    // b leaves the candidates through the first rule before the second rule is counted; a
    // still depends on itself.
    GroundProgram p("ck_order");
    p.add("b v x.").add("a :- a, b.");
    build(p, {"a", "b"}, {"a", "b"});
    EXPECT_FALSE(isStable());
}

TEST_F(StabilityCheckTest, SupportFromOutsideTheLoopMakesItStable) {
    GroundProgram p("ck_support");
    p.add("a :- b.").add("b :- a.").add("a :- c.").add("c.");
    build(p, {"a", "b", "c"}, {"a", "b"});
    EXPECT_TRUE(isStable());
}

TEST_F(StabilityCheckTest, BothDisjunctsTrueIsNotMinimal) {
    GroundProgram p("ck_both");
    p.add("a v b.");
    build(p, {"a", "b"}, {"a", "b"});
    EXPECT_FALSE(isStable());
}

TEST_F(StabilityCheckTest, OneDisjunctTrueIsSupported) {
    GroundProgram p("ck_one");
    p.add("a v b.");
    build(p, {"a"}, {"a"});
    EXPECT_TRUE(isStable());
}

TEST_F(StabilityCheckTest, HeadCycleGoesToSatAndHandsBackTheSet) {
    // a and b support each other and the disjunction: {a, b} is minimal, {a, b, c} is not,
    // since c is derived from nothing but itself.
    GroundProgram p("ck_cycle");
    p.add("a v b.").add("a :- b.").add("b :- a.").add("c v a :- b.").add("c :- c.");
    build(p, {"a", "b"}, {"a", "b"});
    EXPECT_TRUE(isStable());
    build(p, {"a", "b", "c"}, {"a", "c"});
    EXPECT_FALSE(isStable());
    EXPECT_TRUE(valid);
    EXPECT_TRUE(unfounded.contains(GATOM::fromIndex(p["c"])));
    std::vector<uint32_t> rules;
    EXPECT_TRUE(check->IsUnfoundedSet(unfounded, *I, rules));
    EXPECT_FALSE(rules.empty());
}

TEST_F(StabilityCheckTest, WithoutAnAssumedAtomInTheCandidatesNothingIsUnfounded) {
    GroundProgram p("ck_assumed");
    p.add("a v b.").add("a :- b.").add("b :- a.").add("c v a :- b.").add("c :- c.");
    build(p, {"a", "b", "c"}, {"a"});
    EXPECT_TRUE(isStable());  // c was derived, never assumed
}

TEST_F(StabilityCheckTest, NoTrueAtomIsStableAtOnce) {
    GroundProgram p("ck_empty");
    p.add("a v b :- c.");
    build(p, {}, {});
    EXPECT_TRUE(isStable());
}

TEST_F(StabilityCheckTest, ModesAgreeOnHeadCycles) {
    GroundProgram p("ck_modes");
    p.add("a v b.").add("a :- b.").add("b :- a.").add("c v a :- b.").add("c :- c.");
    for (int mode : {0, 1, 5, 9}) {
        SCOPED_TRACE(mode);
        settings.modelCheckMode = mode;
        build(p, {"a", "b"}, {"a", "b"});
        EXPECT_TRUE(isStable());
        build(p, {"a", "b", "c"}, {"a", "c"});
        EXPECT_FALSE(isStable());
    }
}

TEST_F(StabilityCheckTest, UnknownModeIsAnInternalError) {
    GroundProgram p("ck_bad");
    p.add("a v b.");
    settings.modelCheckMode = 3;
    build(p, {"a"}, {"a"});
    EXPECT_EXIT(isStable(), testing::ExitedWithCode(99), "model check");
}

TEST_F(StabilityCheckTest, RulesConcerningTheSetAreKeptEvenWhenATrueAtomComesFirst) {
    // With a true and outside the set {b}, the rule does not support b; once a is undecided
    // again it does, so the rule must stay among those the quick test looks at.
    GroundProgram p("ck_quick");
    p.add("a v b.");
    build(p, {"a", "b"}, {"a", "b"});
    GATOMSET X;
    X.add(GATOM::fromIndex(p["b"]));
    std::vector<uint32_t> rules;
    EXPECT_TRUE(check->IsUnfoundedSet(X, *I, rules));
    ASSERT_EQ(rules.size(), 1u);
    I->assign(p["a"], UNDEFINED);
    EXPECT_FALSE(check->IsUnfoundedSet(X, *I, std::span<const uint32_t>(rules)));
}

}  // namespace
