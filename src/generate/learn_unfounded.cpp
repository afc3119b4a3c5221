// Stability in the conflict-driven search: which atoms a candidate's check looks at, the
// derivation that leaves an unfounded set, source pointers for unfounded sets on partial
// assignments, loop nogoods, and the satisfiability check for programs with head cycles.
#include <algorithm>

#include "generate/learn.hpp"

// Which atoms a candidate's check must look at: the open ones and those the well-founded
// pass left MUST_BE_TRUE (the true ones it derived are founded). Head-cycle-free programs
// are checked as their shifted normal programs (a rule supports a head atom only when its
// other head atoms are false); the atoms of positive cycles are also checked on the way,
// on partial assignments.
void LEARNING_SEARCH::prepareStability() {
    const DEPGRAPH<GATOM> *graph = g_.depgraph_.get();
    source_.assign(atomCount_, NONE);
    rank_.assign(atomCount_, 0);
    for (uint32_t a = 0; a < atomCount_; ++a) {
        bool open = I_[a] == UNDEFINED || wasMustBeTrue_[a];
        if (!open || isAggregate(a)) continue;
        checkedAtoms_.push_back(a);
        unsigned c = graph ? graph->componentOf(a) : DEPGRAPH<GATOM>::NONE;
        if (shifted_ && c != DEPGRAPH<GATOM>::NONE && graph->isCyclic(c)) cyclicAtoms_.push_back(a);
    }
    if (!cyclicAtoms_.empty()) watchSources();
}

// Whether no rule has two head atoms in one cyclic component.
bool LEARNING_SEARCH::shiftable() const {
    const GROUND_PROGRAM &p = g_.program_;
    if (g_.flags & MODEL_GENERATOR::FLAG_HEAD_CYCLE_FREE) return true;
    for (uint32_t r = 0; r < p.ruleCount(); ++r)
        if (p.head(r).size() > 1 && !(g_.depgraph_ && headCycleFree(r))) return false;
    return true;
}

bool LEARNING_SEARCH::hasPositiveCycle() const {
    const DEPGRAPH<GATOM> *graph = g_.depgraph_.get();
    if (!graph) return false;
    for (uint32_t a = 0; a < GINTERPRET::SIZE; ++a) {
        if (I_[a] != UNDEFINED && I_[a] != MUST_BE_TRUE) continue;
        unsigned c = graph->componentOf(a);
        if (c != DEPGRAPH<GATOM>::NONE && graph->isCyclic(c)) return true;
    }
    return false;
}

// Whether no two head atoms of rule r lie in one cyclic component.
bool LEARNING_SEARCH::headCycleFree(uint32_t r) const {
    const DEPGRAPH<GATOM> &graph = *g_.depgraph_;
    auto head = g_.program_.head(r);
    for (size_t i = 0; i < head.size(); ++i) {
        unsigned c = graph.componentOf(head[i]);
        if (c == DEPGRAPH<GATOM>::NONE || !graph.isCyclic(c)) continue;
        for (size_t j = i + 1; j < head.size(); ++j)
            if (graph.componentOf(head[j]) == c) return false;
    }
    return true;
}

// With head cycles most candidates have every atom derived as the only true head of a
// rule, which settles them at once; else an unfounded set that derivations without
// head cycles find needs no satisfiability check.
LEARNING_SEARCH::Verdict LEARNING_SEARCH::checkStability() {
    bool headCycles = !shifted_ && (g_.flags & MODEL_GENERATOR::FLAG_CHECK_STABILITY) && g_.depgraph_;
    bool withinCheck = headCycles && g_.settings.check.modelCheckMode == 0;
    if (withinCheck) {
        if (deriveOnlyTrueHeads()) return Verdict::STABLE;
        clearSet();
    }
    deriveFounded(checkedAtoms_, false);
    if (!setAtoms_.empty()) {
        bool found = loopNogood(setAtoms_);
        clearSet();
        return found ? Verdict::LOOP : Verdict::REJECTED;
    }
    if (!headCycles) return Verdict::STABLE;
    return withinCheck ? checkHeadCycles() : checkByGenerator();
}

