// The ground program in the layout that the search walks: the atoms of every rule,
// constraint and weak constraint in one flat array, each statement an offset range split
// into head, positive body and negative body; and the per-atom occurrence lists over it.
// Statement number r is element r of the vectors the program was built from.
#pragma once

#include <cstdint>
#include <ranges>
#include <span>
#include <vector>

#include "program/rule.hpp"

class GROUND_PROGRAM {
  public:
    // Repeated atoms within one head or one body part are kept once: "a v a :- b, b." is
    // laid out as "a :- b.".
    GROUND_PROGRAM(std::span<const GRULE> rules, std::span<const GCONSTRAINT> constraints,
                   std::span<const GWEAKCONSTRAINT> weakConstraints);

    unsigned ruleCount() const { return static_cast<unsigned>(rules_.size()); }
    std::span<const uint32_t> head(unsigned r) const { return part(rules_[r], 0); }
    std::span<const uint32_t> posBody(unsigned r) const { return part(rules_[r], 1); }
    std::span<const uint32_t> negBody(unsigned r) const { return part(rules_[r], 2); }

    // Constraints come first, then the weak constraints: weak constraint w is number
    // constraintCount() + w, so that both share one set of counters and derivations.
    unsigned constraintCount() const { return constraintCount_; }
    unsigned allConstraintCount() const { return static_cast<unsigned>(constraints_.size()); }
    bool isWeak(unsigned c) const { return c >= constraintCount_; }
    // The numbers of the weak constraints.
    auto weakConstraints() const { return std::views::iota(constraintCount_, allConstraintCount()); }
    std::span<const uint32_t> posLiterals(unsigned c) const { return part(constraints_[c], 1); }
    std::span<const uint32_t> negLiterals(unsigned c) const { return part(constraints_[c], 2); }
    // Weight in thousandths and level (from 1) of constraint c, which must be weak.
    unsigned weight(unsigned c) const { return weights_[c - constraintCount_].weight; }
    unsigned level(unsigned c) const { return weights_[c - constraintCount_].level; }

    // The highest weak-constraint level used (0 without weak constraints).
    unsigned maxLevel() const { return maxLevel_; }

  private:
    struct SHAPE {
        uint32_t begin;
        uint16_t size[3];  // head, positive part, negative part
    };
    struct WEIGHT {
        unsigned weight, level;
    };

    std::span<const uint32_t> part(const SHAPE &shape, unsigned p) const {
        uint32_t begin = shape.begin;
        for (unsigned i = 0; i < p; ++i) begin += shape.size[i];
        return std::span<const uint32_t>(atoms_).subspan(begin, shape.size[p]);
    }
    class PART_FILTER;
    // Appends the atoms of one part, each once, and returns their number.
    template <class IT>
    uint16_t appendPart(IT first, IT last, PART_FILTER &filter);
    SHAPE appendStatement(const GDISJUNCTION *head, const GCONJUNCTION *body, PART_FILTER &filter);

    std::vector<uint32_t> atoms_;
    std::vector<SHAPE> rules_, constraints_;
    std::vector<WEIGHT> weights_;
    unsigned constraintCount_ = 0, maxLevel_ = 0;
};

// For every atom, the statements in which it occurs, by position: in a rule head, a positive
// or negative rule body, a positive or negative literal of a constraint or of a weak
// constraint. Each list is in statement order. All lists of one atom lie side by side in
// one flat array, so that the propagation of an atom finds them in one place.
//
// The head and positive-body lists are each split into a front part and the rest: a rule
// goes to the front part when inFront(rule, atom) says so.
class OCCURRENCES {
  public:
    enum LIST : unsigned { HEAD, POS_BODY, NEG_BODY, POS_CONSTRAINT, NEG_CONSTRAINT, POS_WEAK, NEG_WEAK };

    template <class IN_FRONT>
    void build(const GROUND_PROGRAM &program, unsigned atomCount, IN_FRONT inFront);
    void clear();

    std::span<const uint32_t> of(uint32_t atom, LIST list) const {
        return range(atom, FIRST_SLOT[list], FIRST_SLOT[list + 1]);
    }
    // The front part of a HEAD or POS_BODY list.
    std::span<const uint32_t> front(uint32_t atom, LIST list) const {
        return range(atom, FIRST_SLOT[list], FIRST_SLOT[list] + 1);
    }
    // Whether the atom occurs anywhere but in rule heads.
    bool occursInBody(uint32_t atom) const { return !range(atom, FIRST_SLOT[POS_BODY], SLOTS).empty(); }

  private:
    // The slots of one atom, in the order of LIST; the head and positive-body lists take two.
    enum SLOT : unsigned {
        HEAD_FRONT,
        HEAD_REST,
        POS_FRONT,
        POS_REST,
        NEG,
        POS_C,
        NEG_C,
        POS_W,
        NEG_W,
        SLOTS
    };
    static constexpr unsigned FIRST_SLOT[] = {HEAD_FRONT, POS_FRONT, NEG, POS_C, NEG_C, POS_W, NEG_W, SLOTS};

    std::span<const uint32_t> range(uint32_t atom, unsigned from, unsigned to) const {
        size_t base = size_t(atom) * SLOTS;
        return std::span<const uint32_t>(items_).subspan(start_[base + from],
                                                         start_[base + to] - start_[base + from]);
    }

    std::vector<uint32_t> start_;  // start_[atom * SLOTS + slot]; the last entry is the total
    std::vector<uint32_t> items_;
};

// Lays the lists out like a counting sort: one pass counts the entries of every slot, the
// prefix sums turn the counts into starts, and a second pass fills each slot, using its
// start as the cursor. A cursor ends where the next slot starts, so shifting the array by
// one entry restores the starts.
template <class IN_FRONT>
void OCCURRENCES::build(const GROUND_PROGRAM &program, unsigned atomCount, IN_FRONT inFront) {
    auto forEach = [&](auto visit) {
        for (uint32_t r = 0; r < program.ruleCount(); ++r) {
            for (uint32_t a : program.head(r)) visit(a, inFront(r, a) ? HEAD_FRONT : HEAD_REST, r);
            for (uint32_t a : program.posBody(r)) visit(a, inFront(r, a) ? POS_FRONT : POS_REST, r);
            for (uint32_t a : program.negBody(r)) visit(a, NEG, r);
        }
        for (uint32_t c = 0; c < program.allConstraintCount(); ++c) {
            for (uint32_t a : program.posLiterals(c)) visit(a, program.isWeak(c) ? POS_W : POS_C, c);
            for (uint32_t a : program.negLiterals(c)) visit(a, program.isWeak(c) ? NEG_W : NEG_C, c);
        }
    };
    start_.assign(size_t(atomCount) * SLOTS + 1, 0);
    forEach([&](uint32_t atom, unsigned slot, uint32_t) { ++start_[size_t(atom) * SLOTS + slot + 1]; });
    for (size_t i = 1; i < start_.size(); ++i) start_[i] += start_[i - 1];
    items_.resize(start_.back());
    forEach([&](uint32_t atom, unsigned slot, uint32_t statement) {
        items_[start_[size_t(atom) * SLOTS + slot]++] = statement;
    });
    for (size_t i = start_.size() - 1; i > 0; --i) start_[i] = start_[i - 1];
    start_[0] = 0;
}
