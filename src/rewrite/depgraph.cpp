#include "rewrite/depgraph.hpp"

#include <algorithm>
#include <cassert>
#include <iostream>
#include <ranges>
#include <type_traits>

#include "program/aggregate.hpp"

namespace {

constexpr unsigned NONE = COMPONENT_FACTORY::NONE;

// Lays items 0..n-1 out bucket by bucket in one flat array, keeping their order inside a
// bucket. bucketOf(i) is a bucket below buckets, or NONE for an item left out. Fills start
// (where each bucket begins, then the total) and returns each item's slot (NONE if left out).
template <class BUCKET_OF>
std::vector<unsigned> layOutByBucket(size_t n, unsigned buckets, BUCKET_OF bucketOf,
                                     std::vector<unsigned> &start) {
    start.assign(buckets + 1, 0);
    for (size_t i = 0; i < n; ++i)
        if (unsigned b = bucketOf(i); b != NONE) ++start[b + 1];
    for (unsigned b = 0; b < buckets; ++b) start[b + 1] += start[b];
    std::vector<unsigned> next(start.begin(), start.end() - 1), slot(n, NONE);
    for (size_t i = 0; i < n; ++i)
        if (unsigned b = bucketOf(i); b != NONE) slot[i] = next[b]++;
    return slot;
}

}  // namespace

// --- adjacency lists ---

void ADJACENCY_LIST::freeze(unsigned nodeCount) {
    std::vector<unsigned> slot = layOutByBucket(
        pending_.size(), nodeCount, [&](size_t i) { return pending_[i].from; }, offsets_);
    targets_.resize(pending_.size());
    for (size_t i = 0; i < pending_.size(); ++i) targets_[slot[i]] = pending_[i].to;
    std::vector<ARC>().swap(pending_);
}

// --- strongly connected components ---

DEPGRAPH_SCC::DEPGRAPH_SCC(const ADJACENCY_LIST &graph, COMPONENT_FACTORY &factory)
    : graph_(graph), factory_(factory) {}

void DEPGRAPH_SCC::compute() {
    unsigned n = graph_.nodeCount();
    assert(n == factory_.nodeCount);
    discovery_.assign(n, 0);
    low_.assign(n, 0);
    onStack_.assign(n, 0);
    stack_.clear();
    counter_ = completed_ = 0;
    for (unsigned v = 0; v < n; ++v)
        if (!discovery_[v]) visit(v);
}

// The depth-first search keeps one frame per node on the current path: the node and the
// position of its next successor. Popping a frame does in the parent what returning from
// a recursive call would: record a tree edge into a component that just completed, and
// take over the child's low-link. Weak edges are recorded as the search meets them, so
// their order is that of the recursive formulation. Example: a->b, b->a, b->c gives the
// path a, b; b's successor a lowers low[b] to discovery[a]; c completes as a component of
// its own (tree edge b->c); b is no root; a completes the component {a, b}.
void DEPGRAPH_SCC::visit(unsigned root) {
    open(root);
    path_.push_back({root, 0});
    while (!path_.empty()) {
        FRAME &frame = path_.back();
        unsigned v = frame.node;
        std::span<const unsigned> successors = graph_.successors(v);
        if (frame.next < successors.size()) {
            unsigned w = successors[frame.next++];
            if (!discovery_[w]) {
                open(w);
                path_.push_back({w, 0});
            } else if (discovery_[w] < discovery_[v]) {
                if (onStack_[w])
                    low_[v] = std::min(low_[v], discovery_[w]);
                else if (discovery_[w] < low_[v])
                    factory_.weakEdges.push_back({v, w, false});
            }
            continue;
        }
        bool isRoot = close(v);
        path_.pop_back();
        if (path_.empty()) break;
        unsigned parent = path_.back().node;
        if (isRoot) factory_.weakEdges.push_back({parent, v, true});
        low_[parent] = std::min(low_[parent], low_[v]);
    }
}

void DEPGRAPH_SCC::open(unsigned node) {
    discovery_[node] = low_[node] = ++counter_;
    stack_.push_back(node);
    onStack_[node] = 1;
}

