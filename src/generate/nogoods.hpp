// The conflict-driven core of the learning search: nogoods kept as clauses (the literals of
// which one must hold) in one arena, two watched literals each (a binary clause in lists of
// implications instead, which propagation reads without touching the arena), an assignment trail with
// levels and reasons, conflict analysis to the first unique implication point with
// minimisation, backjumping, an activity heuristic with saved phases, and the reduction of
// the learnt nogoods. It knows nothing of rules: learn.cpp translates the program into it.
#pragma once

#include <algorithm>
#include <cstdint>
#include <span>
#include <vector>

// A literal: variable * 2, plus 1 when negative.
using LIT = uint32_t;
inline LIT makeLit(uint32_t var, bool negative) { return var * 2 + (negative ? 1 : 0); }
inline uint32_t litVar(LIT l) { return l >> 1; }
inline bool litNegative(LIT l) { return l & 1; }
inline LIT negation(LIT l) { return l ^ 1; }

// What the learning search did, for -stats.
struct LearnStatistics {
    uint64_t conflicts = 0, decisions = 0, learnt = 0, deleted = 0, restarts = 0, loopNogoods = 0,
             backjumps = 0, backjumpDistance = 0, longestBackjump = 0;
};

class NOGOOD_SOLVER {
  public:
    static constexpr uint32_t NO_REASON = ~0u;
    // The reasons of literals the theory implied: it explains them when asked, the second
    // when they rest on a cost bound.
    static constexpr uint32_t THEORY_REASON = ~1u, THEORY_TAINTED = ~2u;
    // Clause flags. A tainted clause depends on a cost bound that may later be relaxed; a
    // kept one is never deleted by the reduction.
    static constexpr uint32_t LEARNT = 1, TAINTED = 2, DELETED = 4, KEPT = 8;

    explicit NOGOOD_SOLVER(LearnStatistics &statistics) : stats_(statistics) {}

    // A variable whose first decision makes it true when preferTrue, else false.
    uint32_t newVar(bool preferTrue = false);
    uint32_t varCount() const { return static_cast<uint32_t>(level_.size()); }
    // 1 true, -1 false, 0 open.
    int value(LIT l) const { return litValue_[l]; }
    int levelOf(uint32_t var) const { return level_[var]; }
    int decisionLevel() const { return static_cast<int>(trailLimits_.size()); }
    std::span<const LIT> trail() const { return trail_; }
    // The place of an assigned variable on the trail.
    uint32_t position(uint32_t var) const { return position_[var]; }
    // The decision literal that opened level l (from 1).
    LIT decisionAt(int l) const { return trail_[trailLimits_[l - 1]]; }

    // Adds a clause of the program at level 0, simplified by the level-0 values; false when
    // it cannot hold.
    bool addProgramClause(std::span<const LIT> lits);

    // Draws the consequences of the queue. False on a conflict, whose literals (all false)
    // are then in conflict(); conflictTainted() tells whether it rests on a cost bound.
    bool propagate();
    std::span<const LIT> conflict() const { return conflict_; }
    bool conflictTainted() const { return conflictTainted_; }
    // Sets a conflict found outside the clauses: the literals must all be false.
    void setConflict(std::span<const LIT> lits, bool tainted);
    // Asserts the open literal l on behalf of the theory, which explains it on demand.
    void imply(LIT l, bool tainted) { enqueue(l, tainted ? THEORY_TAINTED : THEORY_REASON); }
    // Learns from the conflict and backjumps; false when the conflict holds at level 0.
    // keep: the conflict itself is added too, never to be deleted (a loop nogood).
    bool resolveConflict(bool keepConflict);
    // Adds a learnt clause whose first literal is open and the others false, and asserts
    // the first.
    void addImplied(std::vector<LIT> &lits);
    // Adds the clause whose only literal of the highest level is lits[0], all false, backs
    // up to the level below and asserts lits[0]; false at level 0.
    bool assertBlocking(std::vector<LIT> &lits, bool tainted);

