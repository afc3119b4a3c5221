// The magic-sets rewriting of the rules for a query: every rule is restricted to the
// instances whose head atoms the query can reach, so that grounding only instantiates
// what the answer to the query depends on.
#pragma once

#include <string_view>
#include <vector>

#include "program/rule.hpp"

// The program as it stands when the rewriting is asked for.
struct MagicCandidate {
    const std::vector<RULE> &rules;
    const std::vector<CONSTRAINT> &constraints;
    bool hasWeakConstraints = false;
    bool hasAggregates = false;
    // Brave or cautious reasoning: only the answer to the query is printed.
    bool answersQuery = false;
};

// Why the rewriting must not run for this query, as the message to write; empty when it
// may run. It runs only where the answers stay exactly those of the whole program: the
// program writes no constraint or weak constraint of its own and uses no aggregate, and no
// cycle of its dependencies (the atoms of one head tied together) passes through "not".
std::string_view MagicRefusal(const MagicCandidate &program, const CONJUNCTION &query);

// Replaces rules by the magic rules, the modified rules and, for a non-ground query, the
// query rule. With optimized, a magic or modified rule that another one subsumes is left
// out, and subsumed rules are erased from the result.
void MagicRewriting(std::vector<RULE> &rules, const CONJUNCTION &query, bool isQueryGround, bool optimized);
