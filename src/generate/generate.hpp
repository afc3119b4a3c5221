// The model generator: searches the answer sets of the ground program. This header holds
// its state: the search counters of every ground rule and constraint, the per-atom
// occurrence lists, the trails that undo them, the propagation queue, and the unfounded-set
// machinery of head-cycle-free components.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <ostream>
#include <span>
#include <vector>

#include "check/check.hpp"
#include "generate/nogoods.hpp"
#include "program/aggregate.hpp"
#include "program/ginterpret.hpp"
#include "program/groundprogram.hpp"
#include "program/interpret.hpp"
#include "program/rule.hpp"
#include "program/timer.hpp"
#include "program/trail.hpp"
#include "rewrite/depgraph.hpp"

// What propagation did since the counters were last cleared, for the look-ahead heuristics.
// 64 bits, as combining a literal's counters with its complement's multiplies them.
struct HeuristicCounters {
    explicit HeuristicCounters(unsigned levels);

    int64_t mbtEliminated = 0, mbt2Eliminated = 0, mbt3Eliminated = 0;
    int64_t mbtIntroduced = 0, mbt2Introduced = 0, mbt3Introduced = 0;
    int64_t satisfiedCount = 0, pvcEliminated = 0, pvcIntroduced = 0, undefEliminated = 0;
    // Present exactly when there are weak-constraint levels.
    std::optional<COST> heurCost, elimWCCost;

    // --- heuristics (heuristics.cpp) ---
    // The ten numbers, in declaration order.
    static constexpr int64_t HeuristicCounters::*NUMBERS[] = {
        &HeuristicCounters::mbtEliminated,  &HeuristicCounters::mbt2Eliminated,
        &HeuristicCounters::mbt3Eliminated, &HeuristicCounters::mbtIntroduced,
        &HeuristicCounters::mbt2Introduced, &HeuristicCounters::mbt3Introduced,
        &HeuristicCounters::satisfiedCount, &HeuristicCounters::pvcEliminated,
        &HeuristicCounters::pvcIntroduced,  &HeuristicCounters::undefEliminated};
    // Every number and cost entry to 0, keeping the cost vectors.
    void clear();
    // Field-wise sum, and every number and cost entry times factor; costs saturate at
    // 2^32-1 thousandths.
    HeuristicCounters operator+(const HeuristicCounters &other) const;
    HeuristicCounters operator*(int factor) const;
};

std::ostream &operator<<(std::ostream &out, const HeuristicCounters &counters);

// --- heuristics (heuristics.cpp) ---

// A candidate PT in the cache of one search level: the literal, what its look-ahead did,
// and, when complements are considered, what the look-ahead of its complement did.
struct HeuristicItem {
    HeuristicItem(unsigned levels, bool withComplement);

    uint32_t atom = 0;
    bool negative = false;  // the PT is "not atom"
    HeuristicCounters counters;
    std::optional<HeuristicCounters> complement;
};

std::ostream &operator<<(std::ostream &out, const HeuristicItem &item);

// Orders look-ahead results by a sequence of criteria: the first criterion that tells two
// results apart decides. With complements, a criterion sees each PT's counters combined with
// its complement's, by the combination method at the criterion's position.
class GreaterEqualHeuristic {
  public:
    GreaterEqualHeuristic(const std::vector<unsigned> &sequence, const std::vector<unsigned> &combination,
                          unsigned levels);

    // Positive when c1 is better than c2 by criterion index, negative when worse. An
    // unknown index ends the run.
    static int64_t compareByIndex(unsigned index, const HeuristicCounters &c1, const HeuristicCounters &c2);
    // The same for two items, each combined with its complement by method.
    int64_t compareByIndex(unsigned index, unsigned method, const HeuristicItem &item1,
                           const HeuristicItem &item2);
    // The first non-zero criterion of the sequence, or 0.
    int64_t compare(const HeuristicCounters &c1, const HeuristicCounters &c2) const;
    // Whether item1 is at least as good as item2.
    bool operator()(const HeuristicItem &item1, const HeuristicItem &item2);