    // Enumeration without blocking nogoods: the latest decision is flipped, the assignment
    // extending the decisions as they stand being done with; nothing ever jumps back over a
    // flipped decision. False once every assignment is done with.
    bool flipLastDecision() { return flipBelow(decisionLevel()); }

    // Raises the activity of var as a conflict that met it does.
    void bumpVar(uint32_t var);
    // The next decision, or false when every variable is assigned.
    bool decide();
    // Opens a decision level with l, chosen by the caller (an assumption) rather than by activity.
    void assume(LIT l);
    // Into out, the decisions from which the true literal l follows; empty at level 0.
    void decisionsBehind(LIT l, std::vector<LIT> &out);
    void backtrack(int level);
    // Restart and reduction, due after conflicts.
    void maybeRestartOrReduce();
    // Restarts begin again from the current (total) assignment's values rather than from false.
    void keepPhases();
    // Deletes every tainted nogood and takes back everything, level 0 included, then
    // asserts the units again; false when they contradict.
    bool dropTainted();

    // Hooks for aggregates and weak constraints: called once per literal in trail order
    // when it is propagated, and in reverse when it is taken back.
    struct THEORY {
        virtual ~THEORY() = default;
        // False on a conflict, set through setConflict; may imply literals.
        virtual bool onTrue(LIT l) = 0;
        virtual void onUndo(LIT l) = 0;
        // Into out, the false literals (all assigned before l) that made the theory imply l.
        virtual void explain(LIT l, std::vector<LIT> &out) = 0;
    };
    void setTheory(THEORY *theory) { theory_ = theory; }
    // The theory never reads var: its literals pass it by, both ways (every variable is read
    // until said otherwise).
    void theoryIgnores(uint32_t var) { theoryReads_[var] = 0; }
    bool level0Tainted() const { return level0Tainted_; }

  private:
    struct WATCHER {
        uint32_t clause;
        LIT blocker;
    };
    // A binary clause seen from one of its literals: when that literal is false, other holds.
    struct IMPLICATION {
        LIT other;
        uint32_t clause;
    };
    // size, flags | LBD << 8, activity, and where the last search for a literal to watch
    // ended: a long clause is searched on from there rather than from its third literal.
    static constexpr uint32_t HEADER = 4;
    uint32_t size(uint32_t c) const { return arena_[c]; }
    uint32_t flags(uint32_t c) const { return arena_[c + 1] & 0xff; }
    uint32_t lbd(uint32_t c) const { return arena_[c + 1] >> 8; }
    void setLBD(uint32_t c, uint32_t lbd) { arena_[c + 1] = flags(c) | std::min(lbd, 0xffffffu) << 8; }
    float &activity(uint32_t c) { return *reinterpret_cast<float *>(&arena_[c + 2]); }
    uint32_t &searchStart(uint32_t c) { return arena_[c + 3]; }
    LIT *lits(uint32_t c) { return &arena_[c + HEADER]; }
    uint32_t addClause(std::span<const LIT> lits, uint32_t flags, uint32_t lbd);
    void attach(uint32_t c);
    void enqueue(LIT l, uint32_t reason);
    bool propagateBinary(LIT falseLit);
    bool propagateLong(LIT falseLit);
    uint32_t findWatch(uint32_t c);
    static bool isClause(uint32_t reason) { return reason < THEORY_TAINTED; }
    // The false literals of the reason of var's value, with its taint.
    std::span<const LIT> reasonOf(uint32_t var, bool &tainted);
    bool locked(uint32_t c);
    uint32_t computeLBD(std::span<const LIT> lits);
    void analyze(std::vector<LIT> &learnt, int &backLevel, bool &tainted);
    void minimise(std::vector<LIT> &learnt, bool &tainted);
    bool redundant(LIT l, uint32_t abstractLevels, bool &tainted);
    uint32_t abstractLevel(uint32_t var) const { return 1u << (level_[var] & 31); }
    void bumpClause(uint32_t c);
    void reduce();
    void collectGarbage();
    void learn(std::vector<LIT> &learnt, bool tainted);
    // Every assignment extending levels 1..level is done with: the decision of the deepest
    // of them that is no flip is flipped. False when there is none.
    bool flipBelow(int level);
    int flipLevel() const { return flips_.empty() ? 0 : flips_.back(); }
    // Takes back the trail down to limit entries, level 0 included.
    void undoTo(size_t limit);
    // The binary heap of open variables by activity.
    void heapInsert(uint32_t var);
    void heapUp(uint32_t i);
    void heapDown(uint32_t i);
    uint32_t heapPop();
    bool heapContains(uint32_t var) const { return heapIndex_[var] != NO_REASON; }

