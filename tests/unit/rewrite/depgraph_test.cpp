/*
 * Tests the dependency graph of logic programs: the order of its components, their properties, the
 * split of rules and constraints over them, and the debug printout. TextProgram parses short
 * statements into RULE and CONSTRAINT lists, and each test hands these lists with a set of flags
 * to a DEPGRAPH. Answers are compared as text or counts, after an atom has been mapped to its node
 * and then to its component. Ground tests first turn the atoms into GATOMs and use their indexes
 * as nodes. Predicate names live in a table shared by the whole process, so node numbers depend on
 * what was registered earlier.
 */
#include "rewrite/depgraph.hpp"

#include <gtest/gtest.h>

#include <cctype>
#include <map>
#include <sstream>
#include <string>

#include "program/aggregate.hpp"
#include "test_text.hpp"

namespace {

// A program written as text, one statement at a time: "a(X) v b :- c(X,k), not d." or
// ":- a, not b."; "#count{s(X)}" is a count aggregate over the set atom s(X). Every
// predicate name gets the program's prefix, so that tests sharing one process never share
// a predicate; upper-case arguments are variables.
class TextProgram {
  public:
    // The prefix keeps predicates of different programs apart: with "ord0", the atom a is
    // registered as "ord0_a".
    explicit TextProgram(std::string prefix) : prefix_(std::move(prefix)) {}

    // Parses one rule, ending in a full stop, and appends it; returning the program lets calls be
    // chained. Variable numbers start afresh, so X in one rule is unrelated to X in the next.
    TextProgram &rule(std::string_view text) {
        variables_.clear();
        size_t neck = text.find(" :- ");
        // A fact has no neck, so the final dot is cut here; with a neck, conjunction() cuts it
        // from the body instead. For "d." the head text is the first 2 - 1 = 1 character.
        DISJUNCTION head;
        for (std::string_view a : split(text.substr(0, neck == text.npos ? text.size() - 1 : neck), " v "))
            head.push_back(atom(a));
        // The body pointer stays null for a fact, which ground() later relies on to tell a fact
        // from a rule with a body.
        std::unique_ptr<CONJUNCTION> body;
        if (neck != text.npos) body = std::make_unique<CONJUNCTION>(conjunction(text.substr(neck + 4)));
        rules.emplace_back(std::move(head), std::move(body));
        return *this;
    }
    // The text must start with ":- ", whose three characters are skipped without a check.
    TextProgram &constraint(std::string_view text) {
        variables_.clear();
        constraints.emplace_back(conjunction(text.substr(3)));
        return *this;
    }
    // Parses one atom and numbers its variables in the scope of the latest rule or constraint. A
    // test can therefore ask for "p(X)" after adding rules and get the number X had in the last
    // statement, or a new one if X did not occur there.
    ATOM atom(std::string_view text) {
        // Seven characters for "#count{" and one for the closing brace are dropped: "#count{s}"
        // has 9 characters, so one is left, "s".
        if (text.starts_with("#count{")) return count(text.substr(7, text.size() - 8));
        size_t open = text.find('(');
        std::string name = prefix_ + "_" + std::string(text.substr(0, open));
        if (open == text.npos) return ATOM(name, nullptr, PREDICATE_NAMES::TYPE_UNDEF);
        std::vector<TERM> arguments;
        // Arguments are split at a bare comma, while conjunction() splits literals at a comma plus
        // a space. So "p(X,Y), q(X)" must have no space inside the parentheses, or the atom would
        // be torn in two.
        for (std::string_view t : split(text.substr(open + 1, text.size() - open - 2), ",")) {
            // The cast matters because isupper is undefined for negative char values. An argument
            // must not be empty, since its first character is read.
            if (!std::isupper(static_cast<unsigned char>(t[0])))
                arguments.emplace_back(t);
            else
                arguments.push_back(
                    TERM::of(TERM::VARIABLE, variables_.emplace(t, variables_.size()).first->second));
        }
        // The name is registered on first use, so the order of atoms in the text fixes the
        // predicate indexes; the debug tests count on this.
        return ATOM(name, &arguments, PREDICATE_NAMES::TYPE_UNDEF);
    }
    // The atom's name without the prefix.
    std::string strip(const std::string &name) const { return name.substr(prefix_.size() + 1); }

