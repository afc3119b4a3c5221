// The backtracking search: choose a possibly-true literal, assume it, propagate, go
// deeper; afterwards assume its complement at the same level. Total candidates are
// checked for stability and reported through the callbacks.
#include <iomanip>
#include <numeric>

#include "generate/generate.hpp"
#include "generate/learn.hpp"

void MODEL_GENERATOR::run() {
    lastPartialCheckLevel_ = lastCandidateLevel_ = 0;
    backtrackSignal = SEARCH_ON;
    totalTimer.start();
    firstAnswerTimer.start();
    GINTERPRET I(levels);
    I.cost = initialCost;
    initialisationTimer.start();
    init(I);
    initialisationTimer.stop();
    wellFoundedTimer.start();
    wellFoundedInconsistent = !ComputeWellFounded(I);
    wellFoundedTimer.stop();
    initialCost = I.cost;
    learning = !wellFoundedInconsistent && settings.learn;
    if (learning) {
        LEARNING_SEARCH search(*this, I);
        search.run();
    } else if (!wellFoundedInconsistent) {
        currentLevel = 1;
        I.trailEnabled = true;
        findModelsContaining(I);
        I.trailEnabled = false;
    }
    done();
    totalTimer.stop();
    firstAnswerTimer.stop();
}

// --- the recursion ---

void MODEL_GENERATOR::findModelsContaining(GINTERPRET &I) {
    if (currentLevel > maxLevel) {
        maxLevel = currentLevel;
        if (settings.statsLevel > 1) levelVisits.push_back(1);
    } else if (settings.statsLevel > 1) {
        ++levelVisits[currentLevel - 1];
    }
    if (!partialCheckForwards(I)) return;
    if (settings.useHeuristics)
        chooseByHeuristics(I);
    else
        chooseInRuleOrder(I);
}

// The first PT in rule order, and after each choice the next one from where it was.
void MODEL_GENERATOR::chooseInRuleOrder(GINTERPRET &I) {
    PT pt;
    ptTimer.start();
    bool found = findPTFrom(0, pt, I);
    ptTimer.stop();
    bool consistentAtThisLevel = false;
    while (found) {
        if (!branch(consistentAtThisLevel, true, pt.atom(program_), pt.negative, I)) return;
        ptTimer.start();
        uint32_t current = pt.rule;
        found = nextPTInRule(pt, I) || findPTFrom(current + 1, pt, I) || findPTFrom(0, pt, I, current + 1);
        ptTimer.stop();
    }
    foundModelCandidate(I);
}

// The best PT by look-ahead; its complement first when that looked better.
void MODEL_GENERATOR::chooseByHeuristics(GINTERPRET &I) {
    HeuristicPT pts(*this, I);
    ptTimer.start();
    bool consistent = pts.init();
    ptTimer.stop();
    bool consistentAtThisLevel = false;
    while (consistent && !pts.noPTLeft()) {
        const HeuristicItem &item = pts.first();
        bool positiveChoice = !settings.canChooseComplementaryPT || !item.complement ||
                              greaterEqual_.compare(item.counters, *item.complement) >= 0;
        if (!branch(consistentAtThisLevel, positiveChoice, item.atom, item.negative, I)) return;
        ptTimer.start();
        consistent = pts.next();
        ptTimer.stop();
    }
    if (consistent)
        foundModelCandidate(I);
    else
        ++pruningLookaheads;
}

bool MODEL_GENERATOR::branch(bool &consistentAtThisLevel, bool positiveChoice, uint32_t atom, bool negative,
                             GINTERPRET &I) {
    if (!nonStrictPruning) rememberCost(I);
    assumePTLiteral(consistentAtThisLevel, positiveChoice, atom, negative, I);
    if (backtrackSignal == STOP_SEARCH) return false;
    if (backtrackSignal == UNSTABLE_BELOW && stillUnstable(I)) return false;
    if (!nonStrictPruning) {
        if (I.cost == bestCost) return false;  // nothing strictly better lies below
        if (costBeforeChoice_[currentLevel] > bestCost) cutWithImprovedBestCost(I);
    }
    return assumeComplementaryPTLiteral(positiveChoice, atom, negative, I);
}