    // x (a PT's number) and y (its complement's) combined by method.
    static int64_t CombineHeuristics(unsigned method, int64_t x, int64_t y);
    // x and y combined field-wise by method into out, whose cost vectors are reused.
    void CombineHeuristics(unsigned method, const HeuristicCounters &x, const HeuristicCounters &y,
                           HeuristicCounters &out) const;
    void CombineHeuristics(unsigned method, const HeuristicItem &item, HeuristicCounters &out) const {
        CombineHeuristics(method, item.counters, *item.complement, out);
    }

  private:
    // An index of the sequence with its negations taken off; an unknown one is reported when
    // it is first used.
    struct CRITERION {
        unsigned index, base;
        bool negate, known;
    };
    static CRITERION decode(unsigned index);
    // The criterion itself; an unknown one ends the run.
    static const CRITERION &known(const CRITERION &criterion);
    static int64_t compareByCriterion(unsigned base, const HeuristicCounters &c1,
                                      const HeuristicCounters &c2);
    static int64_t compareCounters(const CRITERION &criterion, const HeuristicCounters &c1,
                                   const HeuristicCounters &c2);
    int64_t compareItems(const CRITERION &criterion, unsigned method, const HeuristicItem &item1,
                         const HeuristicItem &item2);

    const std::vector<unsigned> &combination_;
    std::vector<CRITERION> criteria_;          // the sequence, decoded
    HeuristicCounters combined1_, combined2_;  // scratch of compareItems
};

// The options that steer the search, copied into the generator once.
struct GeneratorSettings {
    bool useHeuristics = true;             // choose by look-ahead, else in rule order
    bool useOldPTs = true;                 // a negative body literal is a PT too
    unsigned ptCacheSize = 5;              // PTs kept per search level
    bool considerComplementaryPT = true;   // a look-ahead also on each PT's complement
    bool canChooseComplementaryPT = true;  // the complement may be the literal chosen
    bool partialChecksForwards = true;     // the stability check also on partial interpretations
    int statsLevel = 0;                    // from 2, the statistics of every search level
    bool learn = false;                    // the conflict-driven search instead of the look-ahead one
    CheckSettings check;
};

class MODEL_GENERATOR {
  public:
    enum FLAGS : unsigned {
        FLAG_HEAD_CYCLE_FREE = 1,  // every component of the non-ground program is HCF
        FLAG_CHECK_STABILITY = 2,  // candidates must pass the stability check
        FLAG_COMPUTE_GUS = 4       // greatest unfounded sets during propagation
    };
    using CALLBACK = bool (*)(MODEL_GENERATOR *generator, const INTERPRET *facts, const GINTERPRET *model);
    // The printer of one answer set, as the driver's answer-set output does it.
    using MODEL_PRINTER = void (*)(std::ostream &out, const INTERPRET *facts, const GINTERPRET *model);

    // The search counters of one ground rule; read-only copies.
    struct RULE_COUNTERS {
        uint16_t satisfied;  // bit 1: by the body (a body literal is false); bit 2: by a true head atom
        uint16_t undefinedHead, undefinedPosBody, undefinedNegBody, mbtHead, mbtPosBody;
        uint16_t supportedHeadPos;  // 1-based head position of the one true atom the rule supports; 0: none
    };
    struct CONSTRAINT_COUNTERS {
        uint16_t satisfied, undefinedPos, undefinedNeg;
    };

    // rules, constraints and weakConstraints must stay unchanged and alive as long as the
    // generator; statement number i is element i of its vector. costBound and initialCost
    // are copied (null: no bound, zero). heuristicSequence and combinationSequence order
    // the look-ahead criteria; settings the rest of the search.
    MODEL_GENERATOR(const std::vector<GRULE> &rules, const std::vector<GCONSTRAINT> &constraints,
                    const std::vector<GWEAKCONSTRAINT> &weakConstraints, const CONJUNCTION *query,
                    const VATOMSET *edb, const INTERPRET *facts, unsigned &maxModels, const COST *costBound,
                    unsigned flags, CALLBACK modelCallback, CALLBACK candidateCallback, bool hasAggregates,
                    const COST *initialCost, bool hasGroundWeakConstraints, bool hasWeakConstraints,
                    bool traceWeakConstraints, bool useCostBound, unsigned levels,
                    unsigned aggregateFunctionCount, std::vector<unsigned> heuristicSequence,
                    std::vector<unsigned> combinationSequence, const GeneratorSettings &settings);
    MODEL_GENERATOR(const MODEL_GENERATOR &) = delete;
    MODEL_GENERATOR &operator=(const MODEL_GENERATOR &) = delete;