bool DEPGRAPH_SCC::close(unsigned node) {
    if (low_[node] != discovery_[node]) return false;
    ++completed_;
    unsigned popped;
    do {
        popped = stack_.back();
        stack_.pop_back();
        factory_.assign(popped, completed_);
        onStack_[popped] = 0;
    } while (popped != node);
    return true;
}

// --- component numbering ---

COMPONENT_FACTORY::COMPONENT_FACTORY(std::vector<uint8_t> usedNodes)
    : componentOf(usedNodes.size(), NONE),
      nodeCount(static_cast<unsigned>(usedNodes.size())),
      used(std::move(usedNodes)) {}

void COMPONENT_FACTORY::assign(unsigned node, unsigned completed) {
    if (used[node]) {
        componentOf[node] = completed - unusedCount - 1;
        count = std::max(count, completed - unusedCount);
    } else {
        componentOf[node] = NONE;
        ++unusedCount;
    }
}

std::vector<unsigned> COMPONENT_FACTORY::listByGroup(ADJACENCY_LIST &graph, bool descending) const {
    graph.freeze(count);
    COMPONENT_FACTORY groups(std::vector<uint8_t>(count, 1));
    DEPGRAPH_SCC(graph, groups).compute();
    auto member = [&](size_t k) { return static_cast<unsigned>(descending ? count - 1 - k : k); };
    std::vector<unsigned> start;
    std::vector<unsigned> slot = layOutByBucket(
        count, groups.count, [&](size_t k) { return groups.componentOf[member(k)]; }, start);
    std::vector<unsigned> position(count);
    for (unsigned k = 0; k < count; ++k) position[member(k)] = slot[k];
    return position;
}

void COMPONENT_FACTORY::renumber(const std::vector<unsigned> &position) {
    for (unsigned n = 0; n < nodeCount; ++n)
        if (used[n]) componentOf[n] = count - 1 - position[componentOf[n]];
}

// The search numbered a component before the components it depends on. Listing the
// weakly connected groups one after another and turning the numbers around gives every
// group a block of consecutive numbers, dependencies first.
void COMPONENT_FACTORY::preprocessComponents() {
    if (count == 0) return;
    ADJACENCY_LIST undirected;
    for (const WEAK_EDGE &edge : weakEdges) {
        unsigned from = componentOf[edge.from], to = componentOf[edge.to];
        undirected.addEdge(from, to);
        undirected.addEdge(to, from);
    }
    renumber(listByGroup(undirected, false));
}

// Each negative edge between two components becomes a component edge, once per pair of
// components whichever its direction (the first occurrence wins); with the weak edges the
// component graph then also carries every positive dependency. Its strongly connected
// groups, each listed from its highest component number down, give the new order: a group
// completes before the groups it depends on, and inside a group (components on a common
// cycle through negation) the previous relative order stays.
void COMPONENT_FACTORY::specialOrdering(std::span<const std::pair<unsigned, unsigned>> negativeEdges) {
    std::vector<std::pair<uint64_t, unsigned>> keyed;  // (unordered component pair, edge number)
    for (unsigned i = 0; i < negativeEdges.size(); ++i) {
        unsigned from = componentOf[negativeEdges[i].first], to = componentOf[negativeEdges[i].second];
        if (from != to) keyed.push_back({uint64_t{std::min(from, to)} << 32 | std::max(from, to), i});
    }
    if (keyed.empty()) return;
    std::sort(keyed.begin(), keyed.end());
    std::vector<uint8_t> added(negativeEdges.size(), 0);
    for (size_t k = 0; k < keyed.size(); ++k)
        if (k == 0 || keyed[k].first != keyed[k - 1].first) added[keyed[k].second] = 1;

    ADJACENCY_LIST graph;
    for (unsigned i = 0; i < negativeEdges.size(); ++i)
        if (added[i])
            graph.addEdge(componentOf[negativeEdges[i].first], componentOf[negativeEdges[i].second]);
    for (const WEAK_EDGE &edge : weakEdges) graph.addEdge(componentOf[edge.from], componentOf[edge.to]);
    renumber(listByGroup(graph, true));
}

