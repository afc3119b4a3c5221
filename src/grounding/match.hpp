// Matching of body literals during grounding: the substitution, the search cursor of one
// literal (cell), matching against the atom sets, the built-in predicates, and the
// instantiation of atoms under a substitution.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <vector>

#include "program/interpret.hpp"

// The number of distinct variables a rule may have during grounding.
constexpr unsigned kMaxVariables = 60;

// The binding of each variable of the rule being instantiated, by variable number; an
// unbound variable holds the null term.
using SUBSTITUTION = std::array<TERM, kMaxVariables>;

// Which atoms an IDB literal is matched against.
enum Range { RANGE_I = 1, RANGE_DELTA = 2, RANGE_I_AND_DELTA = 3 };

// Where the search of one positive body literal stands. The candidates of an IDB literal
// are, in this order, those of I.positive and I.undefined (ranges 1 and 3), then those
// of the delta's positive and undefined sets (ranges 2 and 3), each in atom order; only
// atoms that agree with the literal's bound arguments are candidates. An EDB literal
// reads EDB; built-ins and aggregates have no candidates.
class cell {
  public:
    cell(const ATOM &literal, const SUBSTITUTION &substitution, const INTERPRET &interpretation,
         const INTERPRET *delta, Range range);

    bool atEnd() const { return current_ == count_; }
    const ATOM &getSubstAtom() const { return *cursors_[current_]; }
    void goToNextSubstAtom() {
        cursors_[current_].advance();
        skipExhausted();
    }

    // Bit v: variable v occurs in the literal and was unbound when the cell was made, so
    // this literal binds it.
    uint64_t freeVariables;
    PREDICATE_NAMES::TYPE predicateType;
    // Where the enumeration of a built-in stands; 0 at creation.
    int counter1 = 0, counter2 = 0;

  private:
    void skipExhausted() {
        while (current_ < count_ && cursors_[current_].atEnd()) ++current_;
    }

    ATOMSET::FIND_RESULT cursors_[4];  // the selected sets, in candidate order
    uint8_t current_ = 0, count_ = 0;
};

// Binds the literal's free variables to the next candidate that agrees with its other
// arguments and returns true; false when no candidate is left. Built-ins go to
// MatchBuiltin.
bool Match(const ATOM &literal, cell &c, SUBSTITUTION &substitution);

// The next solution of a built-in literal, binding its free variables; false when there
// is none left. Unbound arguments of arithmetic built-ins range over 0...MaxInteger.
bool MatchBuiltin(const ATOM &literal, cell &c, SUBSTITUTION &substitution);

// Unbinds the variables that the literal's cell binds.
void Restore(const ATOM &literal, uint64_t freeVariables, SUBSTITUTION &substitution);

// The term with a bound variable replaced by its value; an unbound variable stays.
TERM substituted(const TERM &term, const SUBSTITUTION &substitution);
// The atom with every bound variable replaced by its value; unbound variables stay.
ATOM instantiate(const ATOM &atom, const SUBSTITUTION &substitution);
// The same arguments written into buffer, for lookups that need no atom of their own.
std::span<const TERM> instantiateParams(const ATOM &atom, const SUBSTITUTION &substitution,
                                        std::vector<TERM> &buffer);
