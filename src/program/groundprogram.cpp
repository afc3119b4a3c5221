#include "program/groundprogram.hpp"

#include <limits>

#include "program/failure.hpp"
#include "program/ginterpret.hpp"

namespace {

uint32_t atomIndex(GATOM atom) { return atom.getIndex(); }
uint32_t atomIndex(const GLITERAL &literal) { return literal.getAtom().getIndex(); }

// The number of atoms and literals of the whole program, repetitions included.
size_t literalCount(std::span<const GRULE> rules, std::span<const GCONSTRAINT> constraints,
                    std::span<const GWEAKCONSTRAINT> weakConstraints) {
    size_t count = 0;
    for (const GRULE &rule : rules)
        count +=
            (rule.getHead() ? rule.getHead()->size() : 0) + (rule.getBody() ? rule.getBody()->size() : 0);
    for (const GCONSTRAINT &constraint : constraints) count += constraint.size();
    for (const GWEAKCONSTRAINT &weak : weakConstraints) count += weak.size();
    return count;
}

}  // namespace

// Tells whether an atom is met for the first time in the current part.
class GROUND_PROGRAM::PART_FILTER {
  public:
    explicit PART_FILTER(unsigned atomCount) : seen_(atomCount, 0) {}
    void nextPart() { ++part_; }
    bool first(uint32_t atom) {
        if (atom >= seen_.size()) InternalError("ground atom outside the interpretation");
        if (seen_[atom] == part_) return false;
        seen_[atom] = part_;
        return true;
    }

  private:
    std::vector<uint32_t> seen_;  // per atom, the number of the last part it was met in
    uint32_t part_ = 0;
};

GROUND_PROGRAM::GROUND_PROGRAM(std::span<const GRULE> rules, std::span<const GCONSTRAINT> constraints,
                               std::span<const GWEAKCONSTRAINT> weakConstraints) {
    PART_FILTER filter(GINTERPRET::SIZE);
    atoms_.reserve(literalCount(rules, constraints, weakConstraints));
    rules_.reserve(rules.size());
    for (const GRULE &rule : rules) rules_.push_back(appendStatement(rule.getHead(), rule.getBody(), filter));
    constraintCount_ = static_cast<unsigned>(constraints.size());
    constraints_.reserve(constraints.size() + weakConstraints.size());
    for (const GCONSTRAINT &constraint : constraints)
        constraints_.push_back(appendStatement(nullptr, &constraint, filter));
    for (const GWEAKCONSTRAINT &weak : weakConstraints) {
        constraints_.push_back(appendStatement(nullptr, &weak, filter));
        if (!weak.getWeight().isInt() || !weak.getLevel().isInt() || weak.getWeight().getInt() < 0 ||
            weak.getLevel().getInt() < 1)
            InternalError("ground weak constraint without integer weight and level");
        weights_.push_back({static_cast<unsigned>(weak.getWeight().getInt()),
                            static_cast<unsigned>(weak.getLevel().getInt())});
        maxLevel_ = std::max(maxLevel_, weights_.back().level);
    }
}

GROUND_PROGRAM::SHAPE GROUND_PROGRAM::appendStatement(const GDISJUNCTION *head, const GCONJUNCTION *body,
                                                      PART_FILTER &filter) {
    SHAPE shape{static_cast<uint32_t>(atoms_.size()), {0, 0, 0}};
    if (head) shape.size[0] = appendPart(head->begin(), head->end(), filter);
    if (body) {
        shape.size[1] = appendPart(body->pos_begin(), body->pos_end(), filter);
        shape.size[2] = appendPart(body->neg_begin(), body->neg_end(), filter);
    }
    return shape;
}

template <class IT>
uint16_t GROUND_PROGRAM::appendPart(IT first, IT last, PART_FILTER &filter) {
    filter.nextPart();
    size_t begin = atoms_.size();
    for (; first != last; ++first)
        if (uint32_t atom = atomIndex(*first); filter.first(atom)) atoms_.push_back(atom);
    // The search counts the literals of a part in 16 bits.
    if (atoms_.size() - begin > std::numeric_limits<uint16_t>::max())
        InternalError("ground rule with more than 65535 literals in one part");
    return static_cast<uint16_t>(atoms_.size() - begin);
}

void OCCURRENCES::clear() {
    std::vector<uint32_t>().swap(start_);
    std::vector<uint32_t>().swap(items_);
}
