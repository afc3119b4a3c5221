// The conflict-driven search (--learn): the ground program as nogoods of its completion,
// loop nogoods from the unfounded sets of candidates, aggregates and the cost bound of weak
// constraints as a theory that implies literals and explains them on demand. It reports answer sets through
// the generator's callbacks, as the look-ahead search does.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "generate/generate.hpp"
#include "generate/nogoods.hpp"

class LEARNING_SEARCH : public NOGOOD_SOLVER::THEORY {
  public:
    // I holds the well-founded consequences; it becomes each answer set in turn.
    LEARNING_SEARCH(MODEL_GENERATOR &generator, GINTERPRET &I);
    void run();

    bool onTrue(LIT l) override;
    void onUndo(LIT l) override;
    void explain(LIT l, std::vector<LIT> &out) override;

  private:
    // Whether no rule has two head atoms in one cyclic component: the program is checked as
    // the normal program its disjunctions shift into.
    bool shiftable() const;
    // Whether an atom that the well-founded pass left open lies on a positive cycle.
    bool hasPositiveCycle() const;

    // --- translation ---
    bool translate();
    LIT literal(uint32_t atom, bool negative) const { return makeLit(atom, negative); }
    // The literal that stands for rule r's body: a constant, its one literal, or a new variable.
    bool translateBody(uint32_t r, LIT &body);
    bool defineConjunction(LIT &out);
    bool translateSupport(uint32_t atom);
    void translateWeakConstraints();
    void indexWeakConstraints();

    // --- candidates ---
    enum class Verdict { STABLE, LOOP, REJECTED };
    bool candidate();
    void prepareStability();
    bool headCycleFree(uint32_t r) const;
    Verdict checkStability();
    void deriveFounded(std::span<const uint32_t> atoms, bool partial);
    // Unmarks the atoms of setAtoms_ that rules derive from unmarked atoms; the rest stay.
    void deriveFromSet();
    void queueReady(uint32_t r);
    void fire(uint32_t r);
    void clearSet();
    // Source pointers: each atom of a positive cycle that is not false keeps a rule that can
    // still derive it from atoms with sources of their own. Only atoms whose source was lost
    // are looked at again, with those that rest on them.
    void watchSources();
    void loseSources(LIT l);
    void collectUnsourced();
    bool resource(uint32_t a);
    bool propagateUnfounded(bool &assigned);
    uint32_t keepLoopReason();
    void loopReason(uint32_t begin, std::vector<LIT> &out) const;
    // The loop nogood of set, whose atoms are those marked in inSet_, into clause_: false
    // when no atom of it is true or open, or some rule has no literal that blocks it.
    bool loopNogood(std::span<const uint32_t> set);
    bool blockTrueBody(uint32_t r);
    Verdict checkByGenerator();
    Verdict checkHeadCycles();
    bool deriveOnlyTrueHeads();
    Verdict unfoundedVerdict(std::span<const uint32_t> set);
    void buildModel();
    bool rejectCandidate();
    bool blockModel();
    bool conflictStep(bool keep);
    // Whether the cost, with weight added at level (0: nothing), passes the bound.
    bool exceedsBound(unsigned level = 0, uint32_t weight = 0) const;
    bool passes(std::span<const uint64_t> cost, unsigned level, uint32_t weight) const;
    bool heavier(uint32_t a, uint32_t b) const;
    void boundConflict();
    // After l raised the cost: the weak constraints all of whose literals but one are true
    // and whose weight would pass the bound have that literal false.
    bool propagateHeavy(LIT l);
    bool propagateBound(uint32_t w);
    bool settled(uint32_t w) const;
    void undoFront(uint32_t position);
    void boundReason(uint32_t violatedCount, uint32_t w, LIT except, std::vector<LIT> &out) const;
    void passingLiterals(uint32_t count, unsigned level, uint32_t weight, std::vector<LIT> &out) const;
    void pushClauseLit(LIT l);
    // Implies l for the theory, with the reason kind and data that explain() reads; on a
    // false l the reason with l is the conflict.
    bool theoryImply(LIT l, uint8_t kind, uint32_t data, uint32_t extra);
    bool checkLiteral(LIT l);
    // Appends the reason of l, implied as kind, data and extra tell, from the literals
    // assigned before position before.
    void reasonOf(LIT l, uint8_t kind, uint32_t data, uint32_t extra, uint32_t before,
                  std::vector<LIT> &out) const;