// Whether rules derive every checked true atom as their only true head; the others are
// left marked in setAtoms_.
bool LEARNING_SEARCH::deriveOnlyTrueHeads() {
    onlyTrueHead_ = true;
    deriveFounded(checkedAtoms_, false);
    onlyTrueHead_ = false;
    return setAtoms_.empty();
}

// The atoms that no rule derives as its only true head are left to the satisfiability
// check (what the fixpoint of the unfounded-set operator leaves).
LEARNING_SEARCH::Verdict LEARNING_SEARCH::checkHeadCycles() {
    if (deriveOnlyTrueHeads()) return Verdict::STABLE;
    buildModel();
    ++g_.modelChecks;
    g_.totalCheckTimer.start();
    bool stable =
        g_.checker().IsUnfoundedFreeWithin(I_, setAtoms_, &g_.unfoundedSet_, &g_.unfoundedSetValid_);
    g_.totalCheckTimer.stop();
    clearSet();
    if (stable) return Verdict::STABLE;
    if (!g_.unfoundedSetValid_) return Verdict::REJECTED;
    std::erase_if(setAtoms_, [&](uint32_t a) { return !g_.unfoundedSet_.contains(GATOM::fromIndex(a)); });
    return unfoundedVerdict(setAtoms_);
}

// Marks the atoms of atoms that are true (partial: not false), unmarks those the rules
// derive from unmarked atoms, and lists the rest in setAtoms_.
void LEARNING_SEARCH::deriveFounded(std::span<const uint32_t> atoms, bool partial) {
    setAtoms_.clear();
    for (uint32_t a : atoms) {
        int v = solver_.value(literal(a, false));
        if (partial ? v == -1 : v != 1) continue;
        inSet_[a] = 1;
        setAtoms_.push_back(a);
    }
    deriveFromSet();
}

void LEARNING_SEARCH::deriveFromSet() {
    const GROUND_PROGRAM &p = g_.program_;
    ++stamp_;
    worklist_.clear();
    for (uint32_t a : setAtoms_) {
        for (uint32_t r : g_.headOccurrences(a)) {
            if (ruleStamp_[r] == stamp_) continue;
            ruleStamp_[r] = stamp_;
            if (solver_.value(bodyLit_[r]) == -1) continue;
            auto body = p.posBody(r);
            pending_[r] = static_cast<uint32_t>(
                std::ranges::count_if(body, [&](uint32_t b) { return inSet_[b] != 0; }));
            if (pending_[r] == 0) queueReady(r);
        }
    }
    // Fired only once every count is taken, so that no derivation is counted twice. Rules
    // with true bodies go first: a source whose body is true is not lost before a backjump,
    // where one with an open body is lost again as soon as the body turns false, with every
    // source that rests on it.
    size_t atomHead = 0, sureHead = 0, readyHead = 0;
    for (;;) {
        if (atomHead < worklist_.size()) {
            uint32_t a = worklist_[atomHead++];
            for (uint32_t r : g_.posBodyOccurrences(a))
                if (ruleStamp_[r] == stamp_ && solver_.value(bodyLit_[r]) != -1 && --pending_[r] == 0)
                    queueReady(r);
        } else if (sureHead < sureRules_.size()) {
            fire(sureRules_[sureHead++]);
        } else if (readyHead < readyRules_.size()) {
            fire(readyRules_[readyHead++]);
        } else {
            break;
        }
    }
    sureRules_.clear();
    readyRules_.clear();
    std::erase_if(setAtoms_, [&](uint32_t a) { return inSet_[a] == 0; });
}

void LEARNING_SEARCH::queueReady(uint32_t r) {
    (solver_.value(bodyLit_[r]) == 1 ? sureRules_ : readyRules_).push_back(r);
}