    // The subprograms of a graph point at these very RULE objects. Adding a rule may move them, so
    // a graph should be built after the last rule it is asked about.
    std::vector<RULE> rules;
    std::vector<CONSTRAINT> constraints;

  private:
    // Wraps a single set atom in a count aggregate. The set atom goes through atom() and so gets
    // the prefix and the variable numbers of the rule, while the keyword "#count" is registered
    // without a prefix and is shared by the programs.
    ATOM count(std::string_view setAtom) {
        CONJUNCTION set;
        set.add(LITERAL(atom(setAtom)));
        unsigned keyword = ATOM::Predicates.add("#count", 0, PREDICATE_NAMES::TYPE_AGGREGATE).first;
        return ATOM(keyword, std::make_unique<AGGREGATEATOM>(
                                 GUARD{TERM(1, 0), true}, GUARD{TERM(1, 0), true},
                                 AGGREGATEFUNCTION::create(AGGREGATEFUNCTION::COUNT, {}, std::move(set))));
    }
    // Parses a comma-separated body. The last character is dropped unseen as the final dot, so
    // text without one would lose part of its last atom.
    CONJUNCTION conjunction(std::string_view text) {
        CONJUNCTION body;
        for (std::string_view l : split(text.substr(0, text.size() - 1), ", ")) {
            bool negative = l.starts_with("not ");
            body.add(LITERAL(atom(negative ? l.substr(4) : l), negative));
        }
        return body;
    }