    // --- set-up and release ---
    // Builds the occurrence lists and the counters for I; false when I already violates a
    // rule or a constraint.
    bool init(GINTERPRET &I);
    // Releases what init built; the generator can be initialised again.
    void done();

    // --- propagation ---
    // Draws every consequence of the assignments queued so far; false on a contradiction,
    // which leaves I and the counters to be restored by closeLevel.
    bool Propagate(GINTERPRET &I);
    // Gives atom the value as every derivation does: counts the event, records the old
    // value, queues the consequences. atom must be UNDEFINED, or MUST_BE_TRUE for a true value.
    void assign(uint32_t atom, TruthValue value, GINTERPRET &I);
    // Opens a choice level: everything done from here on is taken back by closeLevel.
    // I's trail must be on.
    void openLevel(GINTERPRET &I);
    void closeLevel(GINTERPRET &I);

    // --- well-founded pass ---
    // Draws the consequences that hold in every answer set; false when there is none.
    bool ComputeWellFounded(GINTERPRET &I);
    // The deterministic consequences alone: prints them as one answer set through
    // printModel, or "Inconsistency!", and releases the search state.
    void detcons(std::ostream &out, MODEL_PRINTER printModel);

    // --- search (search.cpp) ---
    // Computes the answer sets (at most maxModels when that is not 0), reporting each
    // through the callbacks.
    void run();
    void printStatistics(std::ostream &out) const;
    void printTimers(std::ostream &out) const;

    // --- read access ---
    const GROUND_PROGRAM &program() const { return program_; }
    const DEPGRAPH<GATOM> *depgraph() const { return depgraph_.get(); }
    bool gusEnabled() const { return gusEnabled_; }
    RULE_COUNTERS ruleCounters(unsigned r) const;
    // Weak constraint w is number program().constraintCount() + w.
    CONSTRAINT_COUNTERS constraintCounters(unsigned c) const;
    unsigned potentiallySupportingRules(uint32_t atom) const { return potentiallySupportingRules_[atom]; }

    // --- inputs kept for the search and the callbacks ---
    const std::vector<GRULE> &rules;
    const CONJUNCTION *const query;
    const VATOMSET *const edb;
    const INTERPRET *const facts;
    unsigned &maxModels;
    const unsigned flags;
    const CALLBACK modelCallback, candidateCallback;
    const bool hasAggregates, hasGroundWeakConstraints, hasWeakConstraints, traceWeakConstraints,
        useCostBound;
    const unsigned levels, aggregateFunctionCount;
    const std::vector<unsigned> heuristicSequence, combinationSequence;
    const GeneratorSettings settings;

    // --- state read and changed by the search and the callbacks ---
    int currentLevel = 0;
    // What the search does on its way back up.
    enum BACKTRACK_SIGNAL : int {
        SEARCH_ON = 0,
        STOP_SEARCH = 1,     // every level returns at once
        UNSTABLE_BELOW = 2,  // a stability check failed: back up while its unfounded set stays
    };
    BACKTRACK_SIGNAL backtrackSignal = SEARCH_ON;
    unsigned printedModels = 0, computedModels = 0;
    bool wellFoundedInconsistent = false;
    bool learning = false;  // the conflict-driven search ran
    // Optimisation (false): cut at a cost reaching bestCost; bounded enumeration (true):
    // cut at a cost above it.
    bool nonStrictPruning;
    COST costBound, initialCost, bestCost;
    std::unique_ptr<GINTERPRET> bestModel;
    HeuristicCounters currentCounters;
    // Atoms made true by a choice or promoted from MUST_BE_TRUE while other head atoms of
    // the rule were open: the stability check only has to consider these.
    GATOMSET assumedTrue;
    std::vector<uint32_t> assumedTrueList;