// Rule r's body is not false and its positive body is derived. Shifted, or with
// onlyTrueHead_, it derives each marked head atom whose other head atoms are not true;
// otherwise it derives its marked (true) head atoms unless a true one is derived already.
void LEARNING_SEARCH::fire(uint32_t r) {
    auto head = g_.program_.head(r);
    unsigned trueHeads = 0, trueMarked = 0;
    for (uint32_t h : head) {
        bool isTrueHead = solver_.value(literal(h, false)) == 1;
        trueHeads += isTrueHead;
        trueMarked += isTrueHead && inSet_[h];
    }
    bool onlyTrueHead = shifted_ || onlyTrueHead_;
    if (!onlyTrueHead && trueMarked != trueHeads) return;
    for (uint32_t h : head) {
        if (!inSet_[h]) continue;
        if (onlyTrueHead && trueHeads - (solver_.value(literal(h, false)) == 1) > 0) continue;
        inSet_[h] = 0;
        if (sourcing_) {
            source_[h] = r;
            rank_[h] = ++nextRank_;
        }
        worklist_.push_back(h);
    }
}

void LEARNING_SEARCH::clearSet() {
    for (uint32_t a : setAtoms_) inSet_[a] = 0;
}

// By literal, the rules with an atom of a positive cycle in the head that it blocks: by
// making their body false, or (shifted) by making another head atom true.
void LEARNING_SEARCH::watchSources() {
    const GROUND_PROGRAM &p = g_.program_;
    cyclic_.assign(atomCount_, 0);
    for (uint32_t a : cyclicAtoms_) cyclic_[a] = 1;
    lost_ = cyclicAtoms_;
    resourcePass_.assign(atomCount_, 0);
    std::vector<uint32_t> counts(2 * size_t(solver_.varCount()) + 1, 0);
    auto each = [&](auto &&visit) {
        for (uint32_t r = 0; r < p.ruleCount(); ++r) {
            auto head = p.head(r);
            if (bodyLit_[r] == negation(true_) ||
                std::ranges::none_of(head, [&](uint32_t h) { return cyclic_[h]; }))
                continue;
            if (bodyLit_[r] != true_) visit(negation(bodyLit_[r]), r << 1);
            if (head.size() > 1)
                for (uint32_t h : head) visit(literal(h, false), r << 1 | 1);
        }
    };
    each([&](LIT l, uint32_t) { ++counts[l + 1]; });
    for (size_t i = 1; i < counts.size(); ++i) counts[i] += counts[i - 1];
    sourceWatchStart_ = counts;
    sourceWatches_.resize(counts.back());
    each([&](LIT l, uint32_t entry) { sourceWatches_[counts[l]++] = entry; });
}

// l is true: the head atoms whose source rule it blocks lose their source.
void LEARNING_SEARCH::loseSources(LIT l) {
    if (l + 1 >= sourceWatchStart_.size()) return;
    for (uint32_t i = sourceWatchStart_[l]; i < sourceWatchStart_[l + 1]; ++i) {
        uint32_t r = sourceWatches_[i] >> 1;
        bool byHead = sourceWatches_[i] & 1;
        for (uint32_t h : g_.program_.head(r)) {
            if (source_[h] != r || (byHead && literal(h, false) == l)) continue;
            source_[h] = NONE;
            lost_.push_back(h);
        }
    }
}