    // --- the variables the theory reads (learn_theory_reads.cpp) ---
    bool theoryReads(uint32_t var) const;
    void ignoreUnreadVariables();

    // --- core-guided optimisation (learn_cores.cpp) ---
    // Weak constraints of one level are optimised from below: each is assumed satisfied;
    // a set of assumptions that cannot hold together (a core) costs at least its lightest
    // weight and is relaxed to "at most one of them violated", counted by new variables.
    // The first answer set that meets all assumptions is optimal.
    bool assumeSatisfied();
    bool nextCoreLevel();
    // Decides the next open assumption, or relaxes a core at a false one: false once all hold.
    bool assumeNext();
    void relaxCore(uint32_t falsified);
    void addCounter(std::span<const LIT> inputs, uint64_t weight);
    uint32_t newCounterVar();
    struct ASSUMPTION {
        LIT lit;
        uint64_t weight;
        uint32_t counter, bound;  // lit is the negation of that counter's output bound, or NONE
    };
    bool cores_ = false;
    unsigned coreLevel_ = 0;
    std::vector<LIT> violation_;  // by tracked weak constraint
    std::vector<ASSUMPTION> assumptions_;
    std::vector<uint32_t> assumedAs_;               // by variable: its assumption, or NONE
    std::vector<std::vector<LIT>> counterOutputs_;  // output k - 1: at least k inputs true
    std::vector<uint32_t> core_, decidedAt_;        // decidedAt_: by level from 1, its assumption
    int assumptionsHoldAt_ = -1;                    // the level from which all assumptions hold, or -1
    static constexpr size_t MAX_CORE = 400;

    // --- aggregates (learn_aggregates.cpp) ---
    void translateAggregates();
    void indexElements();
    bool isAggregate(uint32_t atom) const { return atom < aggregateOf_.size() && aggregateOf_[atom] != NONE; }
    void countElement(uint32_t atom, bool positive, int direction);
    bool checkFunctionsOf(uint32_t atom, bool positive);
    bool checkAggregate(uint32_t index, bool loChanged, bool hiChanged);
    bool checkSum(uint32_t index, bool loChanged, bool hiChanged);
    bool checkByValue(uint32_t index);
    bool forceElements(uint32_t index, long long threshold, uint8_t mask, bool raise);
    void aggregateReason(uint32_t index, uint8_t mask, uint32_t before, std::vector<LIT> &out) const;
    LIT trueLiteral(uint32_t var) const { return literal(var, solver_.value(literal(var, false)) != 1); }

    static constexpr uint32_t NONE = ~0u;
    MODEL_GENERATOR &g_;
    GINTERPRET &I_;
    NOGOOD_SOLVER solver_;
    uint32_t atomCount_ = 0;
    LIT true_ = 0;
    std::vector<uint32_t> openAtoms_;  // atoms the well-founded pass left open
    std::vector<uint32_t> mustAtoms_;  // atoms true because they must be, support still owed
    std::vector<LIT> bodyLit_;         // per rule
    std::vector<LIT> clause_, conjunction_;
    std::vector<uint32_t> clauseStamp_;  // per literal
    uint32_t stamp_ = 0;

    // Weak constraints with open literals: their literals from weakLits_[begin], how many
    // of them are true, and by literal the constraints that hold it.
    struct WEAK {
        uint32_t begin, size, level, weight, trueCount;
    };
    std::vector<WEAK> weak_;
    std::vector<LIT> weakLits_;
    std::vector<uint32_t> weakOccurrenceStart_, weakOccurrences_;
    std::vector<uint64_t> cost_;      // by level, of the violated ones
    std::vector<uint32_t> violated_;  // in the order they became violated
    // The weak constraints heaviest first, and whether they all weigh the same. Those
    // before front_ are settled; frontHistory_ holds the trail position at which the front
    // moved on, with where it was.
    std::vector<uint32_t> heaviest_;
    bool uniformWeights_ = true;
    uint32_t front_ = 0;
    struct FRONT_MOVE {
        uint32_t position, front;
    };
    std::vector<FRONT_MOVE> frontHistory_;
    mutable std::vector<uint32_t> picked_;
    mutable std::vector<uint64_t> partialCost_;
    COST baseCost_;  // the cost of the well-founded consequences

