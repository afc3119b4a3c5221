// The conflict-driven core of the learning search: clause arena, watched literals,
// conflict analysis, backjumping, decisions, restarts and the reduction of learnt nogoods.
#include "generate/nogoods.hpp"

#include <algorithm>
#include <cassert>
#include <cstring>

namespace {

constexpr double VAR_DECAY = 0.95, CLAUSE_DECAY = 0.999, RESCALE = 1e100;

}  // namespace

// --- variables and clauses ---

uint32_t NOGOOD_SOLVER::newVar(bool preferTrue) {
    uint32_t var = varCount();
    level_.push_back(0);
    reason_.push_back(NO_REASON);
    position_.push_back(0);
    litValue_.insert(litValue_.end(), 2, 0);
    watches_.resize(litValue_.size());
    implications_.resize(litValue_.size());
    phase_.push_back(preferTrue);
    initialPhase_.push_back(preferTrue);
    seen_.push_back(0);
    theoryReads_.push_back(1);
    activity_.push_back(0);
    heapIndex_.push_back(NO_REASON);
    levelStamp_.push_back(0);
    levelStamp_.push_back(0);
    heapInsert(var);
    return var;
}

bool NOGOOD_SOLVER::addProgramClause(std::span<const LIT> lits) {
    assert(decisionLevel() == 0);
    learnt_.clear();
    ++stamp_;
    for (LIT l : lits) {
        if (value(l) == 1) return true;
        if (value(l) == -1 || levelStamp_[l] == stamp_) continue;
        if (levelStamp_[negation(l)] == stamp_) return true;  // a tautology
        levelStamp_[l] = stamp_;
        learnt_.push_back(l);
    }
    if (learnt_.empty()) return false;
    if (learnt_.size() == 1) {
        keptUnits_.push_back(learnt_[0]);
        enqueue(learnt_[0], NO_REASON);
    } else {
        attach(addClause(learnt_, 0, 0));
    }
    return true;
}

uint32_t NOGOOD_SOLVER::addClause(std::span<const LIT> lits, uint32_t flags, uint32_t lbd) {
    uint32_t c = static_cast<uint32_t>(arena_.size());
    float zero = 0;
    uint32_t activityBits;
    std::memcpy(&activityBits, &zero, sizeof zero);
    arena_.push_back(static_cast<uint32_t>(lits.size()));
    arena_.push_back(flags | std::min(lbd, 0xffffffu) << 8);
    arena_.push_back(activityBits);
    arena_.push_back(2);
    arena_.insert(arena_.end(), lits.begin(), lits.end());
    return c;
}

void NOGOOD_SOLVER::attach(uint32_t c) {
    LIT *l = lits(c);
    if (size(c) == 2) {
        implications_[l[0]].push_back({l[1], c});
        implications_[l[1]].push_back({l[0], c});
        return;
    }
    watches_[l[0]].push_back({c, l[1]});
    watches_[l[1]].push_back({c, l[0]});
}

void NOGOOD_SOLVER::enqueue(LIT l, uint32_t reason) {
    uint32_t var = litVar(l);
    litValue_[l] = 1;
    litValue_[negation(l)] = -1;
    level_[var] = decisionLevel();
    reason_[var] = reason;
    position_[var] = static_cast<uint32_t>(trail_.size());
    trail_.push_back(l);
    if (decisionLevel() == 0 && (reason == THEORY_TAINTED || (isClause(reason) && (flags(reason) & TAINTED))))
        level0Tainted_ = true;
}

std::span<const LIT> NOGOOD_SOLVER::reasonOf(uint32_t var, bool &tainted) {
    uint32_t c = reason_[var];
    if (isClause(c)) {
        tainted |= (flags(c) & TAINTED) != 0;
        LIT *l = lits(c);
        // A binary clause implies either literal, in the order it was made.
        if (litVar(l[0]) != var) std::swap(l[0], l[1]);
        return {l + 1, l + size(c)};
    }
    tainted |= c == THEORY_TAINTED;
    theory_->explain(makeLit(var, value(makeLit(var, false)) != 1), explained_);
    return explained_;
}