// Into setAtoms_ (marked), the atoms without a source that are not false, with every atom
// whose source rule has one of them in its positive body.
void LEARNING_SEARCH::collectUnsourced() {
    const GROUND_PROGRAM &p = g_.program_;
    setAtoms_.clear();
    ++collectPass_;
    for (size_t i = 0; i < lost_.size(); ++i) {
        uint32_t a = lost_[i];
        if (inSet_[a] || source_[a] != NONE || solver_.value(literal(a, false)) == -1) continue;
        // Once per pass, so that atoms losing sources in turn cannot keep each other busy.
        if (resourcePass_[a] != collectPass_ && resource(a)) {
            resourcePass_[a] = collectPass_;
            continue;
        }
        inSet_[a] = 1;
        setAtoms_.push_back(a);
        for (uint32_t r : g_.posBodyOccurrences(a))
            for (uint32_t h : p.head(r))
                if (source_[h] == r) {
                    source_[h] = NONE;
                    lost_.push_back(h);
                }
    }
    lost_.clear();
}

// Atom a lost its source: a rule that can still derive it from atoms ranked below it
// (derived before it) becomes its source. The sources resting on a then stay, as no
// cycle can close through a; an atom below a that loses its source later in the same pass
// takes a's new source with it.
bool LEARNING_SEARCH::resource(uint32_t a) {
    const GROUND_PROGRAM &p = g_.program_;
    for (uint32_t r : g_.headOccurrences(a)) {
        if (solver_.value(bodyLit_[r]) == -1) continue;
        auto head = p.head(r);
        if (head.size() > 1 && std::ranges::any_of(head, [&](uint32_t h) {
                return h != a && solver_.value(literal(h, false)) == 1;
            }))
            continue;
        auto below = [&](uint32_t b) { return !cyclic_[b] || (source_[b] != NONE && rank_[b] < rank_[a]); };
        if (!std::ranges::all_of(p.posBody(r), below)) continue;
        source_[a] = r;
        return true;
    }
    return false;
}

// On a partial assignment: the atoms of positive cycles that no rule can derive any more
// are false. False on a conflict, set in the solver.
bool LEARNING_SEARCH::propagateUnfounded(bool &assigned) {
    assigned = false;
    if (lost_.empty()) return true;
    collectUnsourced();
    sourcing_ = true;
    deriveFromSet();
    sourcing_ = false;
    if (setAtoms_.empty()) return true;
    bool built = loopNogood(setAtoms_);
    if (!built || solver_.value(clause_[0]) == -1) {
        // Still without a source: looked at again once the assignment changes.
        lost_.insert(lost_.end(), setAtoms_.begin(), setAtoms_.end());
        clearSet();
        if (!built) return true;
        ++g_.learnStatistics.loopNogoods;
        solver_.setConflict(clause_, false);
        return false;
    }
    clearSet();
    // clause_[0] is "not a" for an open atom a; the blocking literals hold for every atom of
    // the set, which share them as their reason.
    ++g_.learnStatistics.loopNogoods;
    for (LIT l : clause_) solver_.bumpVar(litVar(l));
    uint32_t reason = keepLoopReason();
    for (uint32_t a : setAtoms_) {
        if (solver_.value(literal(a, false)) != 0) continue;
        theoryImply(literal(a, true), BY_LOOP, reason, 0);
        assigned = true;
    }
    return true;
}

// Keeps the blocking literals of clause_ while the atoms they make false are assigned; the
// reasons of atoms taken back since are dropped first. Returns where they are kept.
uint32_t LEARNING_SEARCH::keepLoopReason() {
    uint32_t assigned = static_cast<uint32_t>(solver_.trail().size());
    while (!loopReasons_.empty() && loopReasons_.back().position >= assigned) {
        loopLits_.resize(loopReasons_.back().begin);
        loopReasons_.pop_back();
    }
    uint32_t begin = static_cast<uint32_t>(loopLits_.size());
    loopReasons_.push_back({assigned, begin});
    loopLits_.push_back(static_cast<LIT>(clause_.size() - 1));
    loopLits_.insert(loopLits_.end(), clause_.begin() + 1, clause_.end());
    return begin;
}

void LEARNING_SEARCH::loopReason(uint32_t begin, std::vector<LIT> &out) const {
    auto lits = std::span(loopLits_).subspan(begin + 1, loopLits_[begin]);
    out.insert(out.end(), lits.begin(), lits.end());
}

