// The conflict-driven search. Each rule H :- B. gets a body literal b (a new variable
// when B has two literals or more) with the nogoods of b <-> B and of b -> H; each open
// atom needs a rule whose body holds (its support); constraints are nogoods as they stand.
// A total assignment that satisfies all of them is a supported model; its true atoms are
// then derived from the rules, and what stays underived is an unfounded set whose loop
// nogood rejects the candidate for good. Programs with head cycles go on to the stability
// check of the look-ahead search.
#include "generate/learn.hpp"

#include <algorithm>

LEARNING_SEARCH::LEARNING_SEARCH(MODEL_GENERATOR &generator, GINTERPRET &I)
    : g_(generator), I_(I), solver_(generator.learnStatistics), baseCost_(I.cost) {}

// --- translation ---

bool LEARNING_SEARCH::translate() {
    atomCount_ = GINTERPRET::SIZE;
    for (uint32_t a = 0; a < atomCount_; ++a) solver_.newVar();
    true_ = literal(solver_.newVar(), false);
    wasMustBeTrue_.assign(atomCount_, 0);
    bool consistent = solver_.addProgramClause({&true_, 1});
    for (uint32_t a = 0; a < atomCount_; ++a) {
        TruthValue v = I_[a];
        if (v == UNDEFINED) {
            openAtoms_.push_back(a);
            continue;
        }
        // An atom made true because it must be (a constraint asks for it) still needs a
        // rule to support it, whether or not the propagation before the search marked it.
        if (v == MUST_BE_TRUE || v == TRUE_FROM_MUST_BE_TRUE) {
            wasMustBeTrue_[a] = 1;
            mustAtoms_.push_back(a);
            I_.assign(a, TRUE_FROM_MUST_BE_TRUE);
        }
        LIT l = literal(a, v == FALSE);
        consistent &= solver_.addProgramClause({&l, 1});
    }
    // Before any program clause, while level 0 holds what the well-founded cost counted.
    translateWeakConstraints();
    translateAggregates();
    const GROUND_PROGRAM &p = g_.program_;
    bodyLit_.resize(p.ruleCount());
    for (uint32_t r = 0; consistent && r < p.ruleCount(); ++r) {
        consistent = translateBody(r, bodyLit_[r]);
        if (!consistent || bodyLit_[r] == negation(true_)) continue;
        clause_.assign(1, negation(bodyLit_[r]));
        for (uint32_t h : p.head(r)) clause_.push_back(literal(h, false));
        consistent = solver_.addProgramClause(clause_);
    }
    shifted_ = shiftable();
    // An aggregate atom owes its value to its elements, not to rules.
    for (const std::vector<uint32_t> *atoms : {&openAtoms_, &mustAtoms_})
        for (size_t i = 0; consistent && i < atoms->size(); ++i)
            if (!isAggregate((*atoms)[i])) consistent = translateSupport((*atoms)[i]);
    for (uint32_t c = 0; consistent && c < p.constraintCount(); ++c) {
        clause_.clear();
        for (uint32_t a : p.posLiterals(c)) clause_.push_back(literal(a, true));
        for (uint32_t a : p.negLiterals(c)) clause_.push_back(literal(a, false));
        consistent = solver_.addProgramClause(clause_);
    }
    consistent = consistent && assumeSatisfied();
    indexWeakConstraints();
    clauseStamp_.assign(2 * size_t(solver_.varCount()), 0);
    reasonKind_.assign(solver_.varCount(), BY_AGGREGATE);
    reasonData_.assign(solver_.varCount(), 0);
    reasonExtra_.assign(solver_.varCount(), 0);
    inSet_.assign(atomCount_, 0);
    pending_.assign(p.ruleCount(), 0);
    ruleStamp_.assign(p.ruleCount(), 0);
    prepareStability();
    return consistent;
}

bool LEARNING_SEARCH::translateBody(uint32_t r, LIT &body) {
    const GROUND_PROGRAM &p = g_.program_;
    conjunction_.clear();
    for (uint32_t a : p.posBody(r)) conjunction_.push_back(literal(a, false));
    for (uint32_t a : p.negBody(r)) conjunction_.push_back(literal(a, true));
    return defineConjunction(body);
}

// The literal that stands for the conjunction of the literals in conjunction_: false or
// true when level 0 decides it, its one open literal, or a new variable equivalent to it.
bool LEARNING_SEARCH::defineConjunction(LIT &out) {
    out = negation(true_);
    if (std::ranges::any_of(conjunction_, [&](LIT l) { return solver_.value(l) == -1; })) return true;
    std::erase_if(conjunction_, [&](LIT l) { return solver_.value(l) == 1; });
    if (conjunction_.size() <= 1) {
        out = conjunction_.empty() ? true_ : conjunction_[0];
        return true;
    }
    // A body decided true fixes all its literals at once, where an atom decided false
    // propagates little: long chains of such decisions before a conflict otherwise.
    out = literal(solver_.newVar(true), false);
    bool consistent = true;
    clause_.assign(1, out);
    for (LIT l : conjunction_) {
        LIT implied[] = {negation(out), l};
        consistent &= solver_.addProgramClause(implied);
        clause_.push_back(negation(l));
    }
    return consistent && solver_.addProgramClause(clause_);
}