bool NOGOOD_SOLVER::locked(uint32_t c) {
    for (uint32_t k = 0; k < (size(c) == 2 ? 2 : 1); ++k)
        if (LIT l = lits(c)[k]; value(l) == 1 && reason_[litVar(l)] == c) return true;
    return false;
}

// --- propagation ---

// Each literal of the queue wakes the theory, then the binary clauses, then the others.
bool NOGOOD_SOLVER::propagate() {
    while (queueHead_ < trail_.size()) {
        LIT p = trail_[queueHead_++];
        if (theory_) {
            theoryHead_ = queueHead_;
            if (theoryReads_[litVar(p)] && !theory_->onTrue(p)) return false;
        }
        if (!propagateBinary(negation(p)) || !propagateLong(negation(p))) return false;
    }
    return true;
}

bool NOGOOD_SOLVER::propagateBinary(LIT falseLit) {
    for (const IMPLICATION &i : implications_[falseLit]) {
        int v = value(i.other);
        if (v == 1) continue;
        if (v == -1) {
            conflict_.assign({i.other, falseLit});
            conflictTainted_ = flags(i.clause) & TAINTED;
            return false;
        }
        enqueue(i.other, i.clause);
    }
    return true;
}

// Each clause watching falseLit finds another literal not false to watch, or implies its
// other watched literal, or is the conflict. The blocker, a literal of the clause that was
// true when the watch was set, spares a visit to the clause while it stays true.
bool NOGOOD_SOLVER::propagateLong(LIT falseLit) {
    std::vector<WATCHER> &ws = watches_[falseLit];
    size_t i = 0, j = 0, n = ws.size();
    while (i < n) {
        WATCHER w = ws[i++];
        if (value(w.blocker) == 1) {
            ws[j++] = w;
            continue;
        }
        uint32_t c = w.clause;
        LIT *l = lits(c);
        if (l[0] == falseLit) std::swap(l[0], l[1]);
        LIT first = l[0];
        if (first != w.blocker && value(first) == 1) {
            ws[j++] = {c, first};
            continue;
        }
        if (uint32_t k = findWatch(c); k != 0) {
            l[1] = l[k];
            l[k] = falseLit;
            watches_[l[1]].push_back({c, first});
            continue;
        }
        ws[j++] = {c, first};
        if (value(first) == -1) {
            while (i < n) ws[j++] = ws[i++];
            ws.resize(j);
            conflict_.assign(l, l + size(c));
            conflictTainted_ = flags(c) & TAINTED;
            return false;
        }
        enqueue(first, c);
    }
    ws.resize(j);
    return true;
}

// The place of a literal of clause c beyond the two watched ones that is not false, or 0.
// The search goes round from where the last one ended: the literals just before it were
// false then and mostly still are.
uint32_t NOGOOD_SOLVER::findWatch(uint32_t c) {
    LIT *l = lits(c);
    uint32_t end = size(c), start = searchStart(c);
    for (uint32_t k = start; k < end; ++k)
        if (value(l[k]) != -1) return searchStart(c) = k;
    for (uint32_t k = 2; k < start; ++k)
        if (value(l[k]) != -1) return searchStart(c) = k;
    return 0;
}

void NOGOOD_SOLVER::setConflict(std::span<const LIT> lits, bool tainted) {
    conflict_.assign(lits.begin(), lits.end());
    conflictTainted_ = tainted;
}

// --- conflicts ---