    std::string prefix_;
    // Maps a variable's name to its number in order of appearance: "p(X) :- p(Y), q(X,Y)." gives X
    // 0 and Y 1, printed as _0 and _1. The keys are views into the parsed text, which must outlive
    // them until the next statement clears the map.
    std::map<std::string_view, unsigned> variables_;
};

// The components in order, each as "{member,member}", members by predicate name.
std::string order(const DEPGRAPH<ATOM> &graph, const TextProgram &program) {
    std::string result;
    for (unsigned c = 0; c < graph.componentCount(); ++c) {
        result += c ? " {" : "{";
        for (unsigned node : graph.component(c)) {
            if (node != graph.component(c).front()) result += ",";
            // A node of a graph over ATOM is an index into the predicate table, so the name can be
            // looked up directly, also when the graph is not built at predicate level.
            result += program.strip(ATOM::Predicates.getName(node));
        }
        result += "}";
    }
    return result;
}

// The program is not const because parsing the atom may number a new variable.
unsigned componentOfAtom(const DEPGRAPH<ATOM> &graph, TextProgram &program, std::string_view atom) {
    return graph.componentOf(DEPGRAPH<ATOM>::nodeOf(program.atom(atom)));
}

// --- component order ---

struct OrderCase {
    const char *name;
    std::vector<const char *> rules;
    // The expected print of order() for the same rules, built without and with
    // DEPGRAPH_SPECIAL_ORDERING.
    std::string withoutSpecialOrdering, withSpecialOrdering;
};

TEST(DepgraphOrder, DependenciesFirstAndNegationWhereItCan) {
    // In "pair" the two facts register d before c, which fixes the node order before the negative
    // rules are read. Then "c :- not d." is the first negative edge, so the special ordering
    // places d before c, and the opposite edge from "d :- not c." does not undo that.
    const OrderCase cases[] = {
        // Unrelated parts occupy consecutive blocks; every component follows what it uses.
        {"blocks", {"a :- b.", "x :- y.", "b :- c."}, "{y} {x} {c} {b} {a}", "{y} {x} {c} {b} {a}"},
        // b uses a only under "not": only the special ordering puts a first.
        {"negation", {"a :- c.", "b :- not a."}, "{b} {c} {a}", "{c} {a} {b}"},
        // Two negative edges between the same components count once, in the first direction.
        {"pair", {"d.", "c.", "c :- not d.", "d :- not c."}, "{c} {d}", "{d} {c}"},
        // On a cycle through negation the order stays as it was.
        {"cycle", {"a :- not b.", "b :- a."}, "{a} {b}", "{a} {b}"},
        // A positive cycle is one component.
        {"scc", {"a :- b.", "b :- a, c.", "c :- d."}, "{d} {c} {a,b}", "{d} {c} {a,b}"},
    };
    int n = 0;
    for (const OrderCase &test : cases) {
        // Each case gets its own prefix, ord0, ord1 and so on; otherwise the letter a would name
        // the same predicate in several cases and its index would come from an earlier one.
        TextProgram program("ord" + std::to_string(n++));
        for (const char *rule : test.rules) program.rule(rule);
        DEPGRAPH<ATOM> plain(program.rules, {}, DEPGRAPH_PREDICATE_LEVEL);
        DEPGRAPH<ATOM> special(program.rules, {}, DEPGRAPH_PREDICATE_LEVEL | DEPGRAPH_SPECIAL_ORDERING);
        EXPECT_EQ(order(plain, program), test.withoutSpecialOrdering) << test.name;
        EXPECT_EQ(order(special, program), test.withSpecialOrdering) << test.name;
    }
}

// By default only c to a, c to b and c to d are edges, which gives four single components. With
// all edges, "not a" adds a to c and the shared head ties a and b both ways, so a, b and c form
// one cycle; d uses c but nothing uses d, so it stays apart.
TEST(DepgraphOrder, AllEdgesJoinNegationAndHeads) {
    TextProgram program("alled");
    program.rule("a v b :- c.").rule("c :- not a.").rule("d :- c.");
    EXPECT_EQ(order(DEPGRAPH<ATOM>(program.rules, {}, 0), program), "{c} {d} {b} {a}");
    EXPECT_EQ(order(DEPGRAPH<ATOM>(program.rules, {}, DEPGRAPH_ALL_EDGES), program), "{a,b,c} {d}");
}

// The constraint joins a and b into one component although b is negated and no rule links them.
// The atom zz occurs in no rule, so it gets no component in either graph.
TEST(DepgraphOrder, ConstraintEdgesTieTheLiteralsTogether) {
    TextProgram program("cedge");
    program.rule("a :- e.").rule("b :- e.").constraint(":- a, not b, zz.");
    EXPECT_EQ(order(DEPGRAPH<ATOM>(program.rules, program.constraints, 0), program), "{e} {b} {a}");
    EXPECT_EQ(order(DEPGRAPH<ATOM>(program.rules, program.constraints, DEPGRAPH_CONSTRAINT_EDGES), program),
              "{e} {a,b}");
}

// --- component properties ---

struct PropertyCase {
    const char *name;
    std::vector<const char *> rules;
    // The flags decide which edges exist and how self-recursion is judged, so the same rules can
    // give different answers, as the two "negation" cases show.
    unsigned flags;
    const char *atom;  // the component asked about
    bool stratified, disjunctive, cyclic, hcf, stronglyHcf;
};

TEST(DepgraphProperties, StratifiedDisjunctiveCyclicHcf) {
    const unsigned P = DEPGRAPH_PREDICATE_LEVEL;
    // Properties belong to a component, not to a rule: the long head "a v c v d v b" is a head
    // cycle for the component {a,b}, but for c, alone in its component, it is neither disjunctive
    // nor cyclic. Likewise "not b" spoils stratification only where all edges bring a and b into
    // one component.
    const PropertyCase cases[] = {
        // Without a positive cycle the head atoms lie apart.
        {"split head", {"a v b :- c."}, P, "a", true, false, false, true, true},
        {"head cycle", {"a v b :- c.", "a :- b.", "b :- a."}, P, "a", true, true, true, false, false},
        {"negation inside",
         {"a :- not b.", "b :- a."},
         P | DEPGRAPH_ALL_EDGES,
         "a",
         false,
         false,
         true,
         true,
         true},
        {"negation apart", {"a :- not b.", "b :- a."}, P, "a", true, false, false, true, true},
        // One node, cyclic by self-recursion judged by predicate...
        {"self by predicate", {"p(X) :- p(Y), q(X,Y)."}, P, "p(X)", true, false, true, true, false},
        // ...but not by atom: p(Y) is not p(X).
        {"self by atom", {"p(X) :- p(Y), q(X,Y)."}, 0, "p(X)", true, false, false, true, true},
        {"same atom", {"p(X) :- p(X), q(X)."}, 0, "p(X)", true, false, true, true, false},
        {"disjunctive self", {"a v b :- a.", "b :- a."}, P, "a", true, false, true, true, false},
        // Two atoms of a long head in one component, apart in the head.
        {"long head cycle",
         {"a v c v d v b :- e.", "a :- b.", "b :- a."},
         P,
         "a",
         true,
         true,
         true,
         false,
         false},
        {"long head apart",
         {"a v c v d v b :- e.", "a :- b.", "b :- a."},
         P,
         "c",
         true,
         false,
         false,
         true,
         true},
    };
    int n = 0;
    for (const PropertyCase &test : cases) {
        TextProgram program("prop" + std::to_string(n++));
        for (const char *rule : test.rules) program.rule(rule);
        DEPGRAPH<ATOM> graph(program.rules, {}, test.flags);
        // The atom is parsed after the rules, so "p(X)" reuses the names they registered and finds
        // their node.
        unsigned c = componentOfAtom(graph, program, test.atom);
        EXPECT_EQ(graph.isStratified(c), test.stratified) << test.name;
        EXPECT_EQ(graph.isDisjunctive(c), test.disjunctive) << test.name;
        EXPECT_EQ(graph.isCyclic(c), test.cyclic) << test.name;
        EXPECT_EQ(graph.isHCF(c), test.hcf) << test.name;
        EXPECT_EQ(graph.isStronglyHCF(c), test.stronglyHcf) << test.name;
    }
}

// Checks the answers for the graph as a whole while the program grows. Each stage builds a new
// graph, because one that exists does not follow rules added later.
TEST(DepgraphProperties, WholeGraph) {
    TextProgram program("whole");
    program.rule("a v b :- c.").rule("c :- d.");
    DEPGRAPH<ATOM> acyclic(program.rules, {}, DEPGRAPH_PREDICATE_LEVEL);
    EXPECT_FALSE(acyclic.isCyclic());
    EXPECT_TRUE(acyclic.isHCF());
    EXPECT_TRUE(acyclic.isStronglyHCF());

    // Self-recursion on d makes the graph cyclic and ends the strong property, but no two head
    // atoms share a cycle, so the graph stays HCF.
    program.rule("d :- d.");
    DEPGRAPH<ATOM> selfRecursive(program.rules, {}, DEPGRAPH_PREDICATE_LEVEL);
    EXPECT_TRUE(selfRecursive.isCyclic());
    EXPECT_TRUE(selfRecursive.isHCF());
    EXPECT_FALSE(selfRecursive.isStronglyHCF());

    // Now a and b depend on each other and stand together in the head "a v b", which makes a head
    // cycle.
    program.rule("a :- b.").rule("b :- a.");
    DEPGRAPH<ATOM> headCycle(program.rules, {}, DEPGRAPH_PREDICATE_LEVEL);
    EXPECT_FALSE(headCycle.isHCF());
}

// An aggregate literal stands for its set atom: it depends on the set's predicate even
// under "not", and it never makes a rule recursive.
TEST(DepgraphAggregates, SetAtomStandsForTheAggregate) {
    TextProgram program("agg");
    program.rule("a :- #count{s}.").rule("b :- not #count{a}.").rule("s :- t, #count{s}.");
    EXPECT_EQ(DEPGRAPH<ATOM>::nodeOf(program.atom("#count{s}")), DEPGRAPH<ATOM>::nodeOf(program.atom("s")));
    DEPGRAPH<ATOM> graph(program.rules, {}, DEPGRAPH_PREDICATE_LEVEL);
    EXPECT_EQ(order(graph, program), "{t} {s} {a} {b}");
    unsigned s = componentOfAtom(graph, program, "s"), b = componentOfAtom(graph, program, "b");
    EXPECT_EQ(text(*graph.nodes()[DEPGRAPH<ATOM>::nodeOf(program.atom("s"))]), "agg_s");
    EXPECT_TRUE(graph.isStratified(b));
    // The component of s is cyclic because s depends on its own set, yet its one rule, "s :- t,
    // #count{s}.", is filed as an exit rule.
    EXPECT_TRUE(graph.isCyclic(s));
    EXPECT_EQ(graph.subprogram(s).exitRules().size(), 1u);
    EXPECT_EQ(graph.subprogram(s).recursiveRules().size(), 0u);
}

// --- subprograms and constraints ---

std::string rulesOf(std::span<const RULE *const> rules) {
    std::string result;
    for (const RULE *rule : rules) {
        if (!result.empty()) result += " ";
        result += text(*rule);
    }
    return result;
}

// A rule is recursive for a component when a positive body atom belongs to it. So "p(X) :- e(X,X),
// not p(X)." counts as an exit rule, and for p the exit rules are the second, third and fifth
// statements, the recursive ones the first and fourth.
TEST(DepgraphSubprograms, ExitRulesFirstEachInProgramOrder) {
    TextProgram program("sub");
    program.rule("p(X) :- p(Y), e(X,Y).")
        .rule("p(X) :- q(X).")
        .rule("p(X) :- e(X,X), not p(X).")
        .rule("p(X) :- q(X), p(X).")
        .rule("p(k).")
        .rule("q(X) v r(X) :- q(X), e(X,X).");
    DEPGRAPH<ATOM> graph(program.rules, {}, DEPGRAPH_PREDICATE_LEVEL);
    auto p = graph.subprogram(componentOfAtom(graph, program, "p(X)"));
    EXPECT_EQ(rulesOf(p.exitRules()),
              "sub_p(_0) :- sub_q(_0). sub_p(_0) :- sub_e(_0,_0), not sub_p(_0). sub_p(k).");
    EXPECT_EQ(rulesOf(p.recursiveRules()),
              "sub_p(_0) :- sub_p(_1), sub_e(_0,_1). sub_p(_0) :- sub_q(_0), sub_p(_0).");
    // A head over two components is in both subprograms, recursive only where its body is.
    auto q = graph.subprogram(componentOfAtom(graph, program, "q(X)"));
    auto r = graph.subprogram(componentOfAtom(graph, program, "r(X)"));
    EXPECT_EQ(q.exitRules().size(), 0u);
    EXPECT_EQ(q.recursiveRules().size(), 1u);
    EXPECT_EQ(r.exitRules().size(), 1u);
    EXPECT_EQ(r.recursiveRules().size(), 0u);
    // Compares addresses, not text: both subprograms refer to the one RULE in the program rather
    // than to copies.
    EXPECT_EQ(q.recursiveRules()[0], r.exitRules()[0]);
    EXPECT_EQ(q.recursiveRules()[0], &program.rules[5]);
}

// A constraint goes to the highest component among its atoms, where the atoms below are already
// settled. With a below b, ":- a, b." lands at b, while ":- a, not zz." and ":- not a." land at a
// in program order.
TEST(DepgraphConstraints, HighestComponentOrDropped) {
    TextProgram program("con");
    program.rule("b :- a.")
        .constraint(":- a, b.")
        .constraint(":- a, not zz.")  // zz: no rule mentions it, under "not" it is harmless
        .constraint(":- b, yy.")      // yy can never be true: dropped
        .constraint(":- not a.")
        .constraint(":- yy.");
    DEPGRAPH<ATOM> graph(program.rules, program.constraints, 0);
    unsigned a = componentOfAtom(graph, program, "a"), b = componentOfAtom(graph, program, "b");
    // The expectations below hold only if a comes before b; the size checks are also assertions,
    // since indexing follows them.
    ASSERT_LT(a, b);
    ASSERT_EQ(graph.componentConstraints(a).size(), 2u);
    EXPECT_EQ(text(graph.componentConstraints(a)[0]), ":- con_a, not con_zz.");
    EXPECT_EQ(text(graph.componentConstraints(a)[1]), ":- not con_a.");
    ASSERT_EQ(graph.componentConstraints(b).size(), 1u);
    EXPECT_EQ(text(graph.componentConstraints(b)[0]), ":- con_a, con_b.");

    DEPGRAPH<ATOM> without(program.rules, program.constraints, DEPGRAPH_NO_COMPONENT_CONSTRAINTS);
    EXPECT_TRUE(without.componentConstraints(a).empty());
    EXPECT_TRUE(without.componentConstraints(b).empty());
}

TEST(DepgraphConstraints, AlwaysViolatedConstraintIsRecordedAndDropped) {
    TextProgram program("viol");
    // No rule has x in its head, so "not x" always holds and the first constraint is violated
    // whatever the other atoms are.
    program.rule("b :- a.").constraint(":- not x.").constraint(":- not b.");
    DEPGRAPH<ATOM> graph(program.rules, program.constraints, 0);
    EXPECT_TRUE(graph.hasUnsatisfiableConstraint());
    unsigned kept = 0;
    for (unsigned c = 0; c < graph.componentCount(); ++c) kept += graph.componentConstraints(c).size();
    EXPECT_EQ(kept, 1u);  // :- not b.
    // With this flag the constraints are not sorted into components, so the violated one goes
    // unrecorded too. The two components are a and b; x, known from a constraint alone, adds none.
    DEPGRAPH<ATOM> skipped(program.rules, program.constraints, DEPGRAPH_NO_COMPONENT_CONSTRAINTS);
    EXPECT_FALSE(skipped.hasUnsatisfiableConstraint());
    EXPECT_EQ(skipped.componentCount(), 2u);
}

TEST(Depgraph, EmptyProgram) {
    DEPGRAPH<ATOM> graph({}, {}, DEPGRAPH_PREDICATE_LEVEL | DEPGRAPH_SPECIAL_ORDERING);
    EXPECT_EQ(graph.componentCount(), 0u);
    EXPECT_TRUE(graph.nodes().empty());
    EXPECT_TRUE(graph.isHCF());
    EXPECT_FALSE(graph.isCyclic());
    // Asking for a node the graph does not have yields NONE.
    EXPECT_EQ(graph.componentOf(3), DEPGRAPH<ATOM>::NONE);
}

// --- the graph over ground atoms ---

GRULE ground(const RULE &rule) {
    // Copies a rule atom by atom into its ground form, keeping the signs of the body literals. The
    // rule must have a head, and its atoms should be free of variables; a fact keeps a null body.
    GDISJUNCTION head;
    for (const ATOM &atom : *rule.getHead()) head.emplace_back(atom);
    std::unique_ptr<GCONJUNCTION> body;
    if (rule.getBody()) {
        body = std::make_unique<GCONJUNCTION>();
        for (const LITERAL &literal : *rule.getBody())
            body->add(GLITERAL(GATOM(literal.getAtom()), literal.isNegative()));
    }
    return GRULE(std::move(head), std::move(body));
}

TEST(DepgraphGround, HeadCyclesBetweenGroundAtoms) {
    TextProgram program("gr");
    program.rule("p(1) v p(2) :- q.")
        .rule("p(1) :- p(2).")
        .rule("p(2) :- p(1).")
        .rule("r(1) :- r(1).")
        .rule("r(2) :- r(3).");
    std::vector<GRULE> rules;
    for (const RULE &rule : program.rules) rules.push_back(ground(rule));
    DEPGRAPH<GATOM> graph(rules, {}, 0);
    auto componentOf = [&](const char *atom) {
        return graph.componentOf(GATOM(program.atom(atom)).getIndex());
    };
    // "p(1) :- p(2)." and "p(2) :- p(1)." put both atoms into one component, and the disjunctive
    // rule has both in its head. That rule uses only q, so it is the single exit rule and the
    // other two are recursive.
    unsigned p = componentOf("p(1)");
    EXPECT_EQ(componentOf("p(2)"), p);
    EXPECT_EQ(graph.component(p).size(), 2u);
    EXPECT_FALSE(graph.isHCF(p));
    EXPECT_LT(componentOf("q"), p);
    EXPECT_EQ(graph.subprogram(p).exitRules().size(), 1u);
    EXPECT_EQ(graph.subprogram(p).recursiveRules().size(), 2u);
    // Over ground atoms self-recursion means the very same atom.
    EXPECT_TRUE(graph.isCyclic(componentOf("r(1)")));
    // r(2) depends on r(3), a different ground atom, so there is no cycle here, although the
    // predicate is the same.
    EXPECT_FALSE(graph.isCyclic(componentOf("r(2)")));
    EXPECT_FALSE(graph.isHCF());
    // With the predicate-level flag every body atom counts as self-recursive.
    DEPGRAPH<GATOM> byPredicate(rules, {}, DEPGRAPH_PREDICATE_LEVEL);
    EXPECT_TRUE(byPredicate.isCyclic(byPredicate.componentOf(GATOM(program.atom("r(2)")).getIndex())));
}

// Long dependency chains must not exhaust the stack: the search runs without recursion.
TEST(DepgraphGround, LongChainAndLongCycle) {
    const int length = 300000;
    std::vector<GATOM> atoms;
    for (int i = 0; i < length; ++i) {
        std::vector<TERM> argument{TERM(i, 0)};
        atoms.emplace_back(ATOM("chain_link", &argument, PREDICATE_NAMES::TYPE_UNDEF));
    }
    // link(i+1) :- link(i): the search from link(0) runs down the whole chain.
    std::vector<GRULE> rules;
    for (int i = 0; i + 1 < length; ++i) {
        auto body = std::make_unique<GCONJUNCTION>();
        body->add(GLITERAL(atoms[i]));
        rules.emplace_back(GDISJUNCTION{atoms[i + 1]}, std::move(body));
    }
    // A chain allows just one order with dependencies first, so component i must hold link(i).
    DEPGRAPH<GATOM> chain(rules, {}, 0);
    ASSERT_EQ(chain.componentCount(), unsigned(length));
    for (int i : {0, 1, length / 2, length - 1})
        EXPECT_EQ(chain.componentOf(atoms[i].getIndex()), unsigned(i));

    auto body = std::make_unique<GCONJUNCTION>();
    body->add(GLITERAL(atoms[length - 1]));
    // Closing the chain with link(0) :- link(length-1) brings the rules from length - 1 to length.
    // They now lie on one cycle, so each is recursive. The earlier graph is not used after this,
    // as growing the vector may move the rules.
    rules.emplace_back(GDISJUNCTION{atoms[0]}, std::move(body));
    DEPGRAPH<GATOM> cycle(rules, {}, 0);
    ASSERT_EQ(cycle.componentCount(), 1u);
    EXPECT_EQ(cycle.component(0).size(), size_t(length));
    EXPECT_EQ(cycle.subprogram(0).recursiveRules().size(), size_t(length));
}

// --- printout ---

// The adjacency matrix over nodeCount slots, every slot 0 except the given counts.
std::string matrix(unsigned nodeCount, const std::map<std::pair<unsigned, unsigned>, unsigned> &counts) {
    std::string result;
    for (unsigned i = 0; i < nodeCount; ++i) {
        for (unsigned j = 0; j < nodeCount; ++j) {
            auto found = counts.find({i, j});
            result += std::to_string(found == counts.end() ? 0 : found->second) + " ";
        }
        result += "\n";
    }
    return result;
}

TEST(DepgraphDebug, PredicateGraph) {
    TextProgram program("dbg");
    program.rule("a v b :- c.").rule("c :- not a.").constraint(":- a, b.");
    DEPGRAPH<ATOM> graph(program.rules, program.constraints, DEPGRAPH_PREDICATE_LEVEL);
    // Reading "a v b :- c." registers a, b and c one after another, so their indexes are
    // consecutive. The matrix has a slot for each lower index as well, including predicates of
    // tests run before in the same process, hence the size c + 1 instead of 3.
    unsigned a = DEPGRAPH<ATOM>::nodeOf(program.atom("a")), b = a + 1, c = a + 2, size = c + 1;
    std::ostringstream out;
    // debug() writes the matrix to standard output and the rest to the given stream, so both are
    // checked; the capture has to begin before the call.
    testing::internal::CaptureStdout();
    graph.debug(out);
    // The rule "c :- not a." and the constraint leave no mark in the matrix, since neither flag
    // that would add their edges is set.
    EXPECT_EQ(testing::internal::GetCapturedStdout(), matrix(size, {{{c, a}, 1}, {{c, b}, 1}}));
    // The printout numbers components from 1, while the methods count from 0. The disjunctive rule
    // appears under both b and a, the constraint only under a, the later of the two.
    EXPECT_EQ(out.str(), "DEPGRAPH: (" + std::to_string(size) +
                             " atoms, 3 components)\n"
                             "DEPGRAPH::isCyclic() : false\n"
                             "DEPGRAPH::isHCF() : true\n"
                             "DEPGRAPH::isStronglyHCF() : true\n"
                             "\n"
                             "dbg_a dbg_b dbg_c \n"
                             "\n"
                             "\n"
                             "COMPONENT 1:  hcf  strongly hcf  acyclic\n"
                             "   { dbg_c }\n"
                             "   dbg_c :- not dbg_a.\n"
                             "COMPONENT 2:  hcf  strongly hcf  acyclic\n"
                             "   { dbg_b }\n"
                             "   dbg_a v dbg_b :- dbg_c.\n"
                             "COMPONENT 3:  hcf  strongly hcf  acyclic\n"
                             "   { dbg_a }\n"
                             "   dbg_a v dbg_b :- dbg_c.\n"
                             "   :- dbg_a, dbg_b.\n");
}

TEST(DepgraphDebug, AllEdgesPrintAtomsAndStratification) {
    TextProgram program("dbe");
    program.rule("p(X) v q(X) :- r(X).").rule("r(X) :- s(X), not p(X).");
    DEPGRAPH<ATOM> graph(program.rules, {}, DEPGRAPH_ALL_EDGES);
    unsigned p = DEPGRAPH<ATOM>::nodeOf(program.atom("p(X)")), q = p + 1, r = p + 2, s = p + 3, size = s + 1;
    std::ostringstream out;
    testing::internal::CaptureStdout();
    graph.debug(out);
    // The head gives p and q an edge each way, the positive bodies give r to p, r to q and s to r,
    // and "not p(X)" gives p to r.
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              matrix(size, {{{q, p}, 1}, {{p, q}, 1}, {{r, p}, 1}, {{r, q}, 1}, {{s, r}, 1}, {{p, r}, 1}}));
    // With all edges the printout reports stratification and disjunction in place of the cycle
    // properties. The rule for r is printed first though written second: its positive atom s lies
    // outside the component, which makes it an exit rule.
    EXPECT_EQ(out.str(), "DEPGRAPH: (" + std::to_string(size) +
                             " atoms, 2 components)\n"
                             "\n"
                             "dbe_p(_0) dbe_q(_0) dbe_r(_0) dbe_s(_0) \n"
                             "\n"
                             "\n"
                             "COMPONENT 1:  stratified  not disjunctive\n"
                             "   { dbe_s(_0) }\n"
                             "COMPONENT 2:  not stratified  disjunctive\n"
                             "   { dbe_p(_0) , dbe_q(_0) , dbe_r(_0) }\n"
                             "   dbe_r(_0) :- dbe_s(_0), not dbe_p(_0).\n"
                             "   dbe_p(_0) v dbe_q(_0) :- dbe_r(_0).\n");
}

}  // namespace