// An open atom is true only if the body of a rule with it in the head is. Without head
// cycles a disjunctive rule supports a head atom only while its other head atoms are false,
// as the rules it shifts into do: no answer set then has two head atoms of a rule true on
// the strength of that rule alone.
bool LEARNING_SEARCH::translateSupport(uint32_t atom) {
    std::vector<LIT> support(1, literal(atom, true));
    for (uint32_t r : g_.headOccurrences(atom)) {
        LIT body = bodyLit_[r];
        if (body == negation(true_)) continue;
        if (shifted_ && g_.program_.head(r).size() > 1) {
            conjunction_.assign(1, body);
            for (uint32_t h : g_.program_.head(r))
                if (h != atom) conjunction_.push_back(literal(h, true));
            if (!defineConjunction(body)) return false;
            if (body == negation(true_)) continue;
        }
        support.push_back(body);
    }
    return solver_.addProgramClause(support);
}

// --- the theory: aggregates and weak constraints as a bound ---

// Every counter takes l in before anything is checked, since onUndo takes it back whether
// or not a check failed.
bool LEARNING_SEARCH::onTrue(LIT l) {
    if (!sourceWatchStart_.empty()) loseSources(l);
    uint32_t var = litVar(l);
    bool element = !functions_.empty() && var < atomCount_;
    if (element) countElement(var, !litNegative(l), 1);
    if (weak_.empty()) return !element || checkLiteral(l);
    bool raised = false;
    for (uint32_t i = weakOccurrenceStart_[l]; i < weakOccurrenceStart_[l + 1]; ++i) {
        WEAK &w = weak_[weakOccurrences_[i]];
        if (++w.trueCount != w.size) continue;
        cost_[w.level - 1] += w.weight;
        violated_.push_back(weakOccurrences_[i]);
        raised = true;
    }
    if (raised && exceedsBound()) {
        boundConflict();
        return false;
    }
    if (element && !checkLiteral(l)) return false;
    if (raised) return propagateHeavy(l);
    for (uint32_t i = weakOccurrenceStart_[l]; i < weakOccurrenceStart_[l + 1]; ++i)
        if (!propagateBound(weakOccurrences_[i])) return false;
    return true;
}

// The aggregates whose elements or atom l assigns.
bool LEARNING_SEARCH::checkLiteral(LIT l) {
    uint32_t var = litVar(l);
    return checkFunctionsOf(var, !litNegative(l)) &&
           (!isAggregate(var) || checkAggregate(aggregateOf_[var], true, true));
}

void LEARNING_SEARCH::onUndo(LIT l) {
    // An atom that was false needs a source again.
    if (litNegative(l) && litVar(l) < cyclic_.size() && cyclic_[litVar(l)] && source_[litVar(l)] == NONE)
        lost_.push_back(litVar(l));
    if (!functions_.empty() && litVar(l) < atomCount_) countElement(litVar(l), !litNegative(l), -1);
    if (weak_.empty()) return;
    undoFront(solver_.position(litVar(l)));
    for (uint32_t i = weakOccurrenceStart_[l]; i < weakOccurrenceStart_[l + 1]; ++i) {
        WEAK &w = weak_[weakOccurrences_[i]];
        if (w.trueCount-- != w.size) continue;
        cost_[w.level - 1] -= w.weight;
        violated_.pop_back();
    }
}

void LEARNING_SEARCH::explain(LIT l, std::vector<LIT> &out) {
    out.clear();
    uint32_t var = litVar(l);
    reasonOf(l, reasonKind_[var], reasonData_[var], reasonExtra_[var], solver_.position(var), out);
}

void LEARNING_SEARCH::reasonOf(LIT l, uint8_t kind, uint32_t data, uint32_t extra, uint32_t before,
                               std::vector<LIT> &out) const {
    if (kind == BY_AGGREGATE)
        aggregateReason(data, static_cast<uint8_t>(extra), before, out);
    else if (kind == BY_LOOP)
        loopReason(data, out);
    else
        boundReason(extra, data, l, out);
}

bool LEARNING_SEARCH::theoryImply(LIT l, uint8_t kind, uint32_t data, uint32_t extra) {
    int value = solver_.value(l);
    if (value == 1) return true;
    bool tainted = kind == BY_BOUND && !g_.nonStrictPruning;
    if (value == -1) {
        theoryClause_.assign(1, l);
        reasonOf(l, kind, data, extra, NONE, theoryClause_);
        solver_.setConflict(theoryClause_, tainted);
        return false;
    }
    uint32_t var = litVar(l);
    reasonKind_[var] = kind;
    reasonData_[var] = data;
    reasonExtra_[var] = extra;
    solver_.imply(l, tainted);
    return true;
}