bool NOGOOD_SOLVER::resolveConflict(bool keepConflict) {
    ++stats_.conflicts;
    int maxLevel = 0;
    for (LIT l : conflict_) maxLevel = std::max(maxLevel, level_[litVar(l)]);
    if (maxLevel == 0) return false;
    // Among flipped decisions the search goes back chronologically: what it learnt would
    // jump over them.
    if (maxLevel <= flipLevel()) return flipBelow(maxLevel);
    uint32_t kept = NO_REASON;
    if (keepConflict && conflict_.size() > 1) {
        // The two literals of the highest levels are watched.
        for (int k = 0; k < 2; ++k)
            std::swap(conflict_[k],
                      *std::max_element(conflict_.begin() + k, conflict_.end(),
                                        [&](LIT a, LIT b) { return level_[litVar(a)] < level_[litVar(b)]; }));
        kept = addClause(conflict_, LEARNT | KEPT | (conflictTainted_ ? TAINTED : 0), computeLBD(conflict_));
    }
    noteTrail();
    backtrack(maxLevel);
    int backLevel = 0;
    bool tainted = false;
    analyze(learnt_, backLevel, tainted);
    backLevel = std::max(backLevel, flipLevel());
    uint64_t distance = uint64_t(decisionLevel() - backLevel);
    ++stats_.backjumps;
    stats_.backjumpDistance += distance;
    stats_.longestBackjump = std::max(stats_.longestBackjump, distance);
    backtrack(backLevel);
    learn(learnt_, tainted);
    if (kept != NO_REASON) {
        attach(kept);
        LIT *l = lits(kept);
        if (value(l[0]) == 0 && value(l[1]) == -1) enqueue(l[0], kept);
    }
    varIncrement_ /= VAR_DECAY;
    clauseIncrement_ /= CLAUSE_DECAY;
    return true;
}

// Resolves the conflict with the reasons of its literals of the current level, latest
// first, until one literal of that level is left: the first unique implication point.
void NOGOOD_SOLVER::analyze(std::vector<LIT> &learnt, int &backLevel, bool &tainted) {
    learnt.assign(1, 0);
    tainted = conflictTainted_ || level0Tainted_;
    int pathCount = 0;
    size_t index = trail_.size();
    const LIT *from = conflict_.data(), *to = from + conflict_.size();
    LIT p = 0;
    for (;;) {
        for (const LIT *q = from; q != to; ++q) {
            uint32_t var = litVar(*q);
            if (seen_[var] || level_[var] == 0) continue;
            seen_[var] = 1;
            bumpVar(var);
            if (level_[var] >= decisionLevel())
                ++pathCount;
            else
                learnt.push_back(*q);
        }
        while (!seen_[litVar(trail_[--index])]) {
        }
        p = trail_[index];
        seen_[litVar(p)] = 0;
        if (--pathCount == 0) break;
        uint32_t c = reason_[litVar(p)];
        assert(c != NO_REASON);
        if (isClause(c)) bumpClause(c);
        std::span<const LIT> reason = reasonOf(litVar(p), tainted);
        from = reason.data();
        to = from + reason.size();
    }
    learnt[0] = negation(p);
    minimise(learnt, tainted);
    backLevel = 0;
    if (learnt.size() > 1) {
        auto second = std::max_element(learnt.begin() + 1, learnt.end(),
                                       [&](LIT a, LIT b) { return level_[litVar(a)] < level_[litVar(b)]; });
        std::swap(learnt[1], *second);
        backLevel = level_[litVar(learnt[1])];
    }
}

// Drops the literals that the others imply through their reasons.
void NOGOOD_SOLVER::minimise(std::vector<LIT> &learnt, bool &tainted) {
    uint32_t levels = 0;
    for (size_t i = 1; i < learnt.size(); ++i) levels |= abstractLevel(litVar(learnt[i]));
    analyzeClear_.assign(learnt.begin(), learnt.end());
    size_t j = 1;
    for (size_t i = 1; i < learnt.size(); ++i)
        if (reason_[litVar(learnt[i])] == NO_REASON || !redundant(learnt[i], levels, tainted))
            learnt[j++] = learnt[i];
    learnt.resize(j);
    for (LIT l : analyzeClear_) seen_[litVar(l)] = 0;
}

bool NOGOOD_SOLVER::redundant(LIT l, uint32_t levels, bool &tainted) {
    analyzeStack_.assign(1, l);
    size_t top = analyzeClear_.size();
    while (!analyzeStack_.empty()) {
        uint32_t reasonVar = litVar(analyzeStack_.back());
        analyzeStack_.pop_back();
        for (LIT q : reasonOf(reasonVar, tainted)) {
            uint32_t var = litVar(q);
            if (seen_[var] || level_[var] == 0) continue;
            if (reason_[var] == NO_REASON || !(abstractLevel(var) & levels)) {
                for (size_t i = top; i < analyzeClear_.size(); ++i) seen_[litVar(analyzeClear_[i])] = 0;
                analyzeClear_.resize(top);
                return false;
            }
            seen_[var] = 1;
            analyzeStack_.push_back(q);
            analyzeClear_.push_back(q);
        }
    }
    return true;
}