// --- aggregates: what the graph sees inside an aggregate atom ---

namespace {

bool isAggregate(const ATOM &atom) { return atom.isAggregate(); }
bool isAggregate(GATOM atom) { return atom.getTheRealOne().isAggregate(); }

// Whether the predicate table holds an aggregate function at all. Without one no atom is an
// aggregate, and a large ground graph need not look every atom up in the ground-atom table.
bool aggregatePredicatesExist() {
    for (unsigned p = 0; p < ATOM::Predicates.size(); ++p)
        if (ATOM::Predicates.getType(p) == PREDICATE_NAMES::TYPE_AGGREGATE) return true;
    return false;
}

// The atom that an aggregate literal stands for over predicates: the single literal of its
// set conjunction.
const ATOM &aggregateSetAtom(const ATOM &aggregate) {
    return aggregate.getAggregate().getFunction().conjunction[0].getAtom();
}

// Calls visit for every ground atom of a ground aggregate atom's ground set.
template <class VISIT>
void forEachGroundSetAtom(GATOM aggregate, VISIT visit) {
    const AGGREGATEFUNCTION &function = aggregate.getTheRealOne().getAggregate().getFunction();
    if (function.groundSet)
        for (const GROUND_SET_ELEMENT &element : *function.groundSet) visit(element.atom);
}

// --- node mapping: where the graph over predicates and the graph over ground atoms differ ---

// The atom that stands for a literal's atom: over predicates an aggregate is represented
// by its set atom; over ground atoms every atom stands for itself.
const ATOM &representative(const ATOM &atom) { return isAggregate(atom) ? aggregateSetAtom(atom) : atom; }
const GATOM &representative(const GATOM &atom) { return atom; }

// Whether body atom b makes a rule with head atom h self-recursive.
bool selfRecursiveMatch(const ATOM &b, const ATOM &h, bool predicateLevel) {
    const ATOM &r = representative(b);
    return predicateLevel ? r.getIndex() == h.getIndex() : r == h;
}
bool selfRecursiveMatch(GATOM b, GATOM h, bool predicateLevel) { return predicateLevel || b == h; }

const std::string &predicateName(const ATOM &atom) { return atom.getPredName(); }
const std::string &predicateName(GATOM atom) { return atom.getTheRealOne().getPredName(); }

// Reads a cached boolean, computing it on first use; -1 means not yet computed.
template <class COMPUTE>
bool cached(int8_t &cache, COMPUTE compute) {
    if (cache < 0) cache = compute() ? 1 : 0;
    return cache == 1;
}

}  // namespace

// --- construction ---

template <class A>
unsigned DEPGRAPH<A>::nodeOf(const A &atom) {
    return representative(atom).getIndex();
}

template <class A>
DEPGRAPH<A>::DEPGRAPH(std::span<const RULE_T> rules, std::span<const CONSTRAINT_T> constraints,
                      unsigned flags)
    : predicateLevel_(flags & DEPGRAPH_PREDICATE_LEVEL),
      allEdges_(flags & DEPGRAPH_ALL_EDGES),
      aggregatesExist_(aggregatePredicatesExist()) {
    readAtomsFromRules(rules);
    std::vector<uint8_t> ruleSelfRecursive = buildGraph(rules);
    if (flags & DEPGRAPH_CONSTRAINT_EDGES) insertConstraintsIntoGraph(constraints);
    adjacency_.freeze(static_cast<unsigned>(nodes_.size()));
    computeComponents(flags & DEPGRAPH_SPECIAL_ORDERING);
    computeAllComponentSubprograms(rules, ruleSelfRecursive);
    bool distribute = !(flags & DEPGRAPH_NO_COMPONENT_CONSTRAINTS);
    computeAllComponentConstraints(distribute ? constraints : std::span<const CONSTRAINT_T>());
}

template <class A>
bool DEPGRAPH<A>::isAggregateLiteral(const LITERAL_T &literal) const {
    return aggregatesExist_ && isAggregate(literal.getAtom());
}

