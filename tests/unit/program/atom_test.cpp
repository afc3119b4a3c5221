#include "program/atom.hpp"

#include <gtest/gtest.h>

#include <sstream>

#include "program/rule.hpp"
#include "test_text.hpp"

namespace {

std::vector<TERM> args(std::initializer_list<const char *> names) {
    std::vector<TERM> v;
    for (const char *n : names) v.emplace_back(std::string_view(n));
    return v;
}

TEST(Predicates, BuiltinsHoldTheirCodes) {
    for (unsigned code = 0; code < BUILTIN_COUNT; ++code) {
        EXPECT_EQ(ATOM::Predicates.getName(code), builtin_name[code]);
        EXPECT_EQ(ATOM::Predicates.getArity(code), builtin_arity[code]);
        EXPECT_EQ(ATOM::Predicates.getType(code), PREDICATE_NAMES::TYPE_BUILTIN);
    }
    EXPECT_EQ(ATOM::Predicates.find("#succ"), std::make_pair(unsigned(BUILTIN_SUCC), true));
}

TEST(Predicates, TypeMovesOnlyFromUndefined) {
    PREDICATE_NAMES table;
    auto [p, ok] = table.add("p", 1, PREDICATE_NAMES::TYPE_UNDEF);
    EXPECT_TRUE(ok);
    EXPECT_TRUE(table.add("p", 1, PREDICATE_NAMES::TYPE_EDB).second);
    EXPECT_EQ(table.getType(p), PREDICATE_NAMES::TYPE_EDB);
    EXPECT_TRUE(table.add("p", 1, PREDICATE_NAMES::TYPE_UNDEF).second);
    EXPECT_FALSE(table.add("p", 1, PREDICATE_NAMES::TYPE_IDB).second);
    EXPECT_FALSE(table.add("p", 2, PREDICATE_NAMES::TYPE_EDB).second);
    EXPECT_EQ(table.getType(p), PREDICATE_NAMES::TYPE_EDB);
    auto [m, mok] = table.add("q", 0, PREDICATE_NAMES::TYPE_IDB, true);
    EXPECT_TRUE(mok);
    EXPECT_EQ(table.getName(m), "magic_q");
}

TEST(Atom, PrintForms) {
    std::vector<TERM> ab = args({"a", "b"});
    EXPECT_EQ(text(ATOM("atom_test_p", &ab, PREDICATE_NAMES::TYPE_UNDEF)), "atom_test_p(a,b)");
    EXPECT_EQ(text(ATOM("atom_test_q", nullptr, PREDICATE_NAMES::TYPE_UNDEF)), "atom_test_q");
    std::vector<TERM> none;
    EXPECT_EQ(text(ATOM("atom_test_q", &none, PREDICATE_NAMES::TYPE_UNDEF)), "atom_test_q");
    std::unique_ptr<ATOM> eq(newBuiltin(BUILTIN_EQUAL, args({"a", "b"})));
    EXPECT_EQ(text(*eq), "==(a,b)");
    EXPECT_TRUE(eq->isBuiltin());
}

TEST(Atom, CopiesAreDeepAndCompareByPredicateThenArguments) {
    std::vector<TERM> a = args({"a"}), b = args({"b"}), ab = args({"a", "b"});
    ATOM pa("atom_test_r", &a, PREDICATE_NAMES::TYPE_UNDEF),
        pb("atom_test_r", &b, PREDICATE_NAMES::TYPE_UNDEF);
    ATOM s("atom_test_s", &ab, PREDICATE_NAMES::TYPE_UNDEF);
    ATOM copy = pa;
    copy.getParams()[0] = TERM("b");
    EXPECT_EQ(copy, pb);
    EXPECT_EQ(text(pa), "atom_test_r(a)");
    EXPECT_LT(pa, pb);
    EXPECT_LT(pb, s);  // predicate index decides first
    EXPECT_EQ(pa.compare(pa), 0);
    ATOM moved = std::move(copy);
    EXPECT_EQ(moved, pb);
    moved = s;
    EXPECT_EQ(moved, s);
}

TEST(Atom, ComplementaryPredicates) {
    ATOM p("atom_test_neg", nullptr, PREDICATE_NAMES::TYPE_UNDEF);
    EXPECT_FALSE(p.occursComplementary());
    ATOM np("-atom_test_neg", nullptr, PREDICATE_NAMES::TYPE_UNDEF);
    EXPECT_TRUE(p.occursComplementary());
    EXPECT_TRUE(np.occursComplementary());
}

TEST(Atom, GetAtomByPredNameNeverEntersANewName) {
    ATOM out("atom_test_out", nullptr, PREDICATE_NAMES::TYPE_UNDEF);
    unsigned before = ATOM::Predicates.size();
    std::vector<TERM> a = args({"a"});
    EXPECT_FALSE(ATOM::getAtomByPredName("atom_test_unknown", &a, out));
    EXPECT_EQ(ATOM::Predicates.size(), before);
    EXPECT_EQ(text(out), "atom_test_out");
    ATOM known("atom_test_known", &a, PREDICATE_NAMES::TYPE_EDB);
    EXPECT_TRUE(ATOM::getAtomByPredName("atom_test_known", &a, out));
    EXPECT_EQ(out, known);
}

TEST(AtomDeathTest, ArityConflictEndsTheRunWithStatusOne) {
    std::vector<TERM> a = args({"a"}), ab = args({"a", "b"});
    ATOM first("atom_test_arity", &a, PREDICATE_NAMES::TYPE_UNDEF);
    EXPECT_EXIT(ATOM("atom_test_arity", &ab, PREDICATE_NAMES::TYPE_UNDEF), testing::ExitedWithCode(1),
                "atom_test_arity, first used with arity 1, now seen with arity 2\\.");
    // List and function built-ins may take any number of arguments.
    ATOM x1("#atom_test_ext", &a, PREDICATE_NAMES::TYPE_XTERM_BUILTIN);
    ATOM x2("#atom_test_ext", &ab, PREDICATE_NAMES::TYPE_XTERM_BUILTIN);
    EXPECT_EQ(x2.getArity(), 2u);
}

TEST(AtomDeathTest, TypeConflictIsAnInternalError) {
    std::vector<TERM> a = args({"a"});
    ATOM first("atom_test_type", &a, PREDICATE_NAMES::TYPE_EDB);
    ATOM::Predicates.add("atom_test_type", 1, PREDICATE_NAMES::TYPE_IDB);
    EXPECT_EXIT(ATOM("atom_test_type", &a, PREDICATE_NAMES::TYPE_BUILTIN), testing::ExitedWithCode(99),
                "An internal error occurred \\(ATOM constructor\\)\\.");
}

TEST(GroundAtoms, InterningGivesOneIndexPerAtom) {
    std::vector<TERM> a = args({"a"}), b = args({"b"});
    ATOM pa("atom_test_g", &a, PREDICATE_NAMES::TYPE_UNDEF),
        pb("atom_test_g", &b, PREDICATE_NAMES::TYPE_UNDEF);
    GATOM ga(pa), gb(pb), ga2(pa);
    EXPECT_EQ(ga, ga2);
    EXPECT_FALSE(ga == gb);
    EXPECT_EQ(ga.getTheRealOne(), pa);
    GATOM found = gb;
    EXPECT_TRUE(GATOM::find(pa.getIndex(), pa.getParams(), found));
    EXPECT_EQ(found, ga);
    std::vector<TERM> c = args({"c"});
    EXPECT_FALSE(GATOM::find(pa.getIndex(), c, found));
}

TEST(GroundAtoms, ManyAtomsSurviveTableGrowth) {
    std::vector<GATOM> atoms;
    std::vector<TERM> arg(1);
    ATOM proto("atom_test_many", &arg, PREDICATE_NAMES::TYPE_UNDEF);
    for (int i = 0; i < 50000; ++i) atoms.emplace_back(proto.getIndex(), std::vector<TERM>{TERM(i, 0)});
    for (int i = 0; i < 50000; ++i) {
        GATOM again(proto.getIndex(), std::vector<TERM>{TERM(i, 0)});
        ASSERT_EQ(again, atoms[i]);
        ASSERT_EQ(again.getTheRealOne().getParam(0).getInt(), i);
    }
}

TEST(GroundAtomsDeathTest, NewAtomAfterFreezeIsAnInternalError) {
    ATOM known("atom_test_frozen", nullptr, PREDICATE_NAMES::TYPE_UNDEF);
    GATOM g(known);
    ATOM fresh("atom_test_fresh", nullptr, PREDICATE_NAMES::TYPE_UNDEF);
    EXPECT_EXIT(
        {
            GATOM::frozen = true;
            GATOM same(known);
            GATOM boom(fresh);
        },
        testing::ExitedWithCode(99), "freeze violation");
}

TEST(GroundAtoms, SetsAndSatLikePrinting) {
    ATOM x("atom_test_x", nullptr, PREDICATE_NAMES::TYPE_UNDEF),
        y("atom_test_y", nullptr, PREDICATE_NAMES::TYPE_UNDEF);
    GATOM gx(x), gy(y);
    GATOMSET::SIZE = GATOM::count();
    GATOMSET set;
    set.add(gy);
    set.add(gx);
    EXPECT_TRUE(set.contains(gx));
    EXPECT_EQ(text(set), "{atom_test_x, atom_test_y}");
    set.remove(gx);
    EXPECT_EQ(text(set), "{atom_test_y}");
    GATOM::printIndices = true;
    EXPECT_EQ(text(gy), std::to_string(gy.getIndex()));
    GATOM::printIndices = false;
}

}  // namespace