    // What the theory implied a variable from: kind, and data and extra by kind (an
    // aggregate: its index and which literals explain it; the bound: the weak constraint
    // and how many violated ones counted then).
    enum : uint8_t { BY_AGGREGATE, BY_BOUND, BY_LOOP };
    std::vector<uint8_t> reasonKind_;
    std::vector<uint32_t> reasonData_, reasonExtra_;
    std::vector<LIT> theoryClause_;

    // Aggregates. A function's elements (its atoms with their weights, 1 for #count) from
    // elements_[begin]; for #count and #sum the least and greatest value the elements
    // seen so far leave possible; for the others how many elements are still unseen, the
    // value being taken once all are. An aggregate atom: its function and guards.
    enum : uint8_t { BY_AGGREGATE_ATOM = 1, RAISERS = 2, LOWERERS = 4, ALL_ELEMENTS = 8 };
    struct ELEMENT {
        uint32_t atom;
        int weight;
    };
    struct FUNCTION {
        uint32_t begin, end;
        long long lo, hi;
        uint32_t unseen;
        long long maxWeight;  // the greatest absolute weight
        bool sum;
        uint32_t firstAggregate, endAggregate;  // its aggregate atoms in aggregates_
    };
    struct AGGREGATE {
        uint32_t atom, function;
        long long lowest, highest;  // the guards
        long long lo0, hi0;         // the function's bounds before any element is seen
    };
    std::vector<ELEMENT> elements_;
    std::vector<FUNCTION> functions_;  // by the generator's function number
    std::vector<AGGREGATE> aggregates_;
    std::vector<uint32_t> aggregateOf_;  // by atom: its index in aggregates_, or NONE
    // By atom, from occurrenceStart_[atom]: the functions with aggregate atoms it is an
    // element of, each with its weight.
    std::vector<uint32_t> occurrenceStart_;
    std::vector<MODEL_GENERATOR::AGGREGATE_OCCURRENCE> occurrences_;

    // Stability: the true atoms not yet derived, and per rule its positive body atoms among them.
    bool shifted_ = false;
    bool onlyTrueHead_ = false;  // fire() derives only a rule's only true head, as if shifted
    // fire() records sources, on partial assignments only: a candidate's check derives its
    // true atoms anew, which would rank them above atoms whose sources rest on them.
    bool sourcing_ = false;
    std::vector<uint8_t> wasMustBeTrue_, inSet_;
    std::vector<uint32_t> checkedAtoms_, cyclicAtoms_;
    // By atom: its source rule or NONE, and whether it lies on a positive cycle. By literal,
    // the rules whose sources it takes away: rule * 2, plus 1 when the literal makes
    // another head atom true rather than the body false.
    std::vector<uint32_t> source_, lost_, sourceWatchStart_, sourceWatches_;
    std::vector<uint8_t> cyclic_;
    std::vector<uint32_t> pending_, readyRules_, worklist_, setAtoms_, ruleStamp_;
    std::vector<uint32_t> sureRules_;  // rules ready to fire whose bodies are true
    // By atom: when it was derived (a source's positive body atoms rank below its head), and
    // the pass of collectUnsourced that last gave it a new source.
    std::vector<uint64_t> rank_;
    uint64_t nextRank_ = 0;
    std::vector<uint32_t> resourcePass_;
    uint32_t collectPass_ = 0;
    // The shared reasons of the atoms of unfounded sets made false: from loopLits_[begin],
    // how many literals follow and the literals; position: the trail's length before them.
    struct LOOP_REASON {
        uint32_t position, begin;
    };
    std::vector<LOOP_REASON> loopReasons_;
    std::vector<LIT> loopLits_;
    GATOMSET trueAtoms_;
};