template <class A>
unsigned DEPGRAPH<A>::registerNode(const A &atom) {
    const A &stand = representative(atom);
    unsigned node = stand.getIndex();
    if (node >= nodes_.size()) nodes_.resize(node + 1, nullptr);
    if (!nodes_[node]) nodes_[node] = &stand;
    return node;
}

template <class A>
void DEPGRAPH<A>::readAtomsFromRules(std::span<const RULE_T> rules) {
    for (const RULE_T &rule : rules) {
        if (rule.getHead())
            for (const A &atom : *rule.getHead()) registerNode(atom);
        if (rule.getBody())
            for (const LITERAL_T &literal : *rule.getBody()) registerNode(literal.getAtom());
    }
}

// Returns one byte per rule: whether a body literal matches a head atom.
template <class A>
std::vector<uint8_t> DEPGRAPH<A>::buildGraph(std::span<const RULE_T> rules) {
    std::vector<uint8_t> ruleSelfRecursive(rules.size(), 0);
    for (size_t i = 0; i < rules.size(); ++i) {
        const TDISJUNCTION<A> *head = rules[i].getHead();
        if (!head) continue;
        if (head->size() >= 2) addHead(*head);
        if (!rules[i].getBody()) continue;
        for (const LITERAL_T &literal : *rules[i].getBody()) {
            unsigned from = nodeOf(literal.getAtom());
            bool aggregate = isAggregateLiteral(literal);
            for (const A &atom : *head) {
                unsigned to = nodeOf(atom);
                if (selfRecursiveMatch(literal.getAtom(), atom, predicateLevel_)) ruleSelfRecursive[i] = 1;
                if (!literal.isNegative() || aggregate || allEdges_) adjacency_.addEdge(from, to);
                if (literal.isNegative()) negativeEdges_.push_back({from, to});
            }
            if constexpr (std::is_same_v<A, GATOM>) {
                if (aggregate)
                    forEachGroundSetAtom(literal.getAtom(), [&](const GATOM &element) {
                        adjacency_.addEdge(registerNode(element), from);
                    });
            }
        }
    }
    return ruleSelfRecursive;
}

// Records a head of two or more atoms; with all edges, every two of its atoms also depend
// on each other.
template <class A>
void DEPGRAPH<A>::addHead(const TDISJUNCTION<A> &head) {
    for (const A &atom : head) headNodes_.push_back(nodeOf(atom));
    headStart_.push_back(static_cast<unsigned>(headNodes_.size()));
    if (!allEdges_) return;
    std::span<const unsigned> nodes = std::span<const unsigned>(headNodes_).last(head.size());
    for (size_t a = 0; a < nodes.size(); ++a)
        for (size_t b = a + 1; b < nodes.size(); ++b) {
            adjacency_.addEdge(nodes[b], nodes[a]);
            adjacency_.addEdge(nodes[a], nodes[b]);
        }
}

template <class A>
void DEPGRAPH<A>::insertConstraintsIntoGraph(std::span<const CONSTRAINT_T> constraints) {
    for (const CONSTRAINT_T &constraint : constraints) {
        unsigned anchor = NONE;
        for (const LITERAL_T &literal : constraint) {
            unsigned node = nodeOf(literal.getAtom());
            if (!hasNode(node)) continue;
            if (anchor == NONE) {
                anchor = node;
            } else {
                adjacency_.addEdge(anchor, node);
                adjacency_.addEdge(node, anchor);
            }
        }
    }
}

template <class A>
void DEPGRAPH<A>::computeComponents(bool specialOrdering) {
    std::vector<uint8_t> used(nodes_.size());
    for (size_t n = 0; n < nodes_.size(); ++n) used[n] = nodes_[n] != nullptr;
    COMPONENT_FACTORY factory(std::move(used));
    DEPGRAPH_SCC(adjacency_, factory).compute();
    factory.preprocessComponents();
    if (specialOrdering) factory.specialOrdering(negativeEdges_);
    count_ = factory.count;
    componentOf_ = std::move(factory.componentOf);

    std::vector<unsigned> slot = layOutByBucket(
        componentOf_.size(), count_, [&](size_t n) { return componentOf_[n]; }, componentStart_);
    componentNodes_.resize(componentStart_[count_]);
    for (unsigned n = 0; n < componentOf_.size(); ++n)
        if (slot[n] != NONE) componentNodes_[slot[n]] = n;
}