    // Search statistics.
    unsigned inconsistentChoices = 0, choicePoints = 0, internalChoicePoints = 0, candidates = 0,
             modelChecks = 0, forwardChecks = 0, forwardChecksFailed = 0, backtrackChecks = 0,
             quickBacktrackChecks = 0, lookaheads = 0, inconsistentLookaheads = 0, pruningLookaheads = 0;
    int maxLevel = 0;
    std::vector<unsigned> levelVisits;  // entry k: entries into level k+1 (statistics level 2)
    LearnStatistics learnStatistics;
    // The callbacks stop firstAnswerTimer at the first printed answer set.
    TIMER totalTimer, firstAnswerTimer, initialisationTimer, depgraphTimer, wellFoundedTimer, ptTimer,
        callbackTimer, totalCheckTimer, partialCheckTimer, quickCheckTimer;

  private:
    // The conflict-driven search (learn.cpp) works on the same program, occurrence lists,
    // stability check and answer-set bookkeeping.
    friend class LEARNING_SEARCH;
    void printLearnStatistics(std::ostream &out) const;

    // --- search (search.cpp) ---
    // A possibly-true literal: a head atom, or the atom of a negative body literal, of a rule.
    struct PT {
        uint32_t rule = 0, position = 0;
        bool negative = false;
        uint32_t atom(const GROUND_PROGRAM &program) const {
            return (negative ? program.negBody(rule) : program.head(rule))[position];
        }
    };
    void findModelsContaining(GINTERPRET &I);
    bool partialCheckForwards(GINTERPRET &I);
    // Whether I, reached again while a failed check unwinds the search, is still unstable.
    bool stillUnstable(GINTERPRET &I);
    bool quickCheck(const GINTERPRET &I);
    void rememberCost(const GINTERPRET &I);
    void assumePTLiteral(bool &consistentAtThisLevel, bool positiveChoice, uint32_t atom, bool negative,
                         GINTERPRET &I);
    bool assumeComplementaryPTLiteral(bool positiveChoice, uint32_t atom, bool negative, GINTERPRET &I);
    void cutWithImprovedBestCost(GINTERPRET &I);
    void foundModelCandidate(GINTERPRET &I);
    bool acceptCandidate(GINTERPRET &I);
    bool totalise(GINTERPRET &I);
    StabilityCheck &checker();
    bool checkModel(GINTERPRET &I, GATOMSET *unfoundedSet, bool *unfoundedSetValid);
    void foundStableModel(GINTERPRET &I);
    // Calls a callback, timed; a model callback that says stop ends the search.
    bool callBack(CALLBACK callback, const GINTERPRET &model);
    // Rule r is unsatisfied and its positive body waits for no choice.
    bool offersPTs(uint32_t r) const;
    // The PT iterator without heuristics.
    bool findPT(uint32_t r, PT &pt, const GINTERPRET &I) const;
    bool nextPTInRule(PT &pt, const GINTERPRET &I) const;
    bool findPTFrom(uint32_t first, PT &pt, const GINTERPRET &I, uint32_t end = ~0u) const;
    bool stabilityCheckOn() const { return (flags & FLAG_CHECK_STABILITY) && !assumedTrueList.empty(); }
    // Steps into the PT and afterwards asserts its complement at this level; false when the
    // level is done.
    bool branch(bool &consistentAtThisLevel, bool positiveChoice, uint32_t atom, bool negative,
                GINTERPRET &I);
    void chooseInRuleOrder(GINTERPRET &I);
    void chooseByHeuristics(GINTERPRET &I);

