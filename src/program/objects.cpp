#include "program/objects.hpp"

#include <algorithm>
#include <string>

#include "program/containers.hpp"

std::vector<OID> ObjectIDs;
unsigned CurrentOID = 0;

// --- objects, while the program is read ---

void addDefaultObject() {
    ObjectIDs.push_back(
        OID{TERM(std::string_view("#defaultobject")), nullptr, &EDB, &IDB, nullptr, nullptr, nullptr});
}

unsigned newObjectID(const char *name, std::vector<unsigned> *parents) {
    auto facts = std::make_unique<VATOMSET>();
    auto rules = std::make_unique<std::vector<RULE>>();
    VATOMSET *factsView = facts.get();
    std::vector<RULE> *rulesView = rules.get();
    ObjectIDs.push_back(OID{TERM(std::string_view(name)), std::unique_ptr<std::vector<unsigned>>(parents),
                            factsView, rulesView, std::make_unique<std::set<ATOM>>(), std::move(facts),
                            std::move(rules)});
    CurrentOID = static_cast<unsigned>(ObjectIDs.size() - 1);
    return CurrentOID;
}

std::pair<unsigned, bool> complementaryPredicate(unsigned predicate) {
    const std::string &name = ATOM::Predicates.getName(predicate);
    return ATOM::Predicates.find(name[0] == '-' ? name.substr(1) : "-" + name);
}

namespace {

bool isHeadOf(const ATOM &atom, const std::vector<RULE> &rules) {
    return std::ranges::any_of(
        rules, [&](const RULE &rule) { return std::ranges::count(*rule.getHead(), atom) > 0; });
}

}  // namespace

/*
 * Walks the parent lists depth first, in list order. An ancestor that already holds the
 * atom as defeasible is passed over with its own ancestors, which were visited when it
 * got the atom; the walk goes on with the next parent. With -p(x) held by a and by c,
 * b : a and d : a, c, a p(x) read in b marks -p(x) in a; one read in d then passes over a
 * and marks c.
 */
void set_defeasible(const ATOM &atom, const std::vector<unsigned> *parents) {
    if (!parents) return;
    for (unsigned index : *parents) {
        OID &parent = ObjectIDs[index];
        if (!parent.defeasible || parent.defeasible->contains(atom)) continue;
        if (parent.facts->contains(atom) || isHeadOf(atom, *parent.rules)) parent.defeasible->insert(atom);
        set_defeasible(atom, parent.parents.get());
    }
}