// One cost per level, kept so that deeper levels reuse their vectors.
void MODEL_GENERATOR::rememberCost(const GINTERPRET &I) {
    if (costBeforeChoice_.size() <= size_t(currentLevel)) costBeforeChoice_.resize(currentLevel + 1);
    costBeforeChoice_[currentLevel] = I.cost;
}

// Every few levels on the way down to where the last candidate was found, a partial
// interpretation is checked, so that an unstable branch is left early.
bool MODEL_GENERATOR::partialCheckForwards(GINTERPRET &I) {
    unsigned m = lastPartialCheckLevel_ + (lastCandidateLevel_ - lastPartialCheckLevel_) / 3;
    if (!(flags & FLAG_CHECK_STABILITY) || !settings.partialChecksForwards || assumedTrueList.empty() ||
        !depgraph_ || depgraph_->isHCF() || lastPartialCheckLevel_ == 0 || lastPartialCheckLevel_ >= m ||
        unsigned(currentLevel) != m)
        return true;
    ++forwardChecks;
    partialCheckTimer.start();
    bool stable = checkModel(I, &unfoundedSet_, &unfoundedSetValid_);
    partialCheckTimer.stop();
    if (stable) return true;
    ++forwardChecksFailed;
    backtrackSignal = UNSTABLE_BELOW;
    unfoundedSetValid_ = true;
    unfoundedSetRules_.clear();
    return false;
}

// A check below failed. The stored unfounded set settles most levels on the way back up;
// the first level at which I is stable again ends the unwinding.
bool MODEL_GENERATOR::stillUnstable(GINTERPRET &I) {
    if (stabilityCheckOn()) {
        ++backtrackChecks;
        if (unfoundedSetValid_ && quickCheck(I)) {
            ++quickBacktrackChecks;
            return true;
        }
        partialCheckTimer.start();
        bool stable = checkModel(I, &unfoundedSet_, &unfoundedSetValid_);
        partialCheckTimer.stop();
        unfoundedSetRules_.clear();
        if (!stable) return true;
        lastPartialCheckLevel_ = currentLevel;
    }
    backtrackSignal = SEARCH_ON;
    return false;
}

// The stored set still shows I unstable when it keeps a true atom and no rule supports it.
// The first test looks at every rule and keeps the ones that concern the set; later tests,
// on less decided interpretations, look only at those.
bool MODEL_GENERATOR::quickCheck(const GINTERPRET &I) {
    quickCheckTimer.start();
    bool unstable =
        std::ranges::any_of(unfoundedAtoms_, [&](uint32_t a) { return isTrueOrMustBeTrue(I[a]); }) &&
        (unfoundedSetRules_.empty()
             ? checker_->IsUnfoundedSet(unfoundedSet_, I, unfoundedSetRules_)
             : checker_->IsUnfoundedSet(unfoundedSet_, I, std::span<const uint32_t>(unfoundedSetRules_)));
    quickCheckTimer.stop();
    return unstable;
}

void MODEL_GENERATOR::assumePTLiteral(bool &consistentAtThisLevel, bool positiveChoice, uint32_t atom,
                                      bool negative, GINTERPRET &I) {
    openLevel(I);
    TruthValue value = negative == positiveChoice ? FALSE : negative ? MUST_BE_TRUE : TRUE_FROM_UNDEFINED;
    assign(atom, value, I);
    if (value == TRUE_FROM_UNDEFINED) {
        assumedTrue.add(GATOM::fromIndex(atom));
        assumedTrueList.push_back(atom);
    }
    if (Propagate(I)) {
        if (!consistentAtThisLevel) {
            consistentAtThisLevel = true;
            ++internalChoicePoints;
        }
        findModelsContaining(I);
        if (backtrackSignal == STOP_SEARCH) return;  // the trails are unwound by run
    } else {
        ++inconsistentChoices;
    }
    closeLevel(I);
}

// The complement stays in force at this level for the rest of its choice loop.
bool MODEL_GENERATOR::assumeComplementaryPTLiteral(bool positiveChoice, uint32_t atom, bool negative,
                                                   GINTERPRET &I) {
    TruthValue complement = negative == positiveChoice ? MUST_BE_TRUE : FALSE;
    TruthValue now = I[atom];
    bool agrees = complement == FALSE ? now == FALSE : isTrueOrMustBeTrue(now);
    if (!agrees) {
        // Decided the other way since the choice (by a cut on costs, or MUST_BE_TRUE already).
        if (now != UNDEFINED) return abandonPropagation();
        assign(atom, complement, I);
    }
    return Propagate(I);
}