void NOGOOD_SOLVER::learn(std::vector<LIT> &learnt, bool tainted) {
    ++stats_.learnt;
    // Above a flipped decision a unit is asserted by a clause, weakened by a literal of level
    // 1, so that it has a reason as every implied literal must.
    if (learnt.size() == 1 && decisionLevel() > 0) learnt.push_back(negation(decisionAt(1)));
    if (learnt.size() == 1) {
        if (tainted)
            level0Tainted_ = true;
        else
            keptUnits_.push_back(learnt[0]);
        noteLBD(1);
        enqueue(learnt[0], NO_REASON);
        return;
    }
    uint32_t lbd = computeLBD(learnt);
    noteLBD(lbd);
    uint32_t c = addClause(learnt, LEARNT | (tainted ? TAINTED : 0), lbd);
    attach(c);
    learnts_.push_back(c);
    enqueue(learnt[0], c);
}

void NOGOOD_SOLVER::addImplied(std::vector<LIT> &lits) {
    std::swap(lits[1], *std::max_element(lits.begin() + 1, lits.end(), [&](LIT a, LIT b) {
                  return level_[litVar(a)] < level_[litVar(b)];
              }));
    uint32_t c = addClause(lits, LEARNT, computeLBD(lits));
    attach(c);
    learnts_.push_back(c);
    enqueue(lits[0], c);
}

bool NOGOOD_SOLVER::assertBlocking(std::vector<LIT> &lits, bool tainted) {
    if (lits.empty() || level_[litVar(lits[0])] == 0) return false;
    int backLevel = lits.size() > 1 ? level_[litVar(lits[1])] : 0;
    backtrack(backLevel);
    if (lits.size() == 1) {
        learn(lits, tainted);
        return true;
    }
    uint32_t c = addClause(lits, LEARNT | KEPT | (tainted ? TAINTED : 0), computeLBD(lits));
    attach(c);
    enqueue(lits[0], c);
    return true;
}

uint32_t NOGOOD_SOLVER::computeLBD(std::span<const LIT> lits) {
    ++stamp_;
    uint32_t count = 0;
    for (LIT l : lits) {
        uint32_t &mark = levelStamp_[level_[litVar(l)]];
        if (mark != stamp_) {
            mark = stamp_;
            ++count;
        }
    }
    return count;
}

// --- decisions and undoing ---

bool NOGOOD_SOLVER::decide() {
    while (!heap_.empty()) {
        uint32_t var = heapPop();
        if (litValue_[makeLit(var, false)] != 0) continue;
        assume(makeLit(var, !phase_[var]));
        return true;
    }
    return false;
}

void NOGOOD_SOLVER::assume(LIT l) {
    ++stats_.decisions;
    trailLimits_.push_back(static_cast<uint32_t>(trail_.size()));
    enqueue(l, NO_REASON);
}

// The trail backwards from l, through the reasons of what is marked, down to level 1.
void NOGOOD_SOLVER::decisionsBehind(LIT l, std::vector<LIT> &out) {
    out.clear();
    if (level_[litVar(l)] == 0) return;
    seen_[litVar(l)] = 1;
    for (size_t i = position_[litVar(l)] + 1; i-- > trailLimits_[0];) {
        uint32_t var = litVar(trail_[i]);
        if (!seen_[var]) continue;
        seen_[var] = 0;
        if (reason_[var] == NO_REASON) {
            out.push_back(trail_[i]);
            continue;
        }
        bool tainted = false;
        for (LIT q : reasonOf(var, tainted))
            if (level_[litVar(q)] > 0) seen_[litVar(q)] = 1;
    }
}

bool NOGOOD_SOLVER::flipBelow(int level) {
    while (!flips_.empty() && flips_.back() > level) flips_.pop_back();
    for (; level > 0 && flipLevel() == level; --level) flips_.pop_back();
    if (level == 0) return false;
    LIT decision = decisionAt(level);
    backtrack(level - 1);
    trailLimits_.push_back(static_cast<uint32_t>(trail_.size()));
    flips_.push_back(level);
    enqueue(negation(decision), NO_REASON);
    return true;
}

