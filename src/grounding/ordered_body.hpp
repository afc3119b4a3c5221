// The order in which the grounding matches the literals of a body, and the range (which
// atoms a literal reads) of each literal during semi-naive evaluation.
#pragma once

#include <cstdint>
#include <vector>

#include "grounding/match.hpp"
#include "program/rule.hpp"

// How the grounder orders and evaluates bodies, copied once from the options.
struct GroundingSettings {
    bool semiNaive = true;  // a recursive rule reads the new atoms of the last iteration
    // 0: body order, only built-ins and aggregates move right to where they can be
    // evaluated (a comparison never does); 1: also smallest literals first; 2: also by
    // estimated selectivity of the joins.
    int reorder = 2;
};

/*
 * Selectivities: for each argument position of a predicate, the number of distinct values
 * at that position. They are counted once for a predicate whose atoms are all known (EDB,
 * or its component is grounded); for a predicate still being computed, with n arguments
 * and an estimated b atoms, every position is taken to hold b^(1/n) values.
 */
class DBDICTIONARY {
  public:
    // The value for column of atom's predicate; 1 when atom holds a constant there.
    double getSelectivity(const ATOM &atom, bool complete, unsigned column, double base);

  private:
    void computeSelectivity(const ATOM &atom, bool complete, double base);

    std::vector<uint8_t> computed_;                 // by predicate: the counts are final
    std::vector<std::vector<double>> selectivity_;  // by predicate, by position
    std::vector<uint8_t> seen_;                     // scratch: by constant, while counting one position
};

// The grounding's per-predicate counters that an ordering reads, indexed by predicate.
struct PREDICATE_COUNTS {
    const std::vector<unsigned> &sizes;        // atoms known so far (EDB facts and I)
    const std::vector<unsigned> *deltaCounts;  // atoms in the input delta; null without one
    const std::vector<uint8_t> &complete;      // the predicate's component is evaluated
    DBDICTIONARY &dictionary;
};

/*
 * Ranges. An exit rule or a constraint reads I only (range 1) in every literal. In a
 * recursive rule a literal is recursive when it is positive, over an IDB predicate, and
 * its predicate is not complete; the others read I only. With semi-naive evaluation the
 * first recursive literal is the delta literal, reading the input delta only (range 2; in
 * iteration 0 it reads I and the delta, range 3, because I may already hold atoms of the
 * component that no rule of it has joined yet); every later recursive literal reads both.
 * Reorder then moves the delta role one recursive literal on: the old delta literal reads
 * the old atoms only. With recursive literals r1, r2 in iteration k > 0 the passes are
 *   pass 1: r1 delta,  r2 I+delta
 *   pass 2: r1 I,      r2 delta
 * so that every instance that uses a new atom is found exactly once: in the pass of its
 * first recursive literal that reads a new atom.
 *
 * Order. At level 0 it is the body order, positive literals first. Level 1 places each
 * positive literal in front of the literals with more candidates (an isolated literal,
 * whose variables occur nowhere else, goes last: it only multiplies the instances).
 * Level 2 then picks, position by position, the literal with the smallest estimated
 * number of matches given the variables bound so far (see AdvancedReordering). At every
 * level a built-in, a negative literal or an aggregate is only matched once the variables
 * it reads are bound: levels 0 and 1 move it right until they are, level 2 never picks it
 * earlier. Example: big(X,Y), big(Y,Z), small(X) becomes small(X), big(X,Y), big(Y,Z).
 */
class OrderedBody {
  public:
    static constexpr int NONE = -1;

    OrderedBody(const CONJUNCTION &body, const PREDICATE_COUNTS &counts, bool exitRule, unsigned iteration,
                const GroundingSettings &settings);

    const CONJUNCTION &body() const { return body_; }
    unsigned literalCount() const { return static_cast<unsigned>(order_.size()); }
    // The literal matched at a position of the order, and the atoms it reads.
    const LITERAL &literalAt(unsigned position) const { return body_[order_[position]]; }
    Range rangeAt(unsigned position) const { return range_[order_[position]]; }
    unsigned bodyIndexAt(unsigned position) const { return order_[position]; }

    // A comparison must stay in front of the literals that bind its variables: the body
    // cannot be grounded.
    bool unboundComparison() const { return unboundComparison_; }
    // No instance is possible with the current delta literal.
    bool noGround() const { return noGround_; }
    // No instance is possible with this delta literal or any later one.
    bool finished() const { return finished_; }
    // A later recursive literal can still take the delta role.
    bool canReorder() const { return deltaLiteral_ != NONE && deltaLiteral_ != lastRecursive_ && !finished_; }
    // Gives the delta role to the next recursive literal; requires canReorder().
    void Reorder();

  private:
    // Estimated number of candidates of the literal at body index i under its range.
    unsigned getSize(unsigned i) const;
    unsigned getSizeBuiltin(const ATOM &builtin, uint64_t bound) const;
    void countOccurrences();
    bool isIsolated(unsigned i) const;
    void placeLiterals();
    void orderLiterals();
    // The number of arguments of the literal at i that are constants or bound variables.
    unsigned getNumberBound(unsigned i, uint64_t bound) const;
    void AdvancedReordering();
    void moveSimpleBuiltins(unsigned regionEnd);
    double weight(unsigned i, uint64_t bound, const std::vector<double> &current, unsigned &size,
                  unsigned &numberBound);
    double selectivity(unsigned i, unsigned column);
    // Moves built-ins right to where their variables are bound; without allowMove a
    // comparison over unbound variables is recorded and ends the ordering.
    void reorderBuiltins(bool allowMove);
    void findAggregateInputs();
    // The literal at body index i can be matched with the variables of bound bound.
    bool isReady(unsigned bodyIndex, uint64_t bound) const;
    bool moveBuiltinRight(unsigned position, uint64_t bound);

    const CONJUNCTION &body_;
    PREDICATE_COUNTS counts_;
    std::vector<unsigned> order_;   // body indices in matching order
    std::vector<Range> range_;      // by body index
    std::vector<uint64_t> inputs_;  // by body index: the variables a positive aggregate reads
    GroundingSettings settings_;
    bool hasBuiltin_ = false;
    std::vector<unsigned> occurrences_;  // by variable: occurrences in the body
    std::vector<double> domain_;         // by variable: the largest selectivity of its positions
    unsigned isolatedCount_ = 0;         // isolated literals, last in the order
    int deltaLiteral_ = NONE;            // body index of the literal that reads the delta only
    int lastRecursive_ = NONE;
    bool noGround_ = false;
    bool finished_ = false;
    bool unboundComparison_ = false;
};
