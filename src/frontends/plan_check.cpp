// Secure plans. A plan is secure when every trajectory that the domain allows under it
// (every admissible initial state, every choice of non-deterministic effects) carries it
// out and reaches the goal. The check program keeps the trajectories of the plan that
// miss the goal or meet an action that cannot be executed; a nested model generator
// searches it, and the plan is secure exactly when it has no answer set.
#include <deque>
#include <iostream>
#include <map>
#include <set>

#include "frontends/plan.hpp"
#include "frontends/plan_internal.hpp"
#include "program/containers.hpp"

unsigned planCheckCounter = 0, planCacheHit = 0;

namespace {

// The results of one check method, and the plans in the order they were cached, newest first.
struct PLAN_CACHE {
    std::map<PLAN, bool> results;
    std::deque<PLAN> queue;
};
PLAN_CACHE collectedPlans[2];

bool falseInModel(const GLITERAL &literal, const GINTERPRET &model) {
    TruthValue value = model[literal.getAtom()];
    return literal.isNegative() ? isTrueOrMustBeTrue(value) : value == FALSE;
}

// A planned action is never false in the model; so a literal over an action that is false
// there belongs to a rule the plan cannot fire.
bool blockedByPlan(const GCONJUNCTION &body, const GINTERPRET &model) {
    for (const GLITERAL &literal : body)
        if (actionGatoms[literal.getAtom().getIndex()] && falseInModel(literal, model)) return true;
    return false;
}

GRULE abnormalUnless(GCONJUNCTION body, GATOM abnormal) {
    return GRULE(GDISJUNCTION{abnormal}, std::make_unique<GCONJUNCTION>(std::move(body)));
}

struct CHECK_PROGRAM {
    std::vector<GRULE> rules;
    std::vector<GCONSTRAINT> constraints;
};

void addRules(CHECK_PROGRAM &check, const PLAN &plan, const std::vector<GRULE> &rules,
              const GINTERPRET &model, GATOM abnormal) {
    for (unsigned a = 0; a < plan.size(); ++a) {
        if (!plan[a]) continue;
        GCONJUNCTION notExecuted;
        notExecuted.add(GLITERAL(GATOM::fromIndex(a), true));
        check.rules.push_back(abnormalUnless(std::move(notExecuted), abnormal));
    }
    for (const GRULE &rule : rules) {
        GATOM head = rule.getHead()->front();
        if (!actionGatoms[head.getIndex()]) {
            if (!rule.getBody() || !blockedByPlan(*rule.getBody(), model)) check.rules.push_back(rule);
        } else if (isTrue(model[head])) {
            auto body = rule.getBody() ? std::make_unique<GCONJUNCTION>(*rule.getBody()) : nullptr;
            check.rules.emplace_back(GDISJUNCTION{head}, std::move(body));
        }
    }
}

enum class CONSTRAINT_USE { DROP, COPY, CONVERT };

// A constraint on a later state makes the trajectory abnormal instead of impossible; one
// that the plan cannot violate goes.
CONSTRAINT_USE useOf(const GCONSTRAINT &constraint, const GINTERPRET &model) {
    for (const GLITERAL &literal : constraint) {
        unsigned a = literal.getAtom().getIndex();
        if (fluentGatoms[a] && getLastParamAsInt(literal.getAtom().getTheRealOne()) != 0)
            return CONSTRAINT_USE::CONVERT;
        if (actionGatoms[a] && falseInModel(literal, model)) return CONSTRAINT_USE::DROP;
    }
    return CONSTRAINT_USE::COPY;
}

// Returns whether the goal constraint was among the constraints.
bool addConstraints(CHECK_PROGRAM &check, const std::vector<GCONSTRAINT> &constraints,
                    const GINTERPRET &model, unsigned method, GATOM abnormal, GATOM goal) {
    bool goalExists = false;
    for (const GCONSTRAINT &constraint : constraints) {
        if (constraint.empty()) continue;
        GATOM first = constraint[0].getAtom();
        if (first == goal) {
            goalExists = true;
            continue;
        }
        if (first == abnormal || first.getTheRealOne().isAggregate()) continue;
        switch (useOf(constraint, model)) {
            case CONSTRAINT_USE::DROP:
                break;
            case CONSTRAINT_USE::COPY:
                check.constraints.push_back(constraint);
                break;
            case CONSTRAINT_USE::CONVERT:
                if (method == 0) {
                    check.rules.push_back(abnormalUnless(constraint, abnormal));
                } else {
                    check.constraints.push_back(constraint);
                    check.constraints.back().add(GLITERAL(abnormal, true));
                }
                break;
        }
    }
    return goalExists;
}

CHECK_PROGRAM checkProgram(const PLAN &plan, const GINTERPRET &model, const std::vector<GRULE> &rules,
                           const std::vector<GCONSTRAINT> &constraints, unsigned method) {
    GATOM abnormal = namedAtom("$abs"), goal = namedAtom("$goal");
    CHECK_PROGRAM check;
    addRules(check, plan, rules, model, abnormal);
    bool goalExists = addConstraints(check, constraints, model, method, abnormal, goal);
    GCONJUNCTION failure;
    if (goalExists) failure.add(GLITERAL(goal));
    failure.add(GLITERAL(abnormal, true));
    check.constraints.emplace_back(std::move(failure), true);
    return check;
}

// True when the ground program has no answer set.
bool executeCheck(const std::vector<GRULE> &rules, const std::vector<GCONSTRAINT> &constraints) {
    static const std::vector<GWEAKCONSTRAINT> noWeakConstraints;
    unsigned models = 1;
    MODEL_GENERATOR generator(
        rules, constraints, noWeakConstraints, nullptr, nullptr, nullptr, models, nullptr,
        MODEL_GENERATOR::FLAG_CHECK_STABILITY | MODEL_GENERATOR::FLAG_COMPUTE_GUS, nullptr, nullptr, false,
        nullptr, false, false, false, false, 0, AGGREGATEATOM::aggregateFunctionsCount,
        plan_settings.heuristicSequence, plan_settings.combinationSequence, plan_settings.generator);
    generator.run();
    return generator.computedModels == 0;
}

void store(PLAN_CACHE &cache, const PLAN &plan, bool secure) {
    cache.results.emplace(plan, secure);
    cache.queue.push_front(plan);
    if (cache.queue.size() <= static_cast<size_t>(planCacheSize)) return;
    for (int evicted = 0; evicted < planCacheSize / 10 + 1 && !cache.queue.empty(); ++evicted) {
        cache.results.erase(cache.queue.back());
        cache.queue.pop_back();
    }
}

}  // namespace

