// Transitive closure of a chain, evaluated semi-naively with the grounder's matching
// primitives (cells, Match, Restore, instantiation, indexed atom sets), against a plain
// scan of the candidate atoms for comparison.
//
//   micro_match [chain length, default 1000] [length for the quadratic rule, default 200]
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <set>
#include <utility>

#include "grounding/match.hpp"

namespace {

struct LITERAL_IN_PASS {
    ATOM atom;
    Range range;
};

// Calls found() for every way to satisfy the body literals in order, depth first, as the
// grounding driver walks a body.
template <class F>
void searchBody(const std::vector<LITERAL_IN_PASS> &body, const INTERPRET *delta, SUBSTITUTION &s,
                std::vector<cell> &stack, F &&found) {
    stack.clear();
    stack.emplace_back(body[0].atom, s, I, delta, body[0].range);
    size_t k = 0;
    for (;;) {
        if (Match(body[k].atom, stack.back(), s)) {
            if (k + 1 < body.size()) {
                ++k;
                stack.emplace_back(body[k].atom, s, I, delta, body[k].range);
                continue;
            }
            found();
            Restore(body[k].atom, stack.back().freeVariables, s);
            continue;
        }
        stack.pop_back();
        if (k == 0) return;
        --k;
        Restore(body[k].atom, stack.back().freeVariables, s);
    }
}

TERM var(unsigned v) { return TERM::of(TERM::VARIABLE, v); }

struct CLOSURE {
    unsigned edge, tc;
    ATOM head;
    SUBSTITUTION s{};
    std::vector<cell> stack;
    std::vector<TERM> buffer;
    INTERPRET deltaA, deltaB;
    size_t instances = 0;

    CLOSURE(unsigned edgePredicate, unsigned tcPredicate)
        : edge(edgePredicate), tc(tcPredicate), head(tc, std::vector<TERM>{var(0), var(1)}) {
        stack.reserve(8);
    }

    // The head under the substitution goes into out unless it is known already.
    void derive(const INTERPRET &in, INTERPRET &out) {
        ++instances;
        std::span<const TERM> params = instantiateParams(head, s, buffer);
        if (I.positive.contains(tc, params) || in.positive.contains(tc, params) ||
            out.positive.contains(tc, params))
            return;
        out.positive.add(ATOM(tc, params));
    }

    // Semi-naive evaluation of tc from edge with the recursive bodies of one pass each.
    void run(const std::vector<std::vector<LITERAL_IN_PASS>> &passes) {
        INTERPRET *in = &deltaA, *out = &deltaB;
        std::vector<LITERAL_IN_PASS> exitBody{{ATOM(edge, std::vector<TERM>{var(0), var(1)}), RANGE_I}};
        searchBody(exitBody, in, s, stack, [&] { derive(*in, *out); });
        for (int iteration = 0;; ++iteration) {
            std::swap(in, out);
            out->clear();
            for (std::vector<LITERAL_IN_PASS> body : passes) {
                if (iteration == 0)
                    for (LITERAL_IN_PASS &l : body)
                        if (l.range == RANGE_DELTA) l.range = RANGE_I_AND_DELTA;
                searchBody(body, in, s, stack, [&] { derive(*in, *out); });
            }
            in->positive.forEach([&](const ATOM &a) { I.positive.add(a); });
            if (out->positive.size() == 0) return;
        }
    }
};

double seconds(std::chrono::steady_clock::time_point since) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

// The same linear closure, each edge candidate found by scanning every edge atom in atom
// order and comparing the bound argument: what matching costs without an index.
double scanBaseline(const std::set<ATOM> &edges, size_t &closure) {
    auto start = std::chrono::steady_clock::now();
    std::set<ATOM> all, delta(edges.begin(), edges.end());
    while (!delta.empty()) {
        std::set<ATOM> next;
        for (const ATOM &d : delta) {
            all.insert(d);
            for (const ATOM &e : edges)
                if (e.getParam(0) == d.getParam(1)) {
                    ATOM derived(d.getIndex(), std::vector<TERM>{d.getParam(0), e.getParam(1)});
                    if (!all.count(derived) && !delta.count(derived)) next.insert(std::move(derived));
                }
        }
        delta.swap(next);
    }
    closure = all.size();
    return seconds(start);
}

}  // namespace

int main(int argc, char **argv) {
    int length = argc > 1 ? std::atoi(argv[1]) : 1000;
    int quadraticLength = argc > 2 ? std::atoi(argv[2]) : 200;
    registerBuiltinPredicates();
    unsigned edge = ATOM::Predicates.add("edge", 2, PREDICATE_NAMES::TYPE_EDB).first;
    unsigned tc = ATOM::Predicates.add("tc", 2, PREDICATE_NAMES::TYPE_IDB).first;
    auto chain = [&](int n) {
        EDB.clear();
        I.clear();
        for (int i = 0; i + 1 < n; ++i) EDB.add(ATOM(edge, std::vector<TERM>{TERM(i, 0), TERM(i + 1, 0)}));
    };

    chain(length);
    CLOSURE linear(edge, tc);
    auto start = std::chrono::steady_clock::now();
    linear.run({{{ATOM(tc, std::vector<TERM>{var(0), var(2)}), RANGE_DELTA},
                 {ATOM(edge, std::vector<TERM>{var(2), var(1)}), RANGE_I}}});
    double indexed = seconds(start);
    std::printf("tc(X,Y) :- tc(X,Z), edge(Z,Y). chain of %d: %zu atoms, %zu instances, %.3f s\n", length,
                I.positive.ofPredicate(tc).size(), linear.instances, indexed);

    std::set<ATOM> edges(EDB.ofPredicate(edge).begin(), EDB.ofPredicate(edge).end());
    size_t closure = 0;
    double scanned = scanBaseline(edges, closure);
    std::printf("  the same with a scan of the edges for each candidate: %zu atoms, %.3f s\n", closure,
                scanned);

    chain(quadraticLength);
    CLOSURE quadratic(edge, tc);
    start = std::chrono::steady_clock::now();
    quadratic.run({{{ATOM(tc, std::vector<TERM>{var(0), var(2)}), RANGE_DELTA},
                    {ATOM(tc, std::vector<TERM>{var(2), var(1)}), RANGE_I_AND_DELTA}},
                   {{ATOM(tc, std::vector<TERM>{var(0), var(2)}), RANGE_I},
                    {ATOM(tc, std::vector<TERM>{var(2), var(1)}), RANGE_DELTA}}});
    std::printf("tc(X,Y) :- tc(X,Z), tc(Z,Y). chain of %d: %zu atoms, %zu instances, %.3f s\n",
                quadraticLength, I.positive.ofPredicate(tc).size(), quadratic.instances, seconds(start));
    return 0;
}
