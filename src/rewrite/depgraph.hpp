// The dependency graph of a program: over predicates (DEPGRAPH<ATOM>) or over ground atoms
// (DEPGRAPH<GATOM>). It splits the program into strongly connected components numbered in
// evaluation order (a component comes after every component it depends on), hands each
// component its exit and recursive rules and its constraints, and answers whether a
// component is stratified, disjunctive, cyclic, head-cycle-free (HCF) or strongly HCF.
#pragma once

#include <cstdint>
#include <ostream>
#include <span>
#include <utility>
#include <vector>

#include "program/rule.hpp"

// Construction flags of DEPGRAPH, combined with '|'.
// Self-recursion is judged by predicate, and components print as predicate names.
inline constexpr unsigned DEPGRAPH_PREDICATE_LEVEL = 0x1;
// Negative edges and head edges also join components.
inline constexpr unsigned DEPGRAPH_ALL_EDGES = 0x10;
// The literals of each constraint are tied into one component.
inline constexpr unsigned DEPGRAPH_CONSTRAINT_EDGES = 0x100;
// Constraints are not distributed over the components.
inline constexpr unsigned DEPGRAPH_NO_COMPONENT_CONSTRAINTS = 0x1000;
// The component order also puts a predicate used under "not" before its user where it can.
inline constexpr unsigned DEPGRAPH_SPECIAL_ORDERING = 0x10000;

// Successor lists of a graph over nodes 0..n-1, in one flat array. Edges are collected with
// addEdge and laid out by freeze; each node keeps its successors in insertion order,
// duplicates included. An edge u->v means that v depends on u.
class ADJACENCY_LIST {
  public:
    void addEdge(unsigned from, unsigned to) { pending_.push_back({from, to}); }
    // Lays out the collected edges; every node index must lie below nodeCount.
    void freeze(unsigned nodeCount);

    unsigned nodeCount() const { return offsets_.empty() ? 0 : static_cast<unsigned>(offsets_.size() - 1); }
    std::span<const unsigned> successors(unsigned node) const {
        return std::span<const unsigned>(targets_).subspan(offsets_[node],
                                                           offsets_[node + 1] - offsets_[node]);
    }

  private:
    struct ARC {
        unsigned from, to;
    };
    std::vector<ARC> pending_;
    std::vector<unsigned> offsets_;  // successors of v: targets_[offsets_[v] .. offsets_[v+1])
    std::vector<unsigned> targets_;
};

// Receives the strongly connected components that DEPGRAPH_SCC finds and renumbers them
// into evaluation order.
class COMPONENT_FACTORY {
  public:
    static constexpr unsigned NONE = ~0u;  // component of a node slot that is not used

    // An edge between two different components, met during the search.
    struct WEAK_EDGE {
        unsigned from, to;
        bool treeEdge;
    };

    // A node slot that is not used never counts as a component.
    explicit COMPONENT_FACTORY(std::vector<uint8_t> usedNodes);

    // Numbers a node popped off the search stack when `completed` components (used or not)
    // are complete, itself included.
    void assign(unsigned node, unsigned completed);
    // Gives each weakly connected part consecutive numbers, every component a larger
    // number than those of the components it depends on.
    void preprocessComponents();
    // Reorders so that the source component of a negative edge comes before its target,
    // unless both lie on a common cycle. negativeEdges holds (from, to) node pairs.
    void specialOrdering(std::span<const std::pair<unsigned, unsigned>> negativeEdges);

    std::vector<unsigned> componentOf;
    std::vector<WEAK_EDGE> weakEdges;
    unsigned count = 0;
    unsigned nodeCount = 0;
    std::vector<uint8_t> used;
    unsigned unusedCount = 0;

  private:
    // Freezes graph over the components and groups them into its strongly connected
    // components; returns each component's position when the groups are listed in
    // completion order, each group's members by ascending (or descending) number.
    std::vector<unsigned> listByGroup(ADJACENCY_LIST &graph, bool descending) const;
    // Every used node gets count-1-position[its component].
    void renumber(const std::vector<unsigned> &position);
};

// Tarjan's strongly connected components, run without recursion so that long chains of
// dependencies cannot overflow the stack.
class DEPGRAPH_SCC {
  public:
    DEPGRAPH_SCC(const ADJACENCY_LIST &graph, COMPONENT_FACTORY &factory);
    // Searches from every unvisited node in ascending order; components are numbered in
    // completion order, so a component is numbered before every component it depends on.
    void compute();

  private:
    void visit(unsigned root);
    void open(unsigned node);
    // Completes node; true when it is the root of a component.
    bool close(unsigned node);

    struct FRAME {
        unsigned node, next;  // next: position of the next successor to look at
    };

    const ADJACENCY_LIST &graph_;
    COMPONENT_FACTORY &factory_;
    std::vector<FRAME> path_;                // the nodes of the current depth-first path
    std::vector<unsigned> discovery_, low_;  // 0: not visited
    std::vector<uint8_t> onStack_;
    std::vector<unsigned> stack_;
    unsigned counter_ = 0;
    unsigned completed_ = 0;
};

template <class A>
class DEPGRAPH {
  public:
    using LITERAL_T = TLITERAL<A>;
    using RULE_T = TRULE<A, LITERAL_T>;
    using CONSTRAINT_T = TCONSTRAINT<LITERAL_T>;

    static constexpr unsigned NONE = COMPONENT_FACTORY::NONE;