bool checkPlan(const GINTERPRET &model, const std::vector<GRULE> &rules,
               const std::vector<GCONSTRAINT> &constraints, unsigned method) {
    ++planCheckCounter;
    PLAN plan = planOf(&model);
    PLAN_CACHE &cache = collectedPlans[method];
    if (auto cached = cache.results.find(plan); cached != cache.results.end()) {
        ++planCacheHit;
        return cached->second;
    }
    CHECK_PROGRAM check = checkProgram(plan, model, rules, constraints, method);
    bool secure = executeCheck(check.rules, check.constraints);
    store(cache, plan, secure);
    return secure;
}

// --- mux-stratification ---
//
// The causation rules of one step whose bodies contradict each other on the preceding
// state never fire together. The domain is mux-stratified when every largest set of rules
// of a step without two such rules is stratified: the security check relies on it.

namespace {

std::vector<std::vector<const GRULE *>> causationRules;      // by step: time 1 to L
std::vector<std::vector<std::vector<unsigned>>> mutexLists;  // by step and rule: later exclusive rules

bool complementary(const GLITERAL &p, const GLITERAL &q) {
    if (p.getAtom() == q.getAtom()) return p.isNegative() != q.isNegative();
    if (p.isNegative() || q.isNegative()) return false;
    const ATOM &a = p.getAtom().getTheRealOne(), &b = q.getAtom().getTheRealOne();
    std::string_view x = a.getPredName(), y = b.getPredName();
    if (x.starts_with('-') == y.starts_with('-')) return false;
    if (x.starts_with('-')) x.remove_prefix(1);
    if (y.starts_with('-')) y.remove_prefix(1);
    return x == y && std::ranges::equal(a.getParams(), b.getParams());
}

bool exclusive(const GRULE &j, const GRULE &k, int previous) {
    for (const GLITERAL &p : *j.getBody()) {
        unsigned a = p.getAtom().getIndex();
        if (!fluentGatoms[a] || getLastParamAsInt(p.getAtom().getTheRealOne()) != previous) continue;
        for (const GLITERAL &q : *k.getBody())
            if (complementary(p, q)) return true;
    }
    return false;
}

bool stratified(const std::vector<const GRULE *> &chosen) {
    std::vector<GRULE> rules;
    for (const GRULE *rule : chosen) rules.push_back(*rule);
    DEPGRAPH<GATOM> graph(rules, {}, DEPGRAPH_ALL_EDGES);
    for (unsigned c = 0; c < graph.componentCount(); ++c)
        if (!graph.isStratified(c)) return false;
    return true;
}

bool muxStrat(unsigned long position, unsigned step, std::vector<const GRULE *> chosen,
              std::set<unsigned long> excluded) {
    const std::vector<const GRULE *> &rules = causationRules[step];
    if (position == rules.size()) return stratified(chosen);
    if (excluded.contains(position)) return muxStrat(position + 1, step, chosen, excluded);
    const std::vector<unsigned> &mutex = mutexLists[step][position];
    if (!mutex.empty()) {
        if (!muxStrat(position + 1, step, chosen, excluded)) return false;
        excluded.insert(mutex.begin(), mutex.end());
    }
    chosen.push_back(rules[position]);
    return muxStrat(position + 1, step, chosen, excluded);
}

void collectCausationRules() {
    causationRules.assign(maxPlanLength, {});
    mutexLists.assign(maxPlanLength, {});
    for (const GRULE &rule : GroundIDB) {
        unsigned head = rule.getHead()->front().getIndex();
        if (!fluentGatoms[head] || !rule.getBody() || rule.getBody()->empty()) continue;
        int time = getLastParamAsInt(GATOM::fromIndex(head).getTheRealOne());
        if (time == 0 || time > maxPlanLength) continue;
        causationRules[time - 1].push_back(&rule);
        mutexLists[time - 1].emplace_back();
    }
}

}  // namespace

void testMuxStratification() {
    collectCausationRules();
    for (int time = maxPlanLength; time >= 1; --time) {
        unsigned step = time - 1;
        const std::vector<const GRULE *> &rules = causationRules[step];
        for (unsigned j = 0; j < rules.size(); ++j)
            for (unsigned k = j + 1; k < rules.size(); ++k)
                if (exclusive(*rules[j], *rules[k], time - 1)) mutexLists[step][j].push_back(k);
        if (!(FPlan & (PLAN_SECURE | PLAN_INTERACTIVE)) || muxStrat(0, step, {}, {})) continue;
        std::cerr
            << "Warning: The domain is probably not mux-stratified, secure check might not work correctly.\n";
        return;
    }
}
