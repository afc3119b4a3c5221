// The conflict-driven search (--learn): the ground program as nogoods of its completion,
// loop nogoods from the unfounded sets of candidates, and weak constraints as a cost bound
// whose violations are nogoods. It reports answer sets through the generator's callbacks,
// as the look-ahead search does.
#pragma once

#include <cstdint>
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

  private:
    // --- translation ---
    bool translate();
    LIT literal(uint32_t atom, bool negative) const { return makeLit(atom, negative); }
    // The literal that stands for rule r's body: a constant, its one literal, or a new variable.
    bool translateBody(uint32_t r, LIT &body);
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
    void fire(uint32_t r);
    void clearSet();
    bool propagateUnfounded(bool &assigned);
    // The loop nogood of set, whose atoms are those marked in inSet_, into clause_: false
    // when no atom of it is true or open, or some rule has no literal that blocks it.
    bool loopNogood(std::span<const uint32_t> set);
    bool blockTrueBody(uint32_t r);
    Verdict checkByGenerator();
    void buildModel();
    bool rejectCandidate();
    bool blockModel();
    bool conflictStep(bool keep);
    bool exceedsBound() const;
    void boundConflict();
    void pushClauseLit(LIT l);

    MODEL_GENERATOR &g_;
    GINTERPRET &I_;
    NOGOOD_SOLVER solver_;
    uint32_t atomCount_ = 0;
    LIT true_ = 0;
    std::vector<uint32_t> openAtoms_;  // atoms the well-founded pass left open
    std::vector<LIT> bodyLit_;         // per rule
    std::vector<LIT> clause_;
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
    COST baseCost_;                   // the cost of the well-founded consequences

    // Stability: the true atoms not yet derived, and per rule its positive body atoms among them.
    bool shifted_ = false;
    std::vector<uint8_t> wasMustBeTrue_, inSet_;
    std::vector<uint32_t> checkedAtoms_, cyclicAtoms_;
    std::vector<uint32_t> pending_, readyRules_, worklist_, setAtoms_, ruleStamp_;
    GATOMSET trueAtoms_;
};