// A better answer set was found below: weak constraints that would now lift the cost to
// the best one force their last open literal.
void MODEL_GENERATOR::cutWithImprovedBestCost(GINTERPRET &I) {
    for (uint32_t c : program_.weakConstraints())
        if (!get(c, ConstraintCounter::satisfied) && possibleInferenceFromWeakConstraint(c, I.cost))
            Propagate_DeriveFromConstraint(c, I);
}

// --- candidates ---

void MODEL_GENERATOR::foundModelCandidate(GINTERPRET &I) {
    ++candidates;
    lastCandidateLevel_ = currentLevel;
    if (acceptCandidate(I)) foundStableModel(I);
    unfoundedSetValid_ = false;
}

bool MODEL_GENERATOR::acceptCandidate(GINTERPRET &I) {
    if (!totalise(I) || I.mustBeTrueCount() != 0) return false;
    if (stabilityCheckOn()) {
        ++modelChecks;
        totalCheckTimer.start();
        bool stable = checkModel(I, &unfoundedSet_, &unfoundedSetValid_);
        totalCheckTimer.stop();
        if (!stable) {
            backtrackSignal = UNSTABLE_BELOW;
            unfoundedSetRules_.clear();
            return false;
        }
    }
    if (candidateCallback && !callBack(candidateCallback, I)) {
        backtrackSignal = UNSTABLE_BELOW;
        return false;
    }
    return true;
}

// Every atom still UNDEFINED becomes false, one at a time, each propagated at once. A
// MUST_BE_TRUE atom may owe its support to a rule that waits only for negative body
// literals: without negative PTs no choice decides those, and their falsity here is what
// makes the atom true. So MUST_BE_TRUE atoms are judged only afterwards.
bool MODEL_GENERATOR::totalise(GINTERPRET &I) {
    for (uint32_t a = 0; a < GINTERPRET::SIZE; ++a) {
        if (I[a] != UNDEFINED) continue;
        assign(a, FALSE, I);
        if (!Propagate(I)) return false;
    }
    return true;
}

StabilityCheck &MODEL_GENERATOR::checker() {
    if (!checker_)
        checker_ =
            std::make_unique<StabilityCheck>(program_, rules, occurrences_, *depgraph_, settings.check);
    return *checker_;
}

bool MODEL_GENERATOR::checkModel(GINTERPRET &I, GATOMSET *unfoundedSet, bool *unfoundedSetValid) {
    bool stable =
        checker().IsStable(I, flags & FLAG_HEAD_CYCLE_FREE, assumedTrue, unfoundedSet, unfoundedSetValid);
    if (*unfoundedSetValid) {
        unfoundedAtoms_.clear();
        for (uint32_t a = 0; a < GINTERPRET::SIZE; ++a)
            if (unfoundedSet->contains(GATOM::fromIndex(a))) unfoundedAtoms_.push_back(a);
    }
    return stable;
}

void MODEL_GENERATOR::foundStableModel(GINTERPRET &I) {
    if (!nonStrictPruning) bestCost = I.cost;
    if (bestModel)
        *bestModel = I;
    else
        bestModel = std::make_unique<GINTERPRET>(I);
    if (nonStrictPruning) {
        ++computedModels;
    } else if (I.cost == initialCost) {
        nonStrictPruning = true;  // nothing can cost less: every answer set of this cost counts
        ++computedModels;
    }
    if (!modelCallback) return;
    if (!hasGroundWeakConstraints)
        callBack(modelCallback, I);
    else if (nonStrictPruning || traceWeakConstraints || useCostBound)
        callBack(modelCallback, *bestModel);
}

bool MODEL_GENERATOR::callBack(CALLBACK callback, const GINTERPRET &model) {
    callbackTimer.start();
    bool goOn = callback(this, facts, &model);
    callbackTimer.stop();
    if (!goOn && callback == modelCallback) backtrackSignal = STOP_SEARCH;
    return goOn;
}

// --- choosing without heuristics ---