void NOGOOD_SOLVER::backtrack(int level) {
    if (decisionLevel() <= level) return;
    undoTo(trailLimits_[level]);
    trailLimits_.resize(level);
}

void NOGOOD_SOLVER::undoTo(size_t limit) {
    for (size_t i = trail_.size(); i-- > limit;) {
        LIT l = trail_[i];
        uint32_t var = litVar(l);
        if (theory_ && i < theoryHead_ && theoryReads_[var]) theory_->onUndo(l);
        litValue_[l] = litValue_[negation(l)] = 0;
        reason_[var] = NO_REASON;
        phase_[var] = !litNegative(l);
        if (!heapContains(var)) heapInsert(var);
    }
    trail_.resize(limit);
    queueHead_ = std::min(queueHead_, limit);
    theoryHead_ = std::min(theoryHead_, limit);
}

void NOGOOD_SOLVER::maybeRestartOrReduce() {
    if (stats_.conflicts >= conflictsToReduce_) {
        reduce();
        reduceInterval_ += 300;
        conflictsToReduce_ = stats_.conflicts + reduceInterval_;
    }
    if (!restartDue()) return;
    ++stats_.restarts;
    backtrack(flipLevel());
    // Saved phases lead back into the part of the space just left, as frequent restarts need;
    // every few restarts the search starts again from the initial phases (atoms false:
    // minimal models), or a bound such as "at most k true" fills up with the same atoms
    // every time.
    if (stats_.restarts % INITIAL_PHASES_EVERY != 0) return;
    phase_ = restartPhase_.empty() ? initialPhase_ : restartPhase_;
}

void NOGOOD_SOLVER::noteTrail() {
    if (stats_.conflicts > HOLD_OFF_FROM && recentTrail_.full() &&
        double(trail_.size()) > HOLD_OFF_MARGIN * recentTrail_.average())
        recentLBD_.clear();
    recentTrail_.push(trail_.size());
}

void NOGOOD_SOLVER::noteLBD(uint32_t lbd) {
    lbdSum_ += lbd;
    ++lbdCount_;
    recentLBD_.push(lbd);
}

bool NOGOOD_SOLVER::restartDue() {
    if (!recentLBD_.full() || recentLBD_.average() * RESTART_MARGIN <= double(lbdSum_) / double(lbdCount_))
        return false;
    recentLBD_.clear();
    return true;
}

// --- activities ---

void NOGOOD_SOLVER::bumpVar(uint32_t var) {
    if ((activity_[var] += varIncrement_) > RESCALE) {
        for (double &a : activity_) a /= RESCALE;
        varIncrement_ /= RESCALE;
    }
    if (heapContains(var)) heapUp(heapIndex_[var]);
}

// A learnt clause that takes part in a conflict gets its LBD again, which the levels of
// the present assignment may have lowered: the reduction then keeps what proves useful now.
void NOGOOD_SOLVER::bumpClause(uint32_t c) {
    if (!(flags(c) & LEARNT)) return;
    if (lbd(c) > 2 && !(flags(c) & KEPT))
        if (uint32_t now = computeLBD({lits(c), size(c)}); now < lbd(c)) setLBD(c, now);
    if ((activity(c) += float(clauseIncrement_)) > 1e20f) {
        for (uint32_t d : learnts_) activity(d) *= 1e-20f;
        clauseIncrement_ *= 1e-20;
    }
}

// --- reduction ---

// Keeps the learnt nogoods of LBD at most 2 and the better half of the rest, by LBD and
// then activity; a nogood that is the reason of a current value stays.
void NOGOOD_SOLVER::reduce() {
    std::sort(learnts_.begin(), learnts_.end(), [&](uint32_t a, uint32_t b) {
        return lbd(a) != lbd(b) ? lbd(a) > lbd(b) : activity(a) < activity(b);
    });
    size_t half = learnts_.size() / 2, j = 0;
    for (size_t i = 0; i < learnts_.size(); ++i) {
        uint32_t c = learnts_[i];
        if (i < half && lbd(c) > 2 && size(c) > 2 && !locked(c)) {
            arena_[c + 1] |= DELETED;
            wasted_ += HEADER + size(c);
            ++stats_.deleted;
        } else {
            learnts_[j++] = c;
        }
    }
    learnts_.resize(j);
    if (wasted_ * 2 > arena_.size()) {
        collectGarbage();
        return;
    }
    // Propagation never meets a deleted clause.
    for (std::vector<WATCHER> &ws : watches_)
        std::erase_if(ws, [&](const WATCHER &w) { return (flags(w.clause) & DELETED) != 0; });
}