    // --- heuristics (heuristics.cpp) ---
    // The storage of the PT cache of one search level, kept for the next visit of the level:
    // up to capacity + 1 item slots, made as the items come so that a large capacity costs
    // only what is used, and order, a permutation of the slots whose first count entries
    // are the items held, best first; the others are free.
    struct PT_CACHE {
        PT_CACHE(unsigned capacity, unsigned levels, bool withComplement);
        // The slot at position count of order, made if need be; at most capacity + 1 are made.
        HeuristicItem &freeSlot();
        unsigned capacity, count = 0;
        unsigned levels;
        bool withComplement;
        std::vector<HeuristicItem> slots;
        std::vector<unsigned> order;
    };
    // The PT cache of one search level: candidates, their look-aheads, and the best few.
    class HeuristicPT {
      public:
        HeuristicPT(MODEL_GENERATOR &generator, GINTERPRET &I);
        // Computes the PTs of a fresh level; false on a contradiction.
        bool init();
        // One round of candidates and look-aheads; false on a contradiction.
        bool createPTs();
        // Look-ahead of one candidate and insertion into the cache; false on a contradiction.
        bool HandlePT(uint32_t atom, bool negative, unsigned &found, unsigned &forced);
        void insertIntoCache(uint32_t atom, bool negative, const HeuristicCounters &counters,
                             const HeuristicCounters *complementCounters);
        // Drops leading items that are no longer PTs.
        void getFirstRealPT();
        // Drops the first item and finds the next usable one; false on a contradiction.
        bool next();
        bool noPTLeft() const { return noPTLeft_; }
        const HeuristicItem &first() const { return cache_.slots[cache_.order[0]]; }
        unsigned size() const { return cache_.count; }
        const HeuristicItem &operator[](unsigned i) const { return cache_.slots[cache_.order[i]]; }

      private:
        bool handleBinaryPartner(uint32_t atom, unsigned &found, unsigned &forced);
        bool forceComplement(unsigned &forced);
        void removeFirst();
        MODEL_GENERATOR &g_;
        GINTERPRET &I_;
        PT_CACHE &cache_;
        bool noPTLeft_ = false;
    };
    bool isPositivePT(uint32_t atom) const;
    bool isNegativePT(uint32_t atom) const;
    // Rules and constraints that the PT would leave with one undecided literal.
    void initialiseBinaryClauseOccurrences(uint32_t atom, bool negative);
    // Look-ahead of the PT (into counters) and of its complement (into complement), each
    // when given; false when one failed, its opposite then waits on forcedQueue_.
    bool CalculateHeuristicValue(uint32_t atom, bool negative, GINTERPRET &I, HeuristicCounters *counters,
                                 HeuristicCounters *complement);
    // Assumes one value of atom, propagates and takes it all back; true when it failed.
    bool Lookahead(uint32_t atom, bool makeFalse, bool makeTrue, GINTERPRET &I);
    // Asserts the literals forced by failed look-aheads at this level; false on a contradiction.
    bool LookaheadPropagate(GINTERPRET &I);
    // The one rule that can still support atom, NONE when there is none.
    uint32_t onlySupportingRule(uint32_t atom) const;
    void clearLookaheadTables();
    PT_CACHE &ptCache();

    // Per atom: a look-ahead was made for its positive / negative PT since the tables were
    // last cleared; the rules and constraints each PT would reduce to one undecided literal.
    std::vector<uint8_t> lookaheadDonePositive_, lookaheadDoneNegative_;
    std::vector<unsigned> binaryOccurrencesPositive_, binaryOccurrencesNegative_;
    HeuristicCounters candidateCounters_{levels}, complementCounters_{levels};
    QUEUE forcedQueue_;
    GreaterEqualHeuristic greaterEqual_{heuristicSequence, combinationSequence, levels};
    std::vector<std::unique_ptr<PT_CACHE>> ptCaches_;  // per search level

    unsigned lastPartialCheckLevel_ = 0, lastCandidateLevel_ = 0;
    std::vector<COST> costBeforeChoice_;  // per level, while weak constraints are optimised
    // The unfounded set of the last failed check, its atoms, and the rules that concern it.
    GATOMSET unfoundedSet_;
    std::vector<uint32_t> unfoundedAtoms_;
    bool unfoundedSetValid_ = false;
    std::vector<uint32_t> unfoundedSetRules_;
    std::unique_ptr<StabilityCheck> checker_;

    // Counter fields of a rule and of a constraint, at these offsets in the counter arena.
    enum class RuleCounter : unsigned {
        satisfied,
        undefinedHead,
        undefinedPosBody,
        undefinedNegBody,
        mbtHead,
        mbtPosBody,
        supportedHeadPos,
        count
    };
    enum class ConstraintCounter : unsigned { satisfied, undefinedPos, undefinedNeg, count };
    static constexpr uint32_t NONE = ~0u;

