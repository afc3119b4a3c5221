// Construction, initialisation and release of the model generator.
#include "generate/generate.hpp"

#include <algorithm>

#include "program/failure.hpp"

// Sets up and releases the state that propagation and backtracking work on. Construction stores
// the inputs, builds the program tables and, where needed, the dependency graph of ground atoms,
// from which it decides whether unfounded sets are computed. After that, init derives the counters
// straight from an interpretation: occurrence lists first, then rules and constraints, then the
// cost of violated weak constraints, which is read off those counters, and last the aggregates.
// Rule and constraint counters share one flat array, addressed through slot and copied out by
// ruleCounters and constraintCounters. done frees what init built but keeps the program and the
// graph, so that init can run again.
HeuristicCounters::HeuristicCounters(unsigned levels) {
    if (levels > 0) {
        heurCost.emplace(levels);
        elimWCCost.emplace(levels);
    }
}

// --- construction ---

MODEL_GENERATOR::MODEL_GENERATOR(const std::vector<GRULE> &rules, const std::vector<GCONSTRAINT> &constraints,
                                 const std::vector<GWEAKCONSTRAINT> &weakConstraints,
                                 const CONJUNCTION *query, const VATOMSET *edb, const INTERPRET *facts,
                                 unsigned &maxModels, const COST *costBound, unsigned flags,
                                 CALLBACK modelCallback, CALLBACK candidateCallback, bool hasAggregates,
                                 const COST *initialCost, bool hasGroundWeakConstraints,
                                 bool hasWeakConstraints, bool traceWeakConstraints, bool useCostBound,
                                 unsigned levels, unsigned aggregateFunctionCount,
                                 std::vector<unsigned> heuristicSequence,
                                 std::vector<unsigned> combinationSequence, const GeneratorSettings &settings)
    : rules(rules),
      query(query),
      edb(edb),
      facts(facts),
      maxModels(maxModels),
      flags(flags),
      modelCallback(modelCallback),
      candidateCallback(candidateCallback),
      hasAggregates(hasAggregates),
      hasGroundWeakConstraints(hasGroundWeakConstraints),
      hasWeakConstraints(hasWeakConstraints),
      traceWeakConstraints(traceWeakConstraints),
      useCostBound(useCostBound),
      levels(levels),
      aggregateFunctionCount(aggregateFunctionCount),
      heuristicSequence(std::move(heuristicSequence)),
      combinationSequence(std::move(combinationSequence)),
      settings(settings),
      nonStrictPruning(levels == 0),
      costBound(costBound ? *costBound : COST(levels, COST::UNBOUNDED)),
      initialCost(initialCost ? *initialCost : COST(levels)),
      bestCost(this->costBound),
      currentCounters(levels),
      program_(rules, constraints, weakConstraints) {
    // A cost passed in must have exactly as many levels as the generator; the defaults made above
    // do so by construction. With levels 2, a weak constraint on level 3 or a bound with one level
    // ends up here as an internal error.
    if (program_.maxLevel() > levels || this->costBound.levels() != levels ||
        this->initialCost.levels() != levels)
        InternalError("weak-constraint levels of the model generator");
    // The ground dependency graph serves unfounded sets, partial checks and aggregates; it
    // is kept for unfounded sets and the stability check.
    if (!(flags & (FLAG_COMPUTE_GUS | FLAG_CHECK_STABILITY)) && !settings.partialChecksForwards &&
        !hasAggregates)
        return;
    depgraphTimer.start();
    depgraph_ =
        std::make_unique<DEPGRAPH<GATOM>>(std::span<const GRULE>(rules), std::span<const GCONSTRAINT>(), 0);
    depgraphTimer.stop();
    // One cyclic, head-cycle-free component is enough to switch unfounded sets on. The flag alone
    // does not: without such a component gusEnabled_ stays false and the component queue is never
    // filled by init.
    if (flags & FLAG_COMPUTE_GUS) {
        gusComponent_.assign(depgraph_->componentCount(), 0);
        for (unsigned c = 0; c < depgraph_->componentCount(); ++c)
            if (depgraph_->isCyclic(c) && depgraph_->isHCF(c)) gusComponent_[c] = gusEnabled_ = true;
    }
    // From here on depgraph() may return null. Code that uses the graph for unfounded sets must
    // therefore test gusEnabled_ first, which implies that the graph was kept.
    if (!gusEnabled_ && !(flags & FLAG_CHECK_STABILITY)) depgraph_.reset();
}

// --- initialisation ---

bool MODEL_GENERATOR::init(GINTERPRET &I) {
    currentLevel = 0;
    assumedTrue.clear();
    assumedTrueList.clear();
    bool holds = initialiseLinearDataStructures(I);
    // The aggregates come first in this conjunction so that they are set up even when a rule or
    // constraint is already violated; swapping the operands would skip them.
    return (!hasAggregates || initialiseAggregates(I)) && holds;
}

