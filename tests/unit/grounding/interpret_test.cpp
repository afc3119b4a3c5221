#include <gtest/gtest.h>

#include <sstream>

#include "grounding/interpret.hpp"

namespace {

ATOM atom(const char *pred, std::initializer_list<const char *> args) {
    std::vector<TERM> v;
    for (const char *a : args) v.emplace_back(std::string_view(a));
    return ATOM(pred, &v, PREDICATE_NAMES::TYPE_UNDEF);
}

TEST(AtomSets, CursorRunsOverOnePredicateInAtomOrder) {
    VATOMSET set;
    ATOM pb = atom("interp_p", {"interp_b"}), pa = atom("interp_p", {"interp_a"}), q = atom("interp_q", {"interp_a"});
    set.add(pb);
    set.add(q);
    set.add(pa);
    set.add(pb);
    ATOMSET::FIND_RESULT r;
    set.find(atom("interp_p", {"zzz"}), r);
    std::vector<std::string> seen;
    for (; !r.atEnd(); r.advance()) {
        std::ostringstream s;
        s << *r;
        seen.push_back(s.str());
    }
    EXPECT_EQ(seen, (std::vector<std::string>{"interp_p(interp_b)", "interp_p(interp_a)"}));  // interp_b was read first
    set.find(atom("interp_never", {"a"}), r);
    EXPECT_TRUE(r.atEnd());
    EXPECT_TRUE(set.contains(q));
    EXPECT_EQ(set.size(), 3u);
}

TEST(Interpretation, PositiveAndUndefinedStayApart) {
    INTERPRET in;
    ATOM a = atom("interp_a", {}), b = atom("interp_b", {});
    EXPECT_EQ((std::ostringstream() << in).str(), "< {} , {} >");
    in.undefined.add(a);
    EXPECT_FALSE(in.isTrue(LITERAL(a, true)));
    EXPECT_FALSE(in.isTrue(LITERAL(a)));
    in.addPositive(a);
    EXPECT_FALSE(in.undefined.contains(a));
    EXPECT_TRUE(in.isTrue(LITERAL(a)));
    EXPECT_TRUE(in.isTrue(LITERAL(b, true)));
    in.undefined.add(b);
    EXPECT_EQ((std::ostringstream() << in).str(), "< {interp_a } , {interp_b } >");
    in.clear();
    EXPECT_EQ((std::ostringstream() << in).str(), "< {} , {} >");
}

}  // namespace