void LEARNING_SEARCH::pushClauseLit(LIT l) {
    if (clauseStamp_[l] == stamp_) return;
    clauseStamp_[l] = stamp_;
    clause_.push_back(l);
}

// An atom of the set is true only if some rule supports the set from outside: its body
// true, no positive body atom in the set, and no head atom outside the set (shifted: no
// other head atom) true. The nogood: the atom, with one blocking literal of every such
// rule. The atom is a true one of the latest level, else an open one.
bool LEARNING_SEARCH::loopNogood(std::span<const uint32_t> set) {
    const GROUND_PROGRAM &p = g_.program_;
    ++stamp_;
    clause_.clear();
    uint32_t chosen = NONE;
    for (uint32_t a : set) {
        int v = solver_.value(literal(a, false));
        if (v == 1 && (chosen == NONE || solver_.value(literal(chosen, false)) != 1 ||
                       solver_.levelOf(a) > solver_.levelOf(chosen)))
            chosen = a;
        else if (v == 0 && chosen == NONE)
            chosen = a;
    }
    if (chosen == NONE) return false;
    pushClauseLit(literal(chosen, true));
    for (uint32_t a : set) {
        for (uint32_t r : g_.headOccurrences(a)) {
            if (ruleStamp_[r] == stamp_) continue;
            ruleStamp_[r] = stamp_;
            if (std::ranges::any_of(p.posBody(r), [&](uint32_t b) { return inSet_[b] != 0; })) continue;
            if (solver_.value(bodyLit_[r]) == -1) {
                if (bodyLit_[r] != negation(true_)) pushClauseLit(bodyLit_[r]);
            } else if (!blockTrueBody(r)) {
                return false;
            }
        }
    }
    if (clause_.size() == 1) clause_.push_back(negation(true_));
    return true;
}

// A rule whose body is not false is blocked by true head atoms: one outside the set, or,
// shifted, any two (each head atom then has another one true).
bool LEARNING_SEARCH::blockTrueBody(uint32_t r) {
    unsigned found = 0;
    for (uint32_t h : g_.program_.head(r)) {
        if (solver_.value(literal(h, false)) != 1) continue;
        if (!inSet_[h]) {
            pushClauseLit(literal(h, true));
            return true;
        }
        if (shifted_) {
            pushClauseLit(literal(h, true));
            if (++found == 2) return true;
        }
    }
    return false;
}

// Programs with head cycles: the stability check of the look-ahead search, over every true
// atom. The unfounded set it finds gives a loop nogood; without one the candidate is
// rejected alone.
LEARNING_SEARCH::Verdict LEARNING_SEARCH::checkByGenerator() {
    buildModel();
    trueAtoms_.clear();
    for (uint32_t a = 0; a < atomCount_; ++a)
        if (isTrue(I_[a])) trueAtoms_.add(GATOM::fromIndex(a));
    std::swap(trueAtoms_, g_.assumedTrue);
    ++g_.modelChecks;
    g_.totalCheckTimer.start();
    bool stable = g_.checkModel(I_, &g_.unfoundedSet_, &g_.unfoundedSetValid_);
    g_.totalCheckTimer.stop();
    std::swap(trueAtoms_, g_.assumedTrue);
    if (stable) return Verdict::STABLE;
    if (!g_.unfoundedSetValid_) return Verdict::REJECTED;
    return unfoundedVerdict(g_.unfoundedAtoms_);
}

// The loop nogood of the unfounded set that the satisfiability check found.
LEARNING_SEARCH::Verdict LEARNING_SEARCH::unfoundedVerdict(std::span<const uint32_t> set) {
    for (uint32_t a : set) inSet_[a] = 1;
    bool found = loopNogood(set) && solver_.value(clause_[0]) == -1;
    for (uint32_t a : set) inSet_[a] = 0;
    return found ? Verdict::LOOP : Verdict::REJECTED;
}