// A rule goes to the subprogram of every component of its head. It is recursive there
// when a positive, non-aggregate body literal lies in the same component. Each component
// owns two buckets, 2c for its exit rules and 2c+1 for its recursive rules, so that both
// keep program order and no rule is ever inserted in the middle of a list.
template <class A>
void DEPGRAPH<A>::computeAllComponentSubprograms(std::span<const RULE_T> rules,
                                                 const std::vector<uint8_t> &ruleSelfRecursive) {
    struct ENTRY {
        unsigned bucket;
        const RULE_T *rule;
    };
    std::vector<ENTRY> entries;
    std::vector<size_t> lastRule(count_, rules.size());  // the last rule that went to a component
    selfRecursive_.assign(count_, 0);
    for (size_t i = 0; i < rules.size(); ++i) {
        const TDISJUNCTION<A> *head = rules[i].getHead();
        const TCONJUNCTION<LITERAL_T> *body = rules[i].getBody();
        if (!head) continue;
        for (const A &atom : *head) {
            unsigned c = componentOf_[nodeOf(atom)];
            if (lastRule[c] == i) continue;
            lastRule[c] = i;
            if (ruleSelfRecursive[i]) selfRecursive_[c] = 1;
            bool recursive =
                body && std::any_of(body->pos_begin(), body->pos_end(), [&](const LITERAL_T &literal) {
                    return componentOf_[nodeOf(literal.getAtom())] == c && !isAggregateLiteral(literal);
                });
            entries.push_back({2 * c + recursive, &rules[i]});
        }
    }
    std::vector<unsigned> slot = layOutByBucket(
        entries.size(), 2 * count_, [&](size_t k) { return entries[k].bucket; }, ruleStart_);
    componentRules_.resize(entries.size());
    for (size_t k = 0; k < entries.size(); ++k) componentRules_[slot[k]] = entries[k].rule;
}

// A constraint belongs to the highest component among its literals. A positive literal
// that no rule mentions can never be true, so the constraint can never fire and is dropped.
template <class A>
void DEPGRAPH<A>::computeAllComponentConstraints(std::span<const CONSTRAINT_T> constraints) {
    std::vector<unsigned> target(constraints.size(), NONE);
    for (size_t j = 0; j < constraints.size(); ++j) {
        unsigned highest = NONE;
        bool hasPositive = false, irrelevant = false;
        for (const LITERAL_T &literal : constraints[j]) {
            unsigned node = nodeOf(literal.getAtom());
            hasPositive |= !literal.isNegative();
            if (hasNode(node))
                highest = highest == NONE ? componentOf_[node] : std::max(highest, componentOf_[node]);
            else if (!literal.isNegative())
                irrelevant = true;
        }
        unsatisfiableConstraint_ |= highest == NONE && !hasPositive;
        if (!irrelevant) target[j] = highest;
    }
    std::vector<unsigned> slot = layOutByBucket(
        constraints.size(), count_, [&](size_t j) { return target[j]; }, constraintStart_);
    componentConstraints_.resize(constraintStart_[count_]);
    for (size_t j = 0; j < constraints.size(); ++j)
        if (slot[j] != NONE) componentConstraints_[slot[j]] = constraints[j];
}

// --- component properties ---

