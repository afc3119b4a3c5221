// Core-guided optimisation in the conflict-driven search. Improving an answer set step by
// step (branch and bound) must in the end show that no cheaper one exists, which for
// "at most k violated" is a hard search; going up from below instead, every core raises
// the known least cost, and the first answer set that meets the relaxed assumptions has
// that cost.
#include <algorithm>

#include "generate/learn.hpp"

// Each tracked weak constraint stands for a variable true when all its literals are (its
// violation). Levels are optimised from the highest down. Only on programs without
// positive cycles: on tours with many different weights the bound does better.
bool LEARNING_SEARCH::assumeSatisfied() {
    cores_ = cores_ && !g_.nonStrictPruning && !g_.traceWeakConstraints && !weak_.empty();
    if (!cores_) return true;
    for (const WEAK &w : weak_) {
        conjunction_.assign(weakLits_.begin() + w.begin, weakLits_.begin() + w.begin + w.size);
        LIT violation;
        if (!defineConjunction(violation)) return false;
        violation_.push_back(violation);
    }
    assumedAs_.assign(2 * size_t(solver_.varCount()), NONE);
    for (const WEAK &w : weak_) coreLevel_ = std::max(coreLevel_, w.level + 1);
    return nextCoreLevel();
}

// The negation of each violation of the next lower level is assumed, weak constraints of
// one body sharing it; false when no level is left. The assumptions of the level optimised
// before hold from now on: every answer set of its least cost meets them.
bool LEARNING_SEARCH::nextCoreLevel() {
    unsigned next = 0;
    for (const WEAK &w : weak_)
        if (w.level < coreLevel_) next = std::max(next, w.level);
    if (next == 0) return false;
    solver_.backtrack(0);
    for (const ASSUMPTION &a : assumptions_) {
        solver_.addProgramClause({&a.lit, 1});
        assumedAs_[a.lit] = NONE;
    }
    assumptions_.clear();
    coreLevel_ = next;
    for (uint32_t w = 0; w < weak_.size(); ++w) {
        LIT satisfied = negation(violation_[w]);
        if (weak_[w].level != next || litVar(satisfied) == litVar(true_)) continue;
        if (assumedAs_[satisfied] != NONE) {
            assumptions_[assumedAs_[satisfied]].weight += weak_[w].weight;
            continue;
        }
        assumedAs_[satisfied] = static_cast<uint32_t>(assumptions_.size());
        assumptions_.push_back({satisfied, weak_[w].weight, NONE, 0});
    }
    assumptionsHoldAt_ = -1;
    return true;
}

// The assumptions are decided first, one level each and in order, so that levels 1..d hold
// the first ones; the search below them is the usual one.
bool LEARNING_SEARCH::assumeNext() {
    int level = solver_.decisionLevel();
    if (!cores_ || (assumptionsHoldAt_ >= 0 && level >= assumptionsHoldAt_)) return false;
    assumptionsHoldAt_ = -1;
    decidedAt_.resize(level);
    for (uint32_t i = level == 0 ? 0 : decidedAt_.back() + 1; i < assumptions_.size(); ++i) {
        int value = solver_.value(assumptions_[i].lit);
        if (value == 1) continue;
        if (value == -1) {
            relaxCore(i);
        } else {
            decidedAt_.push_back(i);
            solver_.assume(assumptions_[i].lit);
        }
        return true;
    }
    assumptionsHoldAt_ = level;
    return false;
}

// The falsified assumption with those it follows from cannot all hold: the least cost rises
// by the lightest weight among them, which each of them gives up. Those whose violation
// the weight paid for are counted instead, at most one of them assumed violated; an
// assumption that bounded a count gives way to the next bound of that count.
void LEARNING_SEARCH::relaxCore(uint32_t falsified) {
    solver_.decisionsBehind(negation(assumptions_[falsified].lit), core_);
    for (uint32_t &l : core_) l = assumedAs_[l];
    core_.push_back(falsified);
    if (core_.size() > MAX_CORE || std::ranges::find(core_, NONE) != core_.end()) {
        // A count this large would cost more than it saves: the bound takes over.
        cores_ = false;
        solver_.backtrack(0);
        return;
    }
    uint64_t weight = assumptions_[falsified].weight;
    for (uint32_t i : core_) weight = std::min(weight, assumptions_[i].weight);
    std::vector<LIT> violations;
    std::vector<ASSUMPTION> next;
    for (uint32_t i : core_) {
        ASSUMPTION &a = assumptions_[i];
        violations.push_back(negation(a.lit));
        a.weight -= weight;
        if (a.counter != NONE && a.bound < counterOutputs_[a.counter].size())
            next.push_back({negation(counterOutputs_[a.counter][a.bound]), weight, a.counter, a.bound + 1});
    }
    solver_.backtrack(0);
    if (violations.size() > 1) addCounter(violations, weight);
    for (const ASSUMPTION &a : assumptions_) assumedAs_[a.lit] = NONE;
    std::erase_if(assumptions_, [](const ASSUMPTION &a) { return a.weight == 0; });
    assumptions_.insert(assumptions_.end(), next.begin(), next.end());
    for (uint32_t i = 0; i < assumptions_.size(); ++i) assumedAs_[assumptions_[i].lit] = i;
    assumptionsHoldAt_ = -1;
}

// Outputs whose k-th is true when k inputs are, merged pairwise as a tree; the other way
// round is never needed since only upper bounds are assumed. Its second output is assumed
// false: at most one input true.
void LEARNING_SEARCH::addCounter(std::span<const LIT> inputs, uint64_t weight) {
    auto count = [&](auto &self, std::span<const LIT> in) -> std::vector<LIT> {
        if (in.size() == 1) return {in[0]};
        std::vector<LIT> left = self(self, in.first(in.size() / 2)),
                         right = self(self, in.subspan(in.size() / 2));
        std::vector<LIT> out;
        for (size_t k = 0; k < in.size(); ++k) out.push_back(literal(newCounterVar(), false));
        for (size_t i = 0; i <= left.size(); ++i)
            for (size_t j = 0; j <= right.size(); ++j) {
                if (i + j == 0) continue;
                clause_.clear();
                if (i > 0) clause_.push_back(negation(left[i - 1]));
                if (j > 0) clause_.push_back(negation(right[j - 1]));
                clause_.push_back(out[i + j - 1]);
                solver_.addProgramClause(clause_);
            }
        return out;
    };
    uint32_t counter = static_cast<uint32_t>(counterOutputs_.size());
    counterOutputs_.push_back(count(count, inputs));
    assumptions_.push_back({negation(counterOutputs_[counter][1]), weight, counter, 2});
}

// A variable of a count: the per-literal and per-variable tables grow with it.
uint32_t LEARNING_SEARCH::newCounterVar() {
    uint32_t var = solver_.newVar();
    clauseStamp_.insert(clauseStamp_.end(), 2, 0);
    reasonKind_.push_back(BY_AGGREGATE);
    reasonData_.push_back(0);
    reasonExtra_.push_back(0);
    weakOccurrenceStart_.insert(weakOccurrenceStart_.end(), 2, weakOccurrenceStart_.back());
    assumedAs_.insert(assumedAs_.end(), 2, NONE);
    return var;
}
