// The instantiator: turns the non-ground program into a ground program with the same
// answer sets. It evaluates the rules component by component in the order of the
// dependency graph, with semi-naive iteration inside a recursive component, and
// simplifies every ground rule against what is known while producing it:
// - I.positive receives the atoms true in every answer set, I.undefined the atoms that
//   head a ground rule that was kept;
// - GroundIDB, GroundConstraints and GroundWConstraints receive the ground statements
//   whose truth is open, ViolatedWConstraints the weak constraints already violated, and
//   MaxWeakConstraintLevel the highest weak-constraint level.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <unordered_map>
#include <vector>

#include "grounding/match.hpp"
#include "grounding/ordered_body.hpp"
#include "program/aggregate.hpp"
#include "program/interpret.hpp"
#include "rewrite/depgraph.hpp"

class GROUNDING {
  public:
    // Drops the ground rules with a true head atom or a false negative literal and the true
    // positive literals of the others; the undefined atoms become the heads that remain.
    static void SimplifyGroundIDB();
    // graph: the dependency graph of IDB over predicates, with the special ordering. With
    // printInstantiation, a constraint that is always violated is printed as a comment.
    GROUNDING(const DEPGRAPH<ATOM> &graph, bool printInstantiation, GroundingSettings settings);

    // Sizes the per-predicate counters for the predicates entered so far and counts the
    // EDB facts.
    void init();
    // Grounds IDB, Constraints and WConstraints; false when the program has no answer set
    // or an error was reported (a statement with more than 60 distinct variables is one).
    bool Ground();
    // An error was reported: the run cannot go on.
    bool failed() const { return status == FAILED || status == REFUSED; }

  private:
    // FAILED: an error, which the statement being grounded follows in the report;
    // REFUSED: an error whose report says all.
    enum STATUS { RUNNING = 0, VIOLATED = 1, FAILED = 2, REFUSED = 3 };

    // One pass over a component's rules: the delta it reads, the delta it writes, and
    // whether it derived anything new.
    struct ITERATION {
        const INTERPRET *in;
        const std::vector<unsigned> *countsIn;
        INTERPRET *out;
        std::vector<unsigned> *countsOut;
        unsigned component;
        bool changed = false;
    };

    // False after reporting a statement that cannot be grounded.
    bool prepareStatements();
    bool groundComponent(unsigned c);
    bool groundRules(std::span<const RULE *const> rules, bool exit, ITERATION &iteration, unsigned number);
    bool isAlreadyInstantiated(const RULE &rule, unsigned c);
    void InstantiateRule(const RULE &rule, bool exit, ITERATION &iteration, unsigned number);
    template <class F>
    void InstantiateBody(OrderedBody &body, const INTERPRET *in, F &&instance);
    template <class F>
    void searchPass(const OrderedBody &body, const INTERPRET *in, F &instance);
    bool negativeLiteralIsFalse(const ATOM &atom, const INTERPRET *in);
    // The atom's arguments under the substitution, valid until the next call.
    std::span<const TERM> groundParams(const ATOM &atom) {
        return instantiateParams(atom, substitution, buffer_);
    }

    // --- aggregates (aggregates.cpp) ---
    // What the body search found for one aggregate literal of the current body: its set's
    // elements and bounds under the current substitution, and whether it assigns its guard.
    struct AGGREGATE_MATCH {
        std::unique_ptr<AGGREGATEFUNCTION> function;
        bool assignment = false;
    };
    bool hasUnstratifiedAggregates(const RULE &rule, unsigned c) const;
    void prepareAggregates(const CONJUNCTION &body);
    // Evaluates the aggregate literal at body index i; false when it is false for certain
    // or an error stopped the grounding.
    bool MatchAggregate(const LITERAL &literal, unsigned i, cell &c);
    void collectElements(AGGREGATEFUNCTION &function);
    // False after reporting a guard that is not an integer.
    bool requireIntegerGuards(const LITERAL &literal);
    bool checkViolatedAggregate(const LITERAL &literal, AGGREGATE_MATCH &match, cell &c);
    void RestoreAggregate(unsigned i);
    GUARD_VALUES guardValues(const AGGREGATEATOM &aggregate) const;
    void addAggregateLiteral(const LITERAL &literal, unsigned i);
    GATOM groundAggregate(const ATOM &atom, const AGGREGATEFUNCTION &function) const;

    void AddToGroundIDB(const RULE &rule, ITERATION &iteration);
    static bool isMagic(const DISJUNCTION &head);
    bool trueHead(const DISJUNCTION &head, const ITERATION &iteration);
    bool headCollapses(const DISJUNCTION &head);
    void deriveCertain(const ATOM &atom, ITERATION &iteration);
    void storeGroundRule(const DISJUNCTION &head, ITERATION &iteration);
    void fillGConjunction(const CONJUNCTION &body, const INTERPRET *in);
    std::unique_ptr<GCONJUNCTION> groundBody() const;
    void UpdateI(INTERPRET &delta, std::vector<unsigned> &counts);

    bool ignoreConstraint(const CONSTRAINT &constraint) const;
    const RULE *findSingleDefinition(unsigned predicate) const;
    template <class F>
    void groundStatement(const CONJUNCTION &body, F &&instance);
    void AddToGroundCONSTRAINTS(const CONSTRAINT &constraint);
    void AddToGroundWEAKCONSTRAINTS(const WEAKCONSTRAINT &wc);
    TERM boundValue(const TERM &term) const;
    template <class ITEM>
    bool failedInstantiation(const ITEM &item);
    void cleanMemory();

    SUBSTITUTION substitution{};
    std::vector<uint8_t> noUndefined;  // per predicate: no atom of it was ever undefined
    std::vector<uint8_t> done;         // per predicate: its component is evaluated
    std::vector<unsigned> size;        // per predicate: EDB facts plus atoms merged into I
    INTERPRET deltaA, deltaB;
    std::vector<unsigned> deltaCountA, deltaCountB;              // per predicate: atoms put into the delta
    std::unordered_map<const RULE *, unsigned> firstComponent_;  // of the rules with several head atoms
    DBDICTIONARY dictionary;                                     // selectivities for body ordering
    const DEPGRAPH<ATOM> &graph;
    bool printInstantiation;
    const GroundingSettings settings_;
    STATUS status = RUNNING;

    // Scratch space of the body search, kept so that matching allocates nothing.
    std::vector<cell> stack_;                  // one cell per matched positive literal
    std::vector<TERM> buffer_;                 // instantiated arguments of one atom
    std::vector<TERM> otherBuffer_;            // the same, for comparing two atoms
    std::vector<GLITERAL> groundBody_;         // open literals of the instance, in body order
    std::vector<uint8_t> inHead_;              // by ground atom: in the head being stored
    std::vector<AGGREGATE_MATCH> aggregates_;  // by body index; empty entries for other literals
    std::vector<TERM> elementTerms_;           // the instantiated terms of one set element
};
