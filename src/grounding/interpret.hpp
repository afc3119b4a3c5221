// Sets of ground atoms kept per predicate during grounding, and the interpretation of
// the grounding: atoms true for certain and atoms derivable but undefined.
#pragma once

#include <ostream>
#include <set>
#include <vector>

#include "program/rule.hpp"

// The atoms of one predicate in atom order.
class ATOMSET {
  public:
    using const_iterator = std::set<ATOM>::const_iterator;

    // A cursor over one predicate's atoms; at its end when current equals end.
    struct FIND_RESULT {
        const_iterator current, end;
        bool atEnd() const { return current == end; }
        const ATOM &operator*() const { return *current; }
        void advance() { ++current; }
    };

    bool add(const ATOM &atom) { return atoms_.insert(atom).second; }
    bool erase(const ATOM &atom) { return atoms_.erase(atom) > 0; }
    bool contains(const ATOM &atom) const { return atoms_.count(atom) > 0; }
    void clear() { atoms_.clear(); }
    size_t size() const { return atoms_.size(); }
    bool empty() const { return atoms_.empty(); }
    const_iterator begin() const { return atoms_.begin(); }
    const_iterator end() const { return atoms_.end(); }

  private:
    std::set<ATOM> atoms_;
};

// One ATOMSET per predicate index, grown on insertion to the size of the predicate table.
class VATOMSET {
  public:
    // Positions result on the first atom of atom's predicate; arguments play no role.
    void find(const ATOM &atom, ATOMSET::FIND_RESULT &result) const;
    bool contains(const ATOM &atom) const;
    bool add(const ATOM &atom);
    bool erase(const ATOM &atom);
    // Erases every atom, keeping the slots.
    void clear();
    // The atoms of one predicate (empty when it has none).
    const ATOMSET &ofPredicate(unsigned predicate) const;
    size_t slots() const { return sets_.size(); }
    size_t size() const;

    // Every atom, predicate slots in index order, atoms in set order.
    template <class F>
    void forEach(F &&f) const {
        for (const ATOMSET &set : sets_)
            for (const ATOM &atom : set) f(atom);
    }

  private:
    std::vector<ATOMSET> sets_;
};

// The interpretation of the grounding. An atom is never in both sets.
class INTERPRET {
  public:
    VATOMSET positive;   // true in every answer set
    VATOMSET undefined;  // derivable, not certain

    // Inserts the atom into positive and removes it from undefined.
    void addPositive(const ATOM &atom, bool = false);
    bool isTrue(const LITERAL &literal) const;
    void clear() {
        positive.clear();
        undefined.clear();
    }
};

std::ostream &operator<<(std::ostream &out, const INTERPRET &interpretation);

// The facts of EDB predicates: filled by the parser and the ODBC import, read by grounding.
extern VATOMSET EDB;
// What grounding derived: certain atoms (printed as facts of every answer set) and the
// undefined atoms that occur in the heads of the ground rules kept.
extern INTERPRET I;
