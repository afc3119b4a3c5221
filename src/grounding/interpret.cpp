/*
 * Ground atoms are kept in one ordered set per predicate index, and an interpretation pairs two
 * such stores, certain and undefined. Reads and erasures accept a predicate that has no slot yet;
 * only insertion creates slots.
 */
#include "grounding/interpret.hpp"

VATOMSET EDB;
INTERPRET I;

namespace {
// Lets ofPredicate return a reference for a predicate without a slot; find is then at its end at
// once.
const ATOMSET emptySet;
}

void VATOMSET::find(const ATOM &atom, ATOMSET::FIND_RESULT &result) const {
    const ATOMSET &set = ofPredicate(atom.getIndex());
    result.current = set.begin();
    result.end = set.end();
}

const ATOMSET &VATOMSET::ofPredicate(unsigned predicate) const {
    return predicate < sets_.size() ? sets_[predicate] : emptySet;
}

bool VATOMSET::contains(const ATOM &atom) const { return ofPredicate(atom.getIndex()).contains(atom); }

bool VATOMSET::add(const ATOM &atom) {
    // Growing can relocate the sets, so hold no ofPredicate reference or find cursor across an
    // insertion.
    if (sets_.size() < ATOM::Predicates.size()) sets_.resize(ATOM::Predicates.size());
    return sets_[atom.getIndex()].add(atom);
}

bool VATOMSET::erase(const ATOM &atom) {
    return atom.getIndex() < sets_.size() && sets_[atom.getIndex()].erase(atom);
}

void VATOMSET::clear() {
    for (ATOMSET &set : sets_) set.clear();
}

size_t VATOMSET::size() const {
    size_t n = 0;
    for (const ATOMSET &set : sets_) n += set.size();
    return n;
}

void INTERPRET::addPositive(const ATOM &atom, bool) {
    positive.add(atom);
    undefined.erase(atom);
}

bool INTERPRET::isTrue(const LITERAL &literal) const {
    const ATOM &atom = literal.getAtom();
    if (!literal.isNegative()) return positive.contains(atom);
    // With p undefined, neither p nor its negation is true.
    return !positive.contains(atom) && !undefined.contains(atom);
}

std::ostream &operator<<(std::ostream &out, const INTERPRET &interpretation) {
    out << "< {";
    interpretation.positive.forEach([&](const ATOM &a) { out << a << ' '; });
    out << "} , {";
    interpretation.undefined.forEach([&](const ATOM &a) { out << a << ' '; });
    return out << "} >";
}