bool MODEL_GENERATOR::initialiseLinearDataStructures(GINTERPRET &I) {
    // The predicate sorts an atom's rules into those that stay inside its component and the rest.
    // Testing gusEnabled_ first keeps sameComponentInHead from dereferencing a graph that was
    // released.
    occurrences_.build(program_, GINTERPRET::SIZE, [this](uint32_t r, uint32_t atom) {
        return gusEnabled_ && sameComponentInHead(r, atom);
    });
    potentiallySupportingRules_.assign(GINTERPRET::SIZE, 0);
    // Must be set before any constraint slot is computed. A rule takes 7 entries and a constraint
    // 3, so with 2 rules the base is 14 and undefinedNeg of constraint 1 lies at 14 + 3 + 2 = 19.
    constraintBase_ = program_.ruleCount() * unsigned(RuleCounter::count);
    counters_.assign(
        constraintBase_ + size_t(program_.allConstraintCount()) * unsigned(ConstraintCounter::count), 0);
    if (gusEnabled_) {
        gusPendingBody_.assign(program_.ruleCount(), 0);
        gusCandidate_.assign(program_.ruleCount(), 0);
        gusInterpretation_.assign(GINTERPRET::SIZE, UNDEFINED);
        gusSource_.assign(GINTERPRET::SIZE, NONE);
        // Every component starts out queued, so that the first propagation computes all
        // greatest unfounded sets.
        gusQueue_.resize(depgraph_->componentCount());
        for (unsigned c = 0; c < depgraph_->componentCount(); ++c)
            if (gusComponent_[c]) gusQueue_.push(c);
    }
    // Everything is initialised even when I violates something, so that the well-founded
    // pass meets consistent counters and finds the violation itself.
    bool rulesHold = initialiseRules(I), constraintsHold = initialiseConstraints(I);
    // Has to follow initialiseConstraints, whose counters tell which weak constraints are
    // violated.
    initialiseWeakConstraints(I);
    return rulesHold && constraintsHold;
}

bool MODEL_GENERATOR::sameComponentInHead(uint32_t r, uint32_t atom) const {
    unsigned c = depgraph_->componentOf(atom);
    // Without this exit, an atom outside the graph would match any head atom that is outside it
    // too, as both have NONE for a component.
    if (c == DEPGRAPH<GATOM>::NONE) return false;
    for (uint32_t h : program_.head(r))
        if (h != atom && depgraph_->componentOf(h) == c) return true;
    return false;
}

bool MODEL_GENERATOR::isAggregateAtom(uint32_t atom) const {
    return hasAggregates && GATOM::fromIndex(atom).getTheRealOne().isAggregate();
}

// Counters start from I directly, without the trail. A rule whose head is all false and
// whose body is all true or MUST_BE_TRUE is violated.
bool MODEL_GENERATOR::initialiseRules(const GINTERPRET &I) {
    bool holds = true;
    for (uint32_t r = 0; r < program_.ruleCount(); ++r) {
        RULE_COUNTERS k{};
        // Assumed until a literal disproves it, so a rule with an empty head and an empty body
        // counts as violated.
        bool violated = true;
        auto head = program_.head(r);
        for (size_t i = 0; i < head.size(); ++i) {
            TruthValue v = I[head[i]];
            // MUST_BE_TRUE atoms are open as well and are counted both here and in mbtHead. The
            // positive body does the same, which is why undecidedBody subtracts mbtPosBody from
            // undefinedPosBody.
            k.undefinedHead += isOpen(v);
            k.mbtHead += v == MUST_BE_TRUE;
            if (isTrue(v)) {
                // Only a single true head atom can be supported by the rule. For a head a, b, c
                // with b alone true this gives 2; if c is true as well, satisfied is already 2
                // when c is reached and the position falls back to 0. The test relies on the head
                // being scanned before the body sets its bit.
                k.supportedHeadPos = k.satisfied == 0 ? uint16_t(i + 1) : 0;
                k.satisfied = 2;
            }
            violated &= v == FALSE;
        }
        for (uint32_t b : program_.posBody(r)) {
            TruthValue v = I[b];
            k.undefinedPosBody += isOpen(v);
            k.mbtPosBody += v == MUST_BE_TRUE;
            violated &= v != UNDEFINED && v != FALSE;
            if (v == FALSE) k.satisfied |= 1;
        }
        for (uint32_t b : program_.negBody(r)) {
            TruthValue v = I[b];
            // Unlike in the positive body, MUST_BE_TRUE is not counted as undefined: it already
            // makes the negated literal false and so satisfies the rule below.
            k.undefinedNegBody += v == UNDEFINED;
            violated &= v == FALSE;
            if (isTrueOrMustBeTrue(v)) k.satisfied |= 1;
        }
        // A rule with a false body literal supports nothing, not even its one true head atom.
        if (k.satisfied & 1) k.supportedHeadPos = 0;
        uint16_t values[] = {k.satisfied, k.undefinedHead, k.undefinedPosBody, k.undefinedNegBody,
                             k.mbtHead,   k.mbtPosBody,    k.supportedHeadPos};
        // Copies the fields as one block, so values must list them in the order of the RuleCounter
        // enumerators. Writing past setCounter leaves no trail entry, which makes these values the
        // base that backtracking returns to.
        std::copy(std::begin(values), std::end(values), counters_.begin() + slot(r, RuleCounter::satisfied));
        // Counts the rule for the atoms it may still support: only the true one if
        // supportedHeadPos is set, every head atom if the rule is unsatisfied, otherwise none. For
        // a head a, b with nothing false in the body, both gain 1 while neither is true, only a
        // gains if a alone is true, and neither gains if both are true.
        for (size_t i = 0; i < head.size(); ++i)
            if (k.supportedHeadPos ? k.supportedHeadPos == i + 1 : k.satisfied == 0)
                ++potentiallySupportingRules_[head[i]];
        holds &= !violated;
    }
    return holds;
}