    // The rules of one component, pointing into the program the graph was built from:
    // exit rules first, then recursive rules, each in program order.
    struct SUBPROGRAM {
        std::span<const RULE_T *const> rules;
        size_t split;  // number of exit rules
        std::span<const RULE_T *const> exitRules() const { return rules.first(split); }
        std::span<const RULE_T *const> recursiveRules() const { return rules.subspan(split); }
    };

    // Builds the graph of rules (which must stay unchanged and alive while the graph is
    // used) and distributes copies of constraints. A constraint made only of negative
    // literals over atoms that no rule mentions can never be satisfied: unless
    // DEPGRAPH_NO_COMPONENT_CONSTRAINTS is set, it is dropped and recorded.
    DEPGRAPH(std::span<const RULE_T> rules, std::span<const CONSTRAINT_T> constraints, unsigned flags);

    // The node that stands for an atom: its predicate (an aggregate: its set atom's
    // predicate) over predicates, its index over ground atoms.
    static unsigned nodeOf(const A &atom);

    // The first atom seen for each node slot, null for a slot no rule mentions.
    const std::vector<const A *> &nodes() const { return nodes_; }
    unsigned componentCount() const { return count_; }
    // The component of a node; NONE for an empty or unknown slot.
    unsigned componentOf(unsigned node) const {
        return node < componentOf_.size() ? componentOf_[node] : NONE;
    }
    // The nodes of component c in ascending order.
    std::span<const unsigned> component(unsigned c) const {
        return slice(componentNodes_, componentStart_, c);
    }
    SUBPROGRAM subprogram(unsigned c) const {
        auto rules = std::span<const RULE_T *const>(componentRules_);
        return {rules.subspan(ruleStart_[2 * c], ruleStart_[2 * c + 2] - ruleStart_[2 * c]),
                ruleStart_[2 * c + 1] - ruleStart_[2 * c]};
    }
    // The constraints assigned to component c, in program order.
    std::span<const CONSTRAINT_T> componentConstraints(unsigned c) const {
        return slice(componentConstraints_, constraintStart_, c);
    }

    bool isStratified(unsigned c) const;
    bool isDisjunctive(unsigned c) const;
    // Self-recursive or with two or more nodes.
    bool isCyclic(unsigned c) const { return selfRecursive_[c] || component(c).size() >= 2; }
    bool isHCF(unsigned c) const { return !(isCyclic(c) && isDisjunctive(c)); }
    bool isStronglyHCF(unsigned c) const { return isHCF(c) && !selfRecursive_[c]; }

    // A constraint was found that no answer set can satisfy.
    bool hasUnsatisfiableConstraint() const { return unsatisfiableConstraint_; }

    // Whole-graph properties, computed on first use.
    bool isCyclic() const;
    bool isHCF() const;
    bool isStronglyHCF() const;

    // The printout of --depgraph; the adjacency matrix goes to standard output.
    void debug(std::ostream &out) const;

  private:
    template <class T>
    static std::span<const T> slice(const std::vector<T> &items, const std::vector<unsigned> &start,
                                    unsigned c) {
        return std::span<const T>(items).subspan(start[c], start[c + 1] - start[c]);
    }

    bool hasNode(unsigned node) const { return node < nodes_.size() && nodes_[node]; }
    bool isAggregateLiteral(const LITERAL_T &literal) const;
    unsigned registerNode(const A &atom);
    void readAtomsFromRules(std::span<const RULE_T> rules);
    std::vector<uint8_t> buildGraph(std::span<const RULE_T> rules);
    void addHead(const TDISJUNCTION<A> &head);
    void insertConstraintsIntoGraph(std::span<const CONSTRAINT_T> constraints);
    void computeComponents(bool specialOrdering);
    void computeAllComponentSubprograms(std::span<const RULE_T> rules,
                                        const std::vector<uint8_t> &ruleSelfRecursive);
    void computeAllComponentConstraints(std::span<const CONSTRAINT_T> constraints);
    void computeComponentKinds() const;
    void printAdjacencyMatrix() const;

    bool predicateLevel_, allEdges_, aggregatesExist_;
    ADJACENCY_LIST adjacency_;
    std::vector<const A *> nodes_;
    // (from, to): a literal under "not" and a head atom of its rule.
    std::vector<std::pair<unsigned, unsigned>> negativeEdges_;
    // The nodes of the heads with two or more atoms, head after head; head h occupies
    // headNodes_[headStart_[h] .. headStart_[h+1]). Kept instead of an edge per pair of
    // head atoms, which would grow with the square of a head's length.
    std::vector<unsigned> headNodes_, headStart_{0};

    unsigned count_ = 0;
    std::vector<unsigned> componentOf_;
    std::vector<unsigned> componentStart_, componentNodes_;
    std::vector<uint8_t> selfRecursive_;
    std::vector<unsigned> ruleStart_;  // component c: exit rules from 2c, recursive rules from 2c+1
    std::vector<const RULE_T *> componentRules_;
    std::vector<unsigned> constraintStart_;
    std::vector<CONSTRAINT_T> componentConstraints_;
    bool unsatisfiableConstraint_ = false;

    mutable std::vector<uint8_t> unstratified_, disjunctive_;  // filled on first use
    mutable bool componentKindsComputed_ = false;
    mutable int8_t cyclicCache_ = -1, hcfCache_ = -1, stronglyHcfCache_ = -1;
};

extern template class DEPGRAPH<ATOM>;
extern template class DEPGRAPH<GATOM>;