    // --- counters (propagate.cpp) ---
    uint32_t slot(uint32_t r, RuleCounter field) const {
        return r * unsigned(RuleCounter::count) + unsigned(field);
    }
    uint32_t slot(uint32_t c, ConstraintCounter field) const {
        return constraintBase_ + c * unsigned(ConstraintCounter::count) + unsigned(field);
    }
    uint16_t get(uint32_t r, RuleCounter field) const { return counters_[slot(r, field)]; }
    uint16_t get(uint32_t c, ConstraintCounter field) const { return counters_[slot(c, field)]; }
    // Every change goes through the counter trail.
    void setCounter(uint32_t at, uint16_t value) {
        counterTrail_.push(currentLevel, at);
        counters_[at] = value;
    }
    template <class FIELD>
    void set(uint32_t statement, FIELD field, uint16_t value) {
        setCounter(slot(statement, field), value);
    }
    template <class FIELD>
    uint16_t decrement(uint32_t statement, FIELD field) {
        set(statement, field, get(statement, field) - 1);
        return get(statement, field);
    }
    // Literals of rule r that are really undecided (a MUST_BE_TRUE body atom counts as true).
    int undecided(uint32_t r) const { return get(r, RuleCounter::undefinedHead) + undecidedBody(r); }
    int undecidedBody(uint32_t r) const {
        return get(r, RuleCounter::undefinedPosBody) - get(r, RuleCounter::mbtPosBody) +
               get(r, RuleCounter::undefinedNegBody);
    }
    unsigned undefinedLiterals(uint32_t c) const {
        return get(c, ConstraintCounter::undefinedPos) + get(c, ConstraintCounter::undefinedNeg);
    }

    // --- occurrence lists ---
    std::span<const uint32_t> headOccurrences(uint32_t a) const {
        return occurrences_.of(a, OCCURRENCES::HEAD);
    }
    std::span<const uint32_t> posBodyOccurrences(uint32_t a) const {
        return occurrences_.of(a, OCCURRENCES::POS_BODY);
    }
    std::span<const uint32_t> negBodyOccurrences(uint32_t a) const {
        return occurrences_.of(a, OCCURRENCES::NEG_BODY);
    }
    std::span<const uint32_t> posConstraintOccurrences(uint32_t a) const {
        return occurrences_.of(a, OCCURRENCES::POS_CONSTRAINT);
    }
    std::span<const uint32_t> negConstraintOccurrences(uint32_t a) const {
        return occurrences_.of(a, OCCURRENCES::NEG_CONSTRAINT);
    }
    std::span<const uint32_t> posWeakOccurrences(uint32_t a) const {
        return occurrences_.of(a, OCCURRENCES::POS_WEAK);
    }
    std::span<const uint32_t> negWeakOccurrences(uint32_t a) const {
        return occurrences_.of(a, OCCURRENCES::NEG_WEAK);
    }

    // --- set-up (generate.cpp) ---
    bool initialiseLinearDataStructures(GINTERPRET &I);
    bool initialiseRules(const GINTERPRET &I);
    bool initialiseConstraints(const GINTERPRET &I);
    void initialiseWeakConstraints(GINTERPRET &I);
    // Some head atom of rule r other than atom lies in atom's component.
    bool sameComponentInHead(uint32_t r, uint32_t atom) const;
    bool isAggregateAtom(uint32_t atom) const;

