// Rewritings of the parsed program before grounding: the basic clean-up of rules and
// constraints, the projection of variables that only one body literal needs, and the
// deletion of rules that another rule subsumes.
#pragma once

#include <vector>

#include "program/rule.hpp"

// What the rewritings may do, copied once from the options.
struct RewriteSettings {
    bool deleteRules = true;       // a rule over an undefined predicate can never fire
    bool countEDB = true;          // EDB literals count towards a body worth projecting
    bool databaseSupport = false;  // the database evaluates bodies itself: nothing is projected or dropped
};

// What the basic rewriting found in the program.
struct BasicRewritingResult {
    bool hasBuiltins = false;
    bool hasAggregates = false;
    // A constraint lost all its literals: no interpretation satisfies the program.
    bool alwaysViolated = false;
};

// Drops what can never matter (rules over undefined predicates, negative literals over
// them) and turns a rule whose head atoms all occur negated in its body into a constraint.
BasicRewritingResult BasicRewriting(std::vector<RULE> &rules, std::vector<CONSTRAINT> &constraints,
                                    const RewriteSettings &settings);

// Replaces body literals whose variables are partly needed nowhere else by auxiliary atoms
// over the needed ones, defined by auxiliary rules appended to rules. True when at least
// one literal was replaced.
bool ProjectionRewriting(std::vector<RULE> &rules, const RewriteSettings &settings);
bool ProjectionRewriting(std::vector<CONSTRAINT> &constraints, std::vector<RULE> &rules,
                         const RewriteSettings &settings);

// Erases every rule that another rule subsumes; always true.
bool SubsumptionCheckingRewriting(std::vector<RULE> &rules);
// Whether a rule of rules[from, to) subsumes rule; the rules of that range that rule
// subsumes are erased on the way (to is moved along).
bool subsumption(const RULE &rule, std::vector<RULE> &rules, size_t from, size_t to);
bool subsumption(const RULE &rule, std::vector<RULE> &rules);
// Some substitution of first's variables makes its head a part of second's head and its
// body a part of second's body. Greedy: false may still hide a subsumption.
bool subsumes(const RULE &first, const RULE &second);