// With negative PTs a MUST_BE_TRUE positive body atom still waits: the negative PTs of
// the rules that can support it decide it. Without them it counts as true, or an atom
// that such a rule alone derives, in an answer set that makes the MUST_BE_TRUE atom true,
// would never be chosen.
bool MODEL_GENERATOR::offersPTs(uint32_t r) const {
    int waiting =
        get(r, RuleCounter::undefinedPosBody) - (settings.useOldPTs ? 0 : get(r, RuleCounter::mbtPosBody));
    return !get(r, RuleCounter::satisfied) && waiting == 0;
}

// Rule r offers the first open negative body literal as its PT, or else the first open
// head atom.
bool MODEL_GENERATOR::findPT(uint32_t r, PT &pt, const GINTERPRET &I) const {
    if (!offersPTs(r)) return false;
    pt.rule = r;
    pt.negative = settings.useOldPTs && get(r, RuleCounter::undefinedNegBody) > 0;
    pt.position = ~0u;
    return nextPTInRule(pt, I);
}

bool MODEL_GENERATOR::nextPTInRule(PT &pt, const GINTERPRET &I) const {
    auto atoms = pt.negative ? program_.negBody(pt.rule) : program_.head(pt.rule);
    for (uint32_t p = pt.position + 1; p < atoms.size(); ++p) {
        if (I[atoms[p]] == UNDEFINED) {
            pt.position = p;
            return true;
        }
    }
    return false;
}

bool MODEL_GENERATOR::findPTFrom(uint32_t first, PT &pt, const GINTERPRET &I, uint32_t end) const {
    end = std::min(end, program_.ruleCount());
    for (uint32_t r = first; r < end; ++r)
        if (findPT(r, pt, I)) return true;
    return false;
}

// --- statistics ---

void MODEL_GENERATOR::printStatistics(std::ostream &out) const {
    out << "Maximum recursion level   : ";
    if (wellFoundedInconsistent)
        out << "n/a (inconsistency in well-founded computation)";
    else if (maxLevel == 0)
        out << "n/a (initial partial model check failed)";
    else
        out << maxLevel - 1;
    out << '\n';
    if (maxLevel > 0 && settings.statsLevel > 1) {
        for (int i = 1; i < maxLevel; ++i)
            out << "         Reached level " << std::setw(3) << i << ": " << levelVisits[i] << " times\n";
        out << "=> Consistent choices     : "
            << std::accumulate(levelVisits.begin() + 1, levelVisits.begin() + maxLevel, 0u) << '\n'
            << "Inconsistent choices      : " << inconsistentChoices << '\n';
    }
    if (maxLevel > 0 && settings.useHeuristics) out << "Choice Points             : " << choicePoints << '\n';
    if (settings.statsLevel > 1)
        out << "Lookaheads performed      : " << lookaheads << '\n'
            << " Inconsistent lookaheads  : " << inconsistentLookaheads << '\n'
            << " Pruning lookaheads       : " << pruningLookaheads << '\n'
            << "Choice Points (internal)  : " << internalChoicePoints << '\n'
            << "Partial checks forwards   : " << forwardChecks << '\n'
            << "         forwards (failed): " << forwardChecksFailed << '\n'
            << "Partial checks backtracking: " << backtrackChecks << '\n'
            << "      backtracking (quick): " << quickBacktrackChecks << '\n'
            << "Answer set candidates     : " << candidates << '\n'
            << "Total model checks        : " << modelChecks << '\n'
            << "Answer sets computed      : " << computedModels << '\n'
            << '\n';
    if (learning) printLearnStatistics(out);
    out << "Answer sets printed       : " << printedModels << '\n';
}

void MODEL_GENERATOR::printTimers(std::ostream &out) const {
    out << "Model Generator time      : " << totalTimer - totalCheckTimer - partialCheckTimer - callbackTimer
        << '\n'
        << "Model Checker time        : " << totalCheckTimer + partialCheckTimer << '\n';
    if (settings.statsLevel > 1)
        out << " DS Initialisation        : " << initialisationTimer << '\n'
            << " Depgraph                 : " << depgraphTimer << '\n'
            << " Well-founded computation : " << wellFoundedTimer << '\n'
            << " PT computation           : " << ptTimer << '\n'
            << " Frontend callbacks       : " << callbackTimer << '\n'
            << " Total Model Check time   : " << totalCheckTimer << '\n'
            << " Partial Model Check time : " << partialCheckTimer << '\n'
            << "  Quick Partial Check time: " << quickCheckTimer << '\n';
}