    LearnStatistics &stats_;
    THEORY *theory_ = nullptr;
    std::vector<uint32_t> arena_;
    size_t wasted_ = 0;
    std::vector<uint32_t> learnts_;                       // learnt clauses that may be deleted
    std::vector<uint32_t> keptUnits_;                     // unit literals that hold without any bound
    std::vector<std::vector<WATCHER>> watches_;           // by the literal whose falsity wakes them
    std::vector<std::vector<IMPLICATION>> implications_;  // the same for binary clauses
    std::vector<int8_t> litValue_;
    std::vector<int> level_;
    std::vector<uint32_t> reason_, position_;
    std::vector<uint8_t> phase_, initialPhase_, restartPhase_, seen_, theoryReads_;
    std::vector<double> activity_;
    std::vector<uint32_t> heap_, heapIndex_;
    double varIncrement_ = 1, clauseIncrement_ = 1;
    std::vector<LIT> trail_;
    std::vector<uint32_t> trailLimits_;
    std::vector<int> flips_;                 // the levels whose decision is flipped, ascending
    size_t queueHead_ = 0, theoryHead_ = 0;  // the theory has seen the trail up to theoryHead_
    bool level0Tainted_ = false;
    std::vector<LIT> conflict_, learnt_, analyzeStack_, analyzeClear_, explained_;
    bool conflictTainted_ = false;
    std::vector<uint32_t> levelStamp_;  // by level, or by literal while a program clause is added
    uint32_t stamp_ = 0;
    // Reductions every reduceInterval_ conflicts, growing.
    uint64_t conflictsToReduce_ = 2000, reduceInterval_ = 2000;
    // The mean of the last values pushed, up to a window.
    class MOVING_AVERAGE {
      public:
        explicit MOVING_AVERAGE(size_t window) : values_(window) {}
        void push(uint64_t value) {
            sum_ += value;
            if (count_ == values_.size())
                sum_ -= values_[next_];
            else
                ++count_;
            values_[next_] = value;
            next_ = next_ + 1 == values_.size() ? 0 : next_ + 1;
        }
        bool full() const { return count_ == values_.size(); }
        double average() const { return count_ ? double(sum_) / double(count_) : 0; }
        void clear() { sum_ = count_ = next_ = 0; }

      private:
        std::vector<uint64_t> values_;
        uint64_t sum_ = 0;
        size_t count_ = 0, next_ = 0;
    };
    // Restarts come when the learnt nogoods of late are of clearly higher LBD than all of them
    // on average: the search has strayed into a part of the space where it learns little. A
    // conflict on a trail much longer than of late holds them off, the search being perhaps
    // near a total assignment.
    static constexpr double RESTART_MARGIN = 0.8, HOLD_OFF_MARGIN = 1.4;
    static constexpr uint64_t HOLD_OFF_FROM = 10000, INITIAL_PHASES_EVERY = 8;
    MOVING_AVERAGE recentLBD_{50}, recentTrail_{5000};
    uint64_t lbdSum_ = 0, lbdCount_ = 0;
    void noteTrail();
    void noteLBD(uint32_t lbd);
    bool restartDue();
};