    // --- propagation (propagate.cpp) ---
    void countAssignment(uint32_t atom, TruthValue from, TruthValue to);
    // Makes an open atom true, keeping the record of where it came from.
    void deriveTrue(uint32_t atom, GINTERPRET &I);
    // One fewer rule can support atom; returns the new count.
    unsigned decreaseSupport(uint32_t atom, const GINTERPRET &I);
    bool abandonPropagation();
    bool PropagateNegative(uint32_t atom, GINTERPRET &I);
    bool PropagateMustBeTrue(uint32_t atom, GINTERPRET &I);
    bool PropagatePositiveFromUndefined(uint32_t atom, GINTERPRET &I);
    bool PropagatePositiveFromMustBeTrue(uint32_t atom, GINTERPRET &I);
    bool Propagate_DeriveFromRule(uint32_t r, GINTERPRET &I);
    bool Propagate_DeriveMBTFromHead(uint32_t r, GINTERPRET &I);
    bool Propagate_DeriveFromConstraint(uint32_t c, GINTERPRET &I);
    bool Propagate_RuleBecomesSatisfiedByBody(uint32_t r, GINTERPRET &I);
    bool Propagate_RuleSatisfaction_AdjustPotentialSupport(uint32_t r, uint32_t trueAtom, GINTERPRET &I);
    bool Propagate_OnePotentiallySupportingRule(uint32_t atom, GINTERPRET &I);
    bool literalsBecameFalse(uint32_t atom, bool positive, GINTERPRET &I);
    bool constraintLiteralsBecameTrue(uint32_t atom, bool positive, GINTERPRET &I);
    bool headAtomBecameTrue(uint32_t r, uint32_t atom, GINTERPRET &I);
    bool posBodyAtomBecameTrue(uint32_t r, bool wasMustBeTrue, GINTERPRET &I);
    bool supportsAlone(uint32_t r, uint32_t atom) const;
    bool withdrawSupport(uint32_t r, const GINTERPRET &I);
    void satisfyRule(uint32_t r, uint16_t how);
    void satisfyConstraint(uint32_t c);
    bool constraintLostUndefined(uint32_t c, ConstraintCounter field, GINTERPRET &I);
    bool weakConstraintLostUndefined(uint32_t c, ConstraintCounter field, GINTERPRET &I);
    // Violating weak constraint c, whose literals but one are decided, would cut the branch.
    bool possibleInferenceFromWeakConstraint(uint32_t c, const COST &cost) const;
    bool exceedsBestCost(const COST &cost, unsigned level, unsigned weight) const;

    // --- unfounded sets (wellfounded.cpp) ---
    void pushComponent(uint32_t atom);
    bool computeGUS(unsigned c, GINTERPRET &I);
    void seekSupport(uint32_t a, unsigned c, const GINTERPRET &I);
    void foundSupport(uint32_t a, uint32_t r);
    void setGUSSource(uint32_t atom, uint32_t r);
    bool sourceStillSupports(uint32_t a, unsigned c, const GINTERPRET &I) const;
    bool propagateGUS(unsigned c, GINTERPRET &I);
    bool possibleSupportInGUS(uint32_t r, unsigned c, const GINTERPRET &I) const;
    bool trueByExternal(uint32_t r, unsigned c, const GINTERPRET &I) const;
    uint32_t countUnsupportedBodyInC(uint32_t r, unsigned c) const;
    uint32_t findHeadGatomInC(uint32_t r, unsigned c) const;

    // --- aggregate propagation (aggregates.cpp) ---
    // An element of a ground aggregate set, and an atom's place in a set: the function
    // number and the element's value (0 for #count).
    struct AGGREGATE_ELEMENT {
        uint32_t atom;
        int value;
    };
    struct AGGREGATE_OCCURRENCE {
        uint32_t function;
        int value;
    };
    // Builds the aggregate tables, takes the bounds over from grounding, corrects them for
    // the set atoms I already decides, and queues the aggregate atoms they decide; false on
    // a contradiction.
    bool initialiseAggregates(GINTERPRET &I);
    void updateAggregatesLinearStructures(uint32_t aggregateAtom);
    void buildAggregateOccurrences(const GINTERPRET &I);
    // The aggregate consequences of giving atom the value; false on a contradiction.
    bool propagateAggregates(uint32_t atom, TruthValue value, GINTERPRET &I);
    bool PropagateInAggregate(uint32_t atom, GINTERPRET &I, bool positive);
    void updateAggregate(const AGGREGATE_OCCURRENCE &occurrence, const GINTERPRET &I);
    int findMaxUndefInAggregateSet(uint32_t f, const GINTERPRET &I) const;
    int findMinUndefInAggregateSet(uint32_t f, const GINTERPRET &I) const;
    bool PropagateAggregateBoundUpdate(uint32_t f, GINTERPRET &I);
    bool decideAggregateAtom(uint32_t g, GINTERPRET &I);
    void PropagateMustBeTrueAggregate(uint32_t g, GINTERPRET &I);
    void PropagateFalseAggregate(uint32_t g, GINTERPRET &I);
    void PropagateMustBeTrueCount(uint32_t f, GUARD_VALUES guards, GINTERPRET &I);
    void PropagateFalseCount(uint32_t f, GUARD_VALUES guards, GINTERPRET &I);
    void forceEveryUndefined(uint32_t f, TruthValue forced, GINTERPRET &I);
    void PropagateMustBeTrueSum(uint32_t f, GUARD_VALUES guards, GINTERPRET &I);
    void PropagateFalseSum(uint32_t f, GUARD_VALUES guards, GINTERPRET &I);
    void PropagateMustBeTrueTimes(uint32_t f, GUARD_VALUES guards, GINTERPRET &I);
    void PropagateFalseTimes(uint32_t f, GUARD_VALUES guards, GINTERPRET &I);
    void PropagateMustBeTrueMax(uint32_t f, GUARD_VALUES guards, GINTERPRET &I);
    void PropagateFalseMax(uint32_t f, GUARD_VALUES guards, GINTERPRET &I);
    std::span<const AGGREGATE_ELEMENT> aggregateElements(uint32_t f) const {
        return {aggregateElements_.data() + aggregateElementStart_[f],
                aggregateElements_.data() + aggregateElementStart_[f + 1]};
    }
    std::span<const AGGREGATE_OCCURRENCE> aggregateOccurrences(uint32_t atom) const {
        return {aggregateOccurrences_.data() + aggregateOccurrenceStart_[atom],
                aggregateOccurrences_.data() + aggregateOccurrenceStart_[atom + 1]};
    }