// Moves the live clauses into a fresh arena, each header's activity word forwarding to the
// new place, and rebuilds the watches.
void NOGOOD_SOLVER::collectGarbage() {
    std::vector<uint32_t> fresh;
    fresh.reserve(arena_.size() - wasted_);
    for (uint32_t c = 0; c < arena_.size(); c += HEADER + size(c)) {
        if (flags(c) & DELETED) continue;
        uint32_t moved = static_cast<uint32_t>(fresh.size());
        fresh.insert(fresh.end(), arena_.begin() + c, arena_.begin() + c + HEADER + size(c));
        arena_[c + 2] = moved;
    }
    for (LIT l : trail_)
        if (uint32_t &r = reason_[litVar(l)]; isClause(r)) r = arena_[r + 2];
    for (uint32_t &c : learnts_) c = arena_[c + 2];
    arena_.swap(fresh);
    wasted_ = 0;
    for (std::vector<WATCHER> &ws : watches_) ws.clear();
    for (std::vector<IMPLICATION> &is : implications_) is.clear();
    for (uint32_t c = 0; c < arena_.size(); c += HEADER + size(c)) attach(c);
}

void NOGOOD_SOLVER::keepPhases() {
    restartPhase_.resize(phase_.size());
    for (uint32_t var = 0; var < varCount(); ++var) restartPhase_[var] = value(makeLit(var, false)) == 1;
}

bool NOGOOD_SOLVER::dropTainted() {
    flips_.clear();
    backtrack(0);
    undoTo(0);
    for (uint32_t c = 0; c < arena_.size(); c += HEADER + size(c)) {
        if ((flags(c) & (TAINTED | DELETED)) != TAINTED) continue;
        arena_[c + 1] |= DELETED;
        wasted_ += HEADER + size(c);
        ++stats_.deleted;
    }
    std::erase_if(learnts_, [&](uint32_t c) { return (flags(c) & DELETED) != 0; });
    collectGarbage();
    level0Tainted_ = false;
    for (LIT l : keptUnits_) {
        if (value(l) == -1) return false;
        if (value(l) == 0) enqueue(l, NO_REASON);
    }
    return true;
}

// --- the heap of open variables ---

void NOGOOD_SOLVER::heapInsert(uint32_t var) {
    heapIndex_[var] = static_cast<uint32_t>(heap_.size());
    heap_.push_back(var);
    heapUp(heapIndex_[var]);
}

void NOGOOD_SOLVER::heapUp(uint32_t i) {
    uint32_t var = heap_[i];
    while (i > 0) {
        uint32_t parent = (i - 1) / 2;
        if (activity_[heap_[parent]] >= activity_[var]) break;
        heap_[i] = heap_[parent];
        heapIndex_[heap_[i]] = i;
        i = parent;
    }
    heap_[i] = var;
    heapIndex_[var] = i;
}

void NOGOOD_SOLVER::heapDown(uint32_t i) {
    uint32_t var = heap_[i], n = static_cast<uint32_t>(heap_.size());
    for (;;) {
        uint32_t child = 2 * i + 1;
        if (child >= n) break;
        if (child + 1 < n && activity_[heap_[child + 1]] > activity_[heap_[child]]) ++child;
        if (activity_[heap_[child]] <= activity_[var]) break;
        heap_[i] = heap_[child];
        heapIndex_[heap_[i]] = i;
        i = child;
    }
    heap_[i] = var;
    heapIndex_[var] = i;
}

uint32_t NOGOOD_SOLVER::heapPop() {
    uint32_t top = heap_[0];
    heapIndex_[top] = NO_REASON;
    uint32_t last = heap_.back();
    heap_.pop_back();
    if (!heap_.empty()) {
        heap_[0] = last;
        heapIndex_[last] = 0;
        heapDown(0);
    }
    return top;
}