// Also the counters of the weak constraints, which are never violated in this sense.
bool MODEL_GENERATOR::initialiseConstraints(const GINTERPRET &I) {
    bool holds = true;
    for (uint32_t c = 0; c < program_.allConstraintCount(); ++c) {
        uint16_t satisfied = 0, undefinedPos = 0, undefinedNeg = 0;
        for (uint32_t b : program_.posLiterals(c)) {
            // MUST_BE_TRUE is neither undefined nor false, so here it counts as a literal that
            // already holds.
            undefinedPos += I[b] == UNDEFINED;
            satisfied |= I[b] == FALSE;
        }
        for (uint32_t b : program_.negLiterals(c)) {
            undefinedNeg += I[b] == UNDEFINED;
            satisfied |= isTrueOrMustBeTrue(I[b]);
        }
        counters_[slot(c, ConstraintCounter::satisfied)] = satisfied;
        counters_[slot(c, ConstraintCounter::undefinedPos)] = undefinedPos;
        counters_[slot(c, ConstraintCounter::undefinedNeg)] = undefinedNeg;
        // A strong constraint is violated once no literal is false and none is undefined. With a
        // and not b in its body, a MUST_BE_TRUE and b FALSE violate it, while an undefined b
        // leaves a count of 1 and it still holds.
        holds &= program_.isWeak(c) || satisfied || undefinedPos + undefinedNeg > 0;
    }
    return holds;
}

// A weak constraint violated by I already adds its weight to I's cost.
void MODEL_GENERATOR::initialiseWeakConstraints(GINTERPRET &I) {
    for (uint32_t c : program_.weakConstraints())
        if (!get(c, ConstraintCounter::satisfied) && undefinedLiterals(c) == 0)
            I.addCost(program_.level(c), program_.weight(c));
}

// --- release ---

void MODEL_GENERATOR::done() {
    occurrences_.clear();
    counterTrail_.release();
    supportTrail_.release();
    // Swapping with an empty temporary gives the memory back, whereas clear would keep the
    // capacity.
    std::vector<uint16_t>().swap(counters_);
    std::vector<uint32_t>().swap(potentiallySupportingRules_);
    std::vector<uint32_t>().swap(gusPendingBody_);
    std::vector<uint8_t>().swap(gusCandidate_);
    std::vector<TruthValue>().swap(gusInterpretation_);
    gusSourceTrail_.release();
    std::vector<uint32_t>().swap(gusSource_);
    std::vector<uint32_t>().swap(assumedTrueList);
    // init does not reset this list or the propagation queue, so they have to be emptied here
    // before the generator is initialised again.
    levelAssumedTrue_.clear();
    assumedTrue.clear();
    propagationQueue_.clear();
    gusAtomQueue_.clear();
    gusQueue_.clear();
}

// --- read access ---

MODEL_GENERATOR::RULE_COUNTERS MODEL_GENERATOR::ruleCounters(unsigned r) const {
    // The braces fill RULE_COUNTERS by position, so this order must follow the declaration order
    // of its fields; swapping two of them would still compile.
    return {get(r, RuleCounter::satisfied),        get(r, RuleCounter::undefinedHead),
            get(r, RuleCounter::undefinedPosBody), get(r, RuleCounter::undefinedNegBody),
            get(r, RuleCounter::mbtHead),          get(r, RuleCounter::mbtPosBody),
            get(r, RuleCounter::supportedHeadPos)};
}

MODEL_GENERATOR::CONSTRAINT_COUNTERS MODEL_GENERATOR::constraintCounters(unsigned c) const {
    return {get(c, ConstraintCounter::satisfied), get(c, ConstraintCounter::undefinedPos),
            get(c, ConstraintCounter::undefinedNeg)};
}
