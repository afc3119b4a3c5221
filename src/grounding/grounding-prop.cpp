/*
 * Turns variable-free rules, constraints and weak constraints into ground ones, in one pass over
 * each list. Every body goes through transformConjunction: a false body drops its statement, and
 * an empty result means the body holds whatever is derived. The results are appended through the
 * references in ground, so its vectors change although the struct is const.
 */
#include "grounding/grounding-prop.hpp"

#include <algorithm>
#include <iostream>
#include <memory>

// On false, groundBody still holds the literals added before the false one, so callers must
// discard it.
bool transformConjunction(const CONJUNCTION &body, const VATOMSET &edb, GCONJUNCTION &groundBody) {
    for (const LITERAL &literal : body) {
        const ATOM &atom = literal.getAtom();
        // A predicate without facts or rules is known as well as the facts are: all false.
        if (atom.getType() == PREDICATE_NAMES::TYPE_EDB || atom.getType() == PREDICATE_NAMES::TYPE_UNDEF) {
            // With a as a fact, "a" compares true with false and is dropped as true, while "not a"
            // compares true with true and makes the body false.
            if (edb.contains(atom) == literal.isNegative()) return false;
            continue;
        }
        groundBody.addUnique(GLITERAL(GATOM(atom), literal.isNegative()));
    }
    return true;
}

namespace {

GDISJUNCTION groundHead(const DISJUNCTION &head) {
    GDISJUNCTION ground;
    for (const ATOM &atom : head) {
        GATOM g(atom);
        // Equal head atoms collapse: a v a becomes the single head a.
        if (std::find(ground.begin(), ground.end(), g) == ground.end()) ground.push_back(g);
    }
    return ground;
}

// The body as a ground body, null when nothing is left of it.
std::unique_ptr<GCONJUNCTION> orNull(GCONJUNCTION body) {
    return body.empty() ? nullptr : std::make_unique<GCONJUNCTION>(std::move(body));
}

void printAlwaysViolated() {
    std::cout << "% A constraint will always be violated, \n"
              << "% so this program does not have any answer set.\n"
              << ":- not a_Constant_Never_Occurring_In_Regular_Programs.\n";
}

}  // namespace

bool GroundPropositionalInput(const std::vector<RULE> &rules, const std::vector<CONSTRAINT> &constraints,
                              const std::vector<WEAKCONSTRAINT> &weakConstraints, const VATOMSET &edb,
                              const PROPOSITIONAL_GROUND_PROGRAM &ground, bool printInstantiation) {
    for (const RULE &rule : rules) {
        GCONJUNCTION body;
        // A rule without body skips the test and is stored with a null body, as is one whose
        // literals are all true.
        if (rule.getBody() && !transformConjunction(*rule.getBody(), edb, body)) continue;
        ground.rules.emplace_back(groundHead(*rule.getHead()), orNull(std::move(body)));
    }
    for (const CONSTRAINT &constraint : constraints) {
        GCONJUNCTION body;
        if (!transformConjunction(constraint, edb, body)) continue;
        if (body.empty()) {
            if (printInstantiation) printAlwaysViolated();
            // Rules are already stored by now, so they are discarded with the earlier constraints;
            // weak constraints have not been reached.
            ground.rules.clear();
            ground.constraints.clear();
            return false;
        }
        ground.constraints.emplace_back(std::move(body), constraint.generated);
    }
    for (const WEAKCONSTRAINT &wc : weakConstraints) {
        ground.maxLevel = std::max(ground.maxLevel, static_cast<unsigned>(wc.getLevel().getInt()));
        GCONJUNCTION body;
        if (!transformConjunction(wc, edb, body)) continue;
        // The target must be chosen before the move below, which takes the literals out of body.
        auto &target = body.empty() ? ground.violatedWeakConstraints : ground.weakConstraints;
        target.emplace_back(std::move(body), wc.getWeight(), wc.getLevel(), wc.generated);
    }
    return true;
}