    // Per function number: the bounds of this search, changed only through aggregateTrail_.
    std::vector<AGGREGATE_BOUNDS> aggregateBounds_;
    STACK<AGGREGATE_BOUNDS> aggregateTrail_{aggregateBounds_};
    // Per function number: its ground set in set order (elements of function f from
    // aggregateElementStart_[f]), and the aggregate atoms of the program that use it.
    std::vector<uint32_t> aggregateElementStart_;
    std::vector<AGGREGATE_ELEMENT> aggregateElements_;
    std::vector<std::vector<uint32_t>> aggregateAtomsByFunction_;
    // Per atom: the sets it belongs to (from aggregateOccurrenceStart_[atom]); and for an
    // aggregate atom of the program its function number, NONE for any other atom.
    std::vector<uint32_t> aggregateOccurrenceStart_;
    std::vector<AGGREGATE_OCCURRENCE> aggregateOccurrences_;
    std::vector<uint32_t> aggregateFunctionOfAtom_;

    GROUND_PROGRAM program_;
    std::unique_ptr<DEPGRAPH<GATOM>> depgraph_;
    bool gusEnabled_ = false;
    std::vector<uint8_t> gusComponent_;  // per component: cyclic and head-cycle-free

    // Counters of every rule, then of every constraint and weak constraint.
    std::vector<uint16_t> counters_;
    uint32_t constraintBase_ = 0;
    std::vector<uint32_t> potentiallySupportingRules_;  // per atom
    STACK<uint16_t> counterTrail_{counters_};
    STACK<uint32_t> supportTrail_{potentiallySupportingRules_};
    std::vector<size_t> levelAssumedTrue_;  // assumedTrueList's length when each level opened

    // With unfounded sets on, the rules that can pass support around inside the atom's
    // component come first in the atom's head and positive-body lists.
    OCCURRENCES occurrences_;
    QUEUE propagationQueue_;
    bool weakRecheck_ = false;

    NoDupComponentQueue gusQueue_;
    std::vector<TruthValue> gusInterpretation_;  // per atom: UNDEFINED, FALSE or found supported
    QUEUE gusAtomQueue_;
    std::vector<uint32_t> gusPendingBody_;  // per rule
    std::vector<uint8_t> gusCandidate_;     // per rule
    // Per atom: the rule that the last computation of its component found supporting it,
    // NONE when it found none. Backtracking restores the records of the computation that
    // was last before the level, which hold again where that one held.
    std::vector<uint32_t> gusSource_;
    STACK<uint32_t> gusSourceTrail_{gusSource_};
    std::vector<uint32_t> gusUnsupported_;  // the atoms of one computation that seek support
};
