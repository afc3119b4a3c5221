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

#include "generate/ginterpret.hpp"
#include "generate/groundprogram.hpp"
#include "generate/trail.hpp"
#include "grounding/interpret.hpp"
#include "program/rule.hpp"
#include "rewrite/depgraph.hpp"

// What propagation did since the counters were last cleared, for the look-ahead heuristics.
struct HeuristicCounters {
    explicit HeuristicCounters(unsigned levels);

    int mbtEliminated = 0, mbt2Eliminated = 0, mbt3Eliminated = 0;
    int mbtIntroduced = 0, mbt2Introduced = 0, mbt3Introduced = 0;
    int satisfiedCount = 0, pvcEliminated = 0, pvcIntroduced = 0, undefEliminated = 0;
    // Present exactly when there are weak-constraint levels.
    std::optional<COST> heurCost, elimWCCost;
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
    // the look-ahead criteria.
    MODEL_GENERATOR(const std::vector<GRULE> &rules, const std::vector<GCONSTRAINT> &constraints,
                    const std::vector<GWEAKCONSTRAINT> &weakConstraints, const CONJUNCTION *query,
                    const VATOMSET *edb, const INTERPRET *facts, unsigned &maxModels, const COST *costBound,
                    unsigned flags, CALLBACK modelCallback, CALLBACK candidateCallback, bool hasAggregates,
                    const COST *initialCost, bool hasGroundWeakConstraints, bool hasWeakConstraints,
                    bool traceWeakConstraints, bool useCostBound, unsigned levels,
                    unsigned aggregateFunctionCount, std::vector<unsigned> heuristicSequence,
                    std::vector<unsigned> combinationSequence);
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

    // --- state read and changed by the search and the callbacks ---
    int currentLevel = 0;
    int backtrackSignal = 0;  // 0 search on; 1 stop; 2 a stability check failed below
    unsigned printedModels = 0, computedModels = 0;
    bool wellFoundedInconsistent = false;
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

  private:
    // Counter fields of a rule and of a constraint, at these offsets in the counter arena.
    enum class RC : unsigned {
        satisfied,
        undefinedHead,
        undefinedPosBody,
        undefinedNegBody,
        mbtHead,
        mbtPosBody,
        supportedHeadPos,
        count
    };
    enum class CC : unsigned { satisfied, undefinedPos, undefinedNeg, count };
    static constexpr uint32_t NONE = ~0u;

    // --- counters (propagate.cpp) ---
    uint32_t slot(uint32_t r, RC field) const { return r * unsigned(RC::count) + unsigned(field); }
    uint32_t slot(uint32_t c, CC field) const {
        return constraintBase_ + c * unsigned(CC::count) + unsigned(field);
    }
    uint16_t get(uint32_t r, RC field) const { return counters_[slot(r, field)]; }
    uint16_t get(uint32_t c, CC field) const { return counters_[slot(c, field)]; }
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
    int undecided(uint32_t r) const { return get(r, RC::undefinedHead) + undecidedBody(r); }
    int undecidedBody(uint32_t r) const {
        return get(r, RC::undefinedPosBody) - get(r, RC::mbtPosBody) + get(r, RC::undefinedNegBody);
    }
    unsigned undefinedLiterals(uint32_t c) const {
        return get(c, CC::undefinedPos) + get(c, CC::undefinedNeg);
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
    bool constraintLostUndefined(uint32_t c, CC field, GINTERPRET &I);
    bool weakConstraintLostUndefined(uint32_t c, CC field, GINTERPRET &I);
    // Violating weak constraint c, whose literals but one are decided, would cut the branch.
    bool possibleInferenceFromWeakConstraint(uint32_t c, const COST &cost) const;
    bool exceedsBestCost(const COST &cost, unsigned level, unsigned weight) const;

    // --- unfounded sets (wellfounded.cpp) ---
    void pushComponent(uint32_t atom);
    bool computeGUS(unsigned c, GINTERPRET &I);
    bool propagateGUS(unsigned c, GINTERPRET &I);
    bool possibleSupportInGUS(uint32_t r, unsigned c, const GINTERPRET &I) const;
    bool trueByExternal(uint32_t r, unsigned c, const GINTERPRET &I) const;
    uint32_t countPosBodyOccInC(uint32_t r, unsigned c) const;
    uint32_t findHeadGatomInC(uint32_t r, unsigned c) const;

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
};