// A component is unstratified when a negative edge stays inside it, and disjunctive when
// two atoms of one head lie in it.
template <class A>
void DEPGRAPH<A>::computeComponentKinds() const {
    if (componentKindsComputed_) return;
    unstratified_.assign(count_, 0);
    disjunctive_.assign(count_, 0);
    for (auto [from, to] : negativeEdges_)
        if (componentOf_[from] == componentOf_[to]) unstratified_[componentOf_[from]] = 1;
    std::vector<unsigned> lastHead(count_, NONE);
    for (unsigned h = 0; h + 1 < headStart_.size(); ++h)
        for (unsigned k = headStart_[h]; k < headStart_[h + 1]; ++k) {
            unsigned c = componentOf_[headNodes_[k]];
            if (lastHead[c] == h) disjunctive_[c] = 1;
            lastHead[c] = h;
        }
    componentKindsComputed_ = true;
}

template <class A>
bool DEPGRAPH<A>::isStratified(unsigned c) const {
    computeComponentKinds();
    return !unstratified_[c];
}

template <class A>
bool DEPGRAPH<A>::isDisjunctive(unsigned c) const {
    computeComponentKinds();
    return disjunctive_[c];
}

template <class A>
bool DEPGRAPH<A>::isCyclic() const {
    return cached(cyclicCache_, [this] {
        return std::ranges::any_of(std::views::iota(0u, count_), [this](unsigned c) { return isCyclic(c); });
    });
}

template <class A>
bool DEPGRAPH<A>::isHCF() const {
    return cached(hcfCache_, [this] {
        return std::ranges::all_of(std::views::iota(0u, count_), [this](unsigned c) { return isHCF(c); });
    });
}

template <class A>
bool DEPGRAPH<A>::isStronglyHCF() const {
    return cached(stronglyHcfCache_, [this] {
        return std::ranges::all_of(std::views::iota(0u, count_),
                                   [this](unsigned c) { return isStronglyHCF(c); });
    });
}

// --- printing ---

template <class A>
void DEPGRAPH<A>::debug(std::ostream &out) const {
    auto yesNo = [](bool value) { return value ? "true" : "false"; };
    out << "DEPGRAPH: (" << nodes_.size() << " atoms, " << count_ << " components)\n";
    if (!allEdges_) {
        out << "DEPGRAPH::isCyclic() : " << yesNo(isCyclic()) << '\n';
        out << "DEPGRAPH::isHCF() : " << yesNo(isHCF()) << '\n';
        out << "DEPGRAPH::isStronglyHCF() : " << yesNo(isStronglyHCF()) << '\n';
    }
    out << '\n';
    for (const A *atom : nodes_)
        if (atom) out << *atom << ' ';
    out << "\n\n";
    printAdjacencyMatrix();
    out << '\n';
    for (unsigned c = 0; c < count_; ++c) {
        out << "COMPONENT " << c + 1 << ':';
        if (allEdges_) {
            out << (isStratified(c) ? "  stratified" : "  not stratified")
                << (isDisjunctive(c) ? "  disjunctive" : "  not disjunctive");
        } else {
            out << (isHCF(c) ? "  hcf" : "  not hcf")
                << (isStronglyHCF(c) ? "  strongly hcf" : "  not strongly hcf")
                << (isCyclic(c) ? "  cyclic" : "  acyclic");
        }
        out << "\n   { ";
        for (unsigned node : component(c)) {
            if (node != component(c).front()) out << " , ";
            if (predicateLevel_)
                out << predicateName(*nodes_[node]);
            else
                out << *nodes_[node];
        }
        out << " }\n";
        for (const RULE_T *rule : subprogram(c).rules) out << "   " << *rule << '\n';
        for (const CONSTRAINT_T &constraint : componentConstraints(c)) out << "   " << constraint << '\n';
    }
}

// One line per node slot: how often each node slot occurs among its successors.
template <class A>
void DEPGRAPH<A>::printAdjacencyMatrix() const {
    std::vector<unsigned> occurrences(nodes_.size(), 0);
    for (unsigned i = 0; i < nodes_.size(); ++i) {
        for (unsigned w : adjacency_.successors(i)) ++occurrences[w];
        for (unsigned k : occurrences) std::cout << k << ' ';
        std::cout << '\n';
        for (unsigned w : adjacency_.successors(i)) occurrences[w] = 0;
    }
}

template class DEPGRAPH<ATOM>;
template class DEPGRAPH<GATOM>;