// --- the search ---

void LEARNING_SEARCH::run() {
    solver_.setTheory(this);
    // Tours and paths with weighted weak constraints fare better improving answer sets.
    cores_ = !hasPositiveCycle();
    if (!translate()) return;
    ignoreUnreadVariables();
    for (;;) {
        if (!solver_.propagate()) {
            if (!conflictStep(false)) return;
            continue;
        }
        bool assigned = false;
        if (!propagateUnfounded(assigned)) {
            if (!conflictStep(true)) return;
            continue;
        }
        if (assigned || assumeNext() || solver_.decide()) continue;
        g_.maxLevel = std::max(g_.maxLevel, solver_.decisionLevel() + 1);
        if (!candidate() || g_.backtrackSignal == MODEL_GENERATOR::STOP_SEARCH) return;
    }
}

bool LEARNING_SEARCH::conflictStep(bool keep) {
    if (!solver_.resolveConflict(keep)) return false;
    solver_.maybeRestartOrReduce();
    return true;
}

// A total assignment: an answer set unless unstable. False when the search is over.
bool LEARNING_SEARCH::candidate() {
    ++g_.candidates;
    switch (checkStability()) {
        case Verdict::LOOP:
            ++g_.learnStatistics.loopNogoods;
            solver_.setConflict(clause_, false);
            return conflictStep(true);
        case Verdict::REJECTED:
            return rejectCandidate();
        case Verdict::STABLE:
            break;
    }
    buildModel();
    if (g_.candidateCallback && !g_.callBack(g_.candidateCallback, I_)) return rejectCandidate();
    if (cores_ && !g_.nonStrictPruning && nextCoreLevel()) return true;
    bool optimising = !g_.nonStrictPruning;
    g_.foundStableModel(I_);
    if (g_.backtrackSignal == MODEL_GENERATOR::STOP_SEARCH) return false;
    // Meeting every assumption, the answer set is optimal; unless it costs no more than
    // the well-founded part, when the others of its cost are enumerated here.
    if (cores_ && !g_.nonStrictPruning) return false;
    cores_ = false;
    if (!optimising) return blockModel();
    if (g_.nonStrictPruning) {
        // The optimum is met: the bound is relaxed to it, so what was learnt under the
        // stricter one goes, and this answer set is excluded as a whole.
        clause_.clear();
        for (uint32_t a : openAtoms_) clause_.push_back(literal(a, isTrue(I_[a])));
        return solver_.dropTainted() && solver_.addProgramClause(clause_);
    }
    // A better answer set is looked for near this one, also after restarts.
    solver_.keepPhases();
    boundConflict();
    return conflictStep(false);
}

// Propagation fixes the rest from the decisions: flipping the latest one leaves this
// answer set behind for good.
bool LEARNING_SEARCH::blockModel() { return solver_.flipLastDecision(); }

// A candidate that is no answer set, without a loop nogood, is left behind as an answer set
// is. While optimising, its decisions are excluded by a nogood, marked since they may owe
// their consequences to the bound.
bool LEARNING_SEARCH::rejectCandidate() {
    if (g_.nonStrictPruning) return solver_.flipLastDecision();
    clause_.clear();
    for (int l = solver_.decisionLevel(); l > 0; --l) clause_.push_back(negation(solver_.decisionAt(l)));
    return solver_.assertBlocking(clause_, true);
}

void LEARNING_SEARCH::buildModel() {
    for (uint32_t a : openAtoms_)
        I_.assign(a, solver_.value(literal(a, false)) == 1 ? TRUE_FROM_UNDEFINED : FALSE);
    I_.cost = baseCost_;
    for (uint32_t w : violated_) I_.cost.add(weak_[w].level, weak_[w].weight);
}

// --- stability ---

// --- statistics ---

void MODEL_GENERATOR::printLearnStatistics(std::ostream &out) const {
    const LearnStatistics &s = learnStatistics;
    out << "Decisions                 : " << s.decisions << '\n'
        << "Conflicts                 : " << s.conflicts << '\n'
        << "Learnt nogoods            : " << s.learnt << '\n'
        << "Loop nogoods              : " << s.loopNogoods << '\n'
        << "Deleted nogoods           : " << s.deleted << '\n'
        << "Restarts                  : " << s.restarts << '\n'
        << "Backjumps                 : " << s.backjumps << '\n'
        << "Backjump distance (mean)  : "
        << (s.backjumps ? double(s.backjumpDistance) / double(s.backjumps) : 0.0) << '\n'
        << "Backjump distance (max)   : " << s.longestBackjump << '\n';
}
