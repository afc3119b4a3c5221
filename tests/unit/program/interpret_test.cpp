#include "program/interpret.hpp"

#include <gtest/gtest.h>

#include <random>
#include <set>
#include <sstream>

namespace {

ATOM atom(const char *pred, std::initializer_list<const char *> args) {
    std::vector<TERM> v;
    for (const char *a : args) v.emplace_back(std::string_view(a));
    return ATOM(pred, &v, PREDICATE_NAMES::TYPE_UNDEF);
}

std::string text(const ATOM &a) { return (std::ostringstream() << a).str(); }

TEST(AtomSets, CursorRunsOverOnePredicateInAtomOrder) {
    VATOMSET set;
    ATOM pb = atom("interp_p", {"interp_b"}), pa = atom("interp_p", {"interp_a"}),
         q = atom("interp_q", {"interp_a"});
    set.add(pb);
    set.add(q);
    set.add(pa);
    set.add(pb);
    ATOMSET::FIND_RESULT r;
    set.find(atom("interp_p", {"zzz"}), r);
    std::vector<std::string> seen;
    for (; !r.atEnd(); r.advance()) seen.push_back(text(*r));
    EXPECT_EQ(seen, (std::vector<std::string>{"interp_p(interp_b)",
                                              "interp_p(interp_a)"}));  // interp_b was read first
    set.find(atom("interp_never", {"a"}), r);
    EXPECT_TRUE(r.atEnd());
    set.find(atom("interp_never", {"a"}), nullptr, r);
    EXPECT_TRUE(r.atEnd());
    EXPECT_TRUE(set.contains(q));
    EXPECT_TRUE(set.contains(q.getIndex(), q.getParams()));
    EXPECT_FALSE(set.contains(q.getIndex(), pb.getParams()));
    EXPECT_EQ(set.size(), 3u);
}

// Walking and clearing visit only the predicates that got atoms since the last clear, in
// predicate order whatever the order of insertion, and a clear empties every one of them.
TEST(AtomSets, WalkAndClearFollowThePredicatesInUse) {
    ATOM first = atom("use_first", {"x"}), second = atom("use_second", {"x"}),
         third = atom("use_third", {"x"});
    VATOMSET set;
    auto walk = [&] {
        std::vector<std::string> seen;
        set.forEach([&](const ATOM &a) { seen.push_back(text(a)); });
        return seen;
    };
    set.add(third);
    set.add(first);
    set.add(third);
    EXPECT_EQ(walk(), (std::vector<std::string>{"use_first(x)", "use_third(x)"}));
    set.add(second);
    EXPECT_EQ(walk(), (std::vector<std::string>{"use_first(x)", "use_second(x)", "use_third(x)"}));
    EXPECT_EQ(set.size(), 3u);
    set.clear();
    EXPECT_TRUE(walk().empty());
    EXPECT_FALSE(set.contains(first) || set.contains(second) || set.contains(third));
    EXPECT_EQ(set.size(), 0u);
    set.erase(first);
    set.add(second);
    EXPECT_EQ(walk(), (std::vector<std::string>{"use_second(x)"}));
    set.clear();
    EXPECT_EQ(set.size(), 0u);
}

// Random adds, erasures and clears on one predicate; after each step, searches with
// random patterns must yield exactly what a scan of an ordered set yields when filtered
// by the pattern, in the same order.
TEST(AtomSets, SearchesByBoundPositionsAgreeWithTheFilteredOrderedScan) {
    std::vector<TERM> pool;
    for (const char *s : {"ix_m", "ix_c", "ix_x", "ix_a"}) pool.emplace_back(std::string_view(s));
    for (int n : {10, 2, 7, 0}) pool.emplace_back(n, 0);
    ATOM::Predicates.add("ix_p", 3, PREDICATE_NAMES::TYPE_IDB);
    unsigned p = ATOM::Predicates.find("ix_p").first;

    std::mt19937 random(7);
    auto pick = [&](unsigned n) { return static_cast<unsigned>(random() % n); };
    auto randomAtom = [&] {
        std::vector<TERM> args;
        for (int j = 0; j < 3; ++j) args.push_back(pool[pick(pool.size())]);
        return ATOM(p, args);
    };

    VATOMSET set;
    std::set<ATOM> reference;
    std::vector<TERM> substitution(3);
    for (int step = 0; step < 4000; ++step) {
        // Phases of growth and of shrinking, so that erased atoms pile up and get compacted.
        unsigned op = pick(1000), adds = step / 500 % 2 ? 200 : 800;
        ATOM a = randomAtom();
        if (op < adds) {
            EXPECT_EQ(set.add(a), reference.insert(a).second);
        } else if (op < 998) {
            EXPECT_EQ(set.erase(a), reference.erase(a) > 0);
        } else {
            set.clear();
            reference.clear();
        }
        ASSERT_EQ(set.size(), reference.size());
        if (step % 10) continue;
        // Argument j of the pattern: a constant, or variable j, bound or not.
        for (int probe = 0; probe < 8; ++probe) {
            std::vector<TERM> pattern;
            for (unsigned j = 0; j < 3; ++j) {
                unsigned kind = pick(3);
                substitution[j] = kind == 1 ? pool[pick(pool.size())] : TERM();
                pattern.push_back(kind == 0 ? pool[pick(pool.size())] : TERM::of(TERM::VARIABLE, j));
            }
            std::vector<std::string> expected, seen;
            for (const ATOM &r : reference) {
                bool fits = true;
                for (unsigned j = 0; j < 3; ++j) {
                    TERM want = pattern[j].isVar() ? substitution[j] : pattern[j];
                    fits = fits && (want.isNull() || want == r.getParam(j));
                }
                if (fits) expected.push_back(text(r));
            }
            ATOMSET::FIND_RESULT cursor;
            set.find(ATOM(p, pattern), substitution.data(), cursor);
            for (; !cursor.atEnd(); cursor.advance()) seen.push_back(text(*cursor));
            ASSERT_EQ(seen, expected) << "step " << step;
        }
        std::vector<std::string> all, expectedAll;
        for (const ATOM &a : set.ofPredicate(p)) all.push_back(text(a));
        for (const ATOM &a : reference) expectedAll.push_back(text(a));
        ASSERT_EQ(all, expectedAll);
    }
}

// Two live cursors over one set with different bound positions, as in p(X,Y), p(Y,Z).
TEST(AtomSets, CursorsOverOneSetCanBeLiveTogether) {
    VATOMSET set;
    for (auto [x, y] :
         {std::pair{"live_a", "live_b"}, {"live_b", "live_c"}, {"live_b", "live_d"}, {"live_c", "live_a"}})
        set.add(atom("live_p", {x, y}));
    unsigned p = ATOM::Predicates.find("live_p").first;
    ATOM outer(p, std::vector<TERM>{TERM::of(TERM::VARIABLE, 0), TERM::of(TERM::VARIABLE, 1)});
    ATOM inner(p, std::vector<TERM>{TERM::of(TERM::VARIABLE, 1), TERM::of(TERM::VARIABLE, 2)});
    std::vector<TERM> s(3);
    std::vector<std::string> paths;
    ATOMSET::FIND_RESULT first;
    for (set.find(outer, s.data(), first); !first.atEnd(); first.advance()) {
        s[1] = first->getParam(1);
        ATOMSET::FIND_RESULT second;
        for (set.find(inner, s.data(), second); !second.atEnd(); second.advance())
            paths.push_back(text(*first) + "/" + text(*second));
    }
    EXPECT_EQ(paths, (std::vector<std::string>{"live_p(live_a,live_b)/live_p(live_b,live_c)",
                                               "live_p(live_a,live_b)/live_p(live_b,live_d)",
                                               "live_p(live_b,live_c)/live_p(live_c,live_a)",
                                               "live_p(live_c,live_a)/live_p(live_a,live_b)"}));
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
