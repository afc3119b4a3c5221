#include "frontends/diag.hpp"

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <initializer_list>
#include <iostream>
#include <memory>
#include <string>

#include "generate/generate.hpp"
#include "parser/construct.hpp"
#include "parser/parser.hpp"
#include "program/containers.hpp"
#include "program/failure.hpp"
#include "program/ginterpret.hpp"

DiagnosisSettings diag_settings;
std::vector<WEIGHTEDATOM> diagH;
std::vector<LITERAL> diagO;
bool diagParseLiterals = false;

// --- reading hypotheses and observations ---

// A syntax error is reported like every input error; it ends the file, not the run.
void diagyyerror(const char *message) { yyerror(message); }

ATOM *newDiagnosisAtom(char *name, std::vector<TERM> *arguments, bool strong) {
    std::string text = strong ? "-" + std::string(name) : std::string(name);
    std::free(name);
    std::unique_ptr<std::vector<TERM>> terms(arguments);
    auto *atom = new ATOM(text, terms.get(), PREDICATE_NAMES::TYPE_UNDEF);
    if (strong) NegativeAtoms.insert(atom->getIndex());
    setAtomIDB(*atom);
    return atom;
}

TERM *newDiagnosisInteger(int value) {
    MaxIntegerSeen = std::max(MaxIntegerSeen, value);
    return new TERM(value, 0);
}

void setAtomIDB(const ATOM &atom) { makeIDB(atom.getIndex()); }

namespace {

// A hypothesis file that does not fit the chosen variant ends the run.
[[noreturn]] void stopReading(const char *message, unsigned line) {
    parser_line = line;
    yyerror(message);
    ExitImmediately(0);
}

}  // namespace

void storeDiagnosisLiteral(LITERAL *literal, int weight, bool weighted, unsigned line) {
    std::unique_ptr<LITERAL> owned(literal);
    if (diagParseLiterals) {
        if (weighted)
            yyerror("Weights are not allowed in observations");
        else
            diagO.push_back(std::move(*owned));
        return;
    }
    if (weighted && diag_settings.variant != DIAG_MINCOST)
        stopReading("-FD selected but weighted hypothesis encountered. ", line);
    if (!weighted && diag_settings.variant == DIAG_MINCOST)
        stopReading("-FDmincost selected but unweighted hypothesis encountered.", line);
    // Weights are held in thousandths.
    if (weight > INT_MAX / 1000) {
        parserError("Weight is too large");
        return;
    }
    diagH.push_back({std::move(owned->getAtom()), weight});
}

// --- building blocks of the diagnosis program ---

namespace {

[[noreturn]] void refuse(const char *message) {
    std::cout.flush();
    std::cerr << message << '\n';
    ExitImmediately(1);
}

TERM number(size_t k) { return TERM(std::to_string(k)); }
TERM variable(unsigned index) { return TERM::of(TERM::VARIABLE, index); }

ATOM generated(const char *name, std::vector<TERM> arguments) {
    return ATOM(name, &arguments, PREDICATE_NAMES::TYPE_IDB);
}
LITERAL holds(ATOM atom) { return LITERAL(std::move(atom)); }
LITERAL fails(ATOM atom) { return LITERAL(std::move(atom), true); }

CONJUNCTION conjunction(std::initializer_list<LITERAL> literals) {
    CONJUNCTION body;
    for (const LITERAL &literal : literals) body.add(literal);
    return body;
}

void addRule(std::vector<RULE> &idb, ATOM head, CONJUNCTION body) {
    idb.emplace_back(DISJUNCTION{std::move(head)}, std::make_unique<CONJUNCTION>(std::move(body)));
}
void addFact(std::vector<RULE> &idb, ATOM head) { idb.emplace_back(DISJUNCTION{std::move(head)}); }
void addConstraint(CONJUNCTION body) { Constraints.emplace_back(std::move(body), true); }

ATOM sol(TERM k) { return generated("_sol", {k}); }
ATOM hyp(TERM k) { return generated("_hyp", {k}); }
ATOM notobs(TERM h) { return generated("_notobs", {h}); }

// h_k :- _sol(k).
void CreateGeneralRule(std::vector<RULE> &idb, const std::vector<WEIGHTEDATOM> &hypotheses) {
    for (size_t k = 1; k <= hypotheses.size(); ++k)
        addRule(idb, hypotheses[k - 1].atom, conjunction({holds(sol(number(k)))}));
}

// An observation a gives :- not a., an observation not a gives :- a.
void CreateGeneralConstraints(const std::vector<LITERAL> &observations) {
    for (const LITERAL &o : observations) addConstraint(conjunction({LITERAL(o.getAtom(), !o.isNegative())}));
}

// _sol(k) v _notsol(k).
void CreateGeneralGuess(std::vector<RULE> &idb, const std::vector<WEIGHTEDATOM> &hypotheses) {
    for (size_t k = 1; k <= hypotheses.size(); ++k)
        idb.emplace_back(DISJUNCTION{sol(number(k)), generated("_notsol", {number(k)})});
}

// _sol(1) v ... v _sol(n).
void CreateSingleErrorGuess(std::vector<RULE> &idb, const std::vector<WEIGHTEDATOM> &hypotheses) {
    if (hypotheses.empty()) refuse("Cannot perform single error diagnostic reasoning without hypotheses.");
    DISJUNCTION head;
    for (size_t k = 1; k <= hypotheses.size(); ++k) head.push_back(sol(number(k)));
    idb.emplace_back(std::move(head));
}

// :~ h_k. [w:1]
void CreateWeakConstraints(const std::vector<WEIGHTEDATOM> &hypotheses) {
    for (const WEIGHTEDATOM &h : hypotheses)
        WConstraints.emplace_back(conjunction({holds(h.atom)}), TERM(h.weight * 1000, 0), TERM(1, 0), false);
}

// :- h_k, not _sol(k).
void CreateReiterConstraints(const std::vector<WEIGHTEDATOM> &hypotheses) {
    for (size_t k = 1; k <= hypotheses.size(); ++k)
        addConstraint(conjunction({holds(hypotheses[k - 1].atom), fails(sol(number(k)))}));
}

// --- the minimality check ---
//
// An answer set selects the diagnosis D = {k : _sol(k)}. For every hypothesis number h at
// once, a copy of the theory evaluates D without h: the copy of an atom a = p(t1,...,tm)
// is a[h] = =p(t1,...,tm,h). D is kept only when each of its hypotheses is indispensable:
// without it the copy no longer explains the observations or breaks a constraint
// (_notobs(h)). _isntsol walks the chain 0, 1, ..., n and reaches n when every h is outside
// D or indispensable. With hypotheses h1, h2, the theory a :- h1. b :- h2. :- not b. and
// the observation a, D = {1, 2} is kept: without 1 the copy lacks a, without 2 it breaks
// the constraint.

// The copy of an atom for the hypothesis number term h.
ATOM copyAtom(const ATOM &atom, TERM h) {
    std::vector<TERM> arguments(atom.getParams().begin(), atom.getParams().end());
    arguments.push_back(h);
    return ATOM("=" + atom.getPredName(), &arguments, PREDICATE_NAMES::TYPE_IDB);
}

// Facts and built-ins are the same in every copy.
LITERAL copyLiteral(const LITERAL &literal, TERM h) {
    PREDICATE_NAMES::TYPE type = literal.getAtom().getType();
    if (type == PREDICATE_NAMES::TYPE_EDB || type == PREDICATE_NAMES::TYPE_BUILTIN) return literal;
    return LITERAL(copyAtom(literal.getAtom(), h), literal.isNegative());
}

// The copies take the hypothesis number as one more variable: _27, or the first index above
// the statement's own variables when these reach it.
unsigned copyVariable(const DISJUNCTION *head, const CONJUNCTION *body) {
    unsigned index = 27;
    auto raise = [&](const ATOM &atom) {
        for (const TERM &term : atom.getParams())
            if (term.isVariableLike()) index = std::max(index, term.getIndex() + 1);
    };
    if (head) std::for_each(head->begin(), head->end(), raise);
    if (body)
        for (const LITERAL &literal : *body) raise(literal.getAtom());
    return index;
}

// The body literals copied, then _hyp(h).
CONJUNCTION copyBody(const CONJUNCTION *body, TERM h) {
    CONJUNCTION copy;
    if (body)
        for (const LITERAL &literal : *body) copy.add(copyLiteral(literal, h));
    copy.add(holds(hyp(h)));
    return copy;
}

// The copy has no argument list to extend for an aggregate atom.
void refuseAggregates(const CONJUNCTION *body) {
    if (!body) return;
    for (const LITERAL &literal : *body)
        if (literal.getAtom().isAggregate())
            refuse("Cannot perform minimal diagnostic reasoning for theories with aggregates.");
}

void copyTheoryRules(std::vector<RULE> &idb, size_t theoryRules) {
    for (size_t i = 0; i < theoryRules; ++i) {
        const RULE &rule = idb[i];
        TERM h = variable(copyVariable(rule.getHead(), rule.getBody()));
        DISJUNCTION head;
        for (const ATOM &atom : *rule.getHead()) head.push_back(copyAtom(atom, h));
        RULE copy(std::move(head), std::make_unique<CONJUNCTION>(copyBody(rule.getBody(), h)));
        idb.push_back(std::move(copy));
    }
}

void CreateNewRule(std::vector<RULE> &idb) {
    TERM s = variable(28), h = variable(27);
    addRule(idb, generated("_sol1", {s, h}),
            conjunction({holds(sol(s)), holds(hyp(h)), fails(generated("_eq", {s, h}))}));
}

void CreateNewRule1(std::vector<RULE> &idb) {
    TERM h = variable(29);
    addRule(idb, generated("_eq", {h, h}), conjunction({holds(hyp(h))}));
}

void CreateIsntsolChain(std::vector<RULE> &idb) {
    TERM start = variable(26), previous = variable(28), h = variable(27);
    addFact(idb, generated("_fact", {number(0)}));                                                    // 2a
    addRule(idb, generated("_isntsol", {start}), conjunction({holds(generated("_fact", {start}))}));  // 2b
    auto step = [&](LITERAL why) {  // 2c, 2d
        addRule(idb, generated("_isntsol", {h}),
                conjunction({holds(generated("_isntsol", {previous})),
                             holds(generated("_succ", {previous, h})), std::move(why)}));
    };
    step(holds(notobs(h)));
    step(fails(sol(h)));
}

void Constraint2(size_t n) { addConstraint(conjunction({fails(generated("_isntsol", {number(n)}))})); }

// _notobs(_27) :- _hyp(_27), not a[_27].
void CreateNewRule3(std::vector<RULE> &idb, const std::vector<LITERAL> &observations) {
    TERM h = variable(27);
    for (const LITERAL &o : observations)
        addRule(idb, notobs(h), conjunction({holds(hyp(h)), fails(copyAtom(o.getAtom(), h))}));
}

// A negative observation not a: _notobs(_27) :- _hyp(_27), a[_27]. A positive one a holds
// in every copy: a[_27] :- _hyp(_27).
void CreateNewRule3a(std::vector<RULE> &idb, const std::vector<LITERAL> &observations) {
    TERM h = variable(27);
    for (const LITERAL &o : observations) {
        if (o.isNegative())
            addRule(idb, notobs(h), conjunction({holds(hyp(h)), holds(copyAtom(o.getAtom(), h))}));
        else
            addRule(idb, copyAtom(o.getAtom(), h), conjunction({holds(hyp(h))}));
    }
}

// A copy that breaks one of the theory's constraints explains nothing.
void RewriteConstraints(std::vector<RULE> &idb, size_t theoryConstraints) {
    for (size_t i = 0; i < theoryConstraints; ++i) {
        const CONSTRAINT &constraint = Constraints[i];
        TERM h = variable(copyVariable(nullptr, &constraint));
        addRule(idb, notobs(h), copyBody(&constraint, h));
    }
}

// Nor does a copy in which an atom and its strong negation both hold. Their constraint is
// added only after the diagnosis program, so the copies get theirs here.
void RewriteStrongNegation(std::vector<RULE> &idb) {
    for (unsigned negative : NegativeAtoms) {
        const std::string &name = ATOM::Predicates.getName(negative);
        auto [positive, found] = ATOM::Predicates.find(std::string_view(name).substr(1));
        unsigned arity = ATOM::Predicates.getArity(negative);
        if (!found || ATOM::Predicates.getArity(positive) != arity ||
            ATOM::Predicates.getType(positive) == PREDICATE_NAMES::TYPE_UNDEF ||
            ATOM::Predicates.getType(negative) == PREDICATE_NAMES::TYPE_UNDEF)
            continue;
        std::vector<TERM> variables;
        for (unsigned v = 0; v < arity; ++v) variables.push_back(variable(v));
        CONJUNCTION pair = conjunction({holds(ATOM(positive, variables)), holds(ATOM(negative, variables))});
        TERM h = variable(copyVariable(nullptr, &pair));
        addRule(idb, notobs(h), copyBody(&pair, h));
    }
}

// A copy that derives a hypothesis it does not hold is inconsistent. The theory derives no
// ab atom here, so only another hypothesis or an observation of the same atom can: for any
// other hypothesis the rule could never fire, and it would keep _notobs undecided until
// every hypothesis is.
bool derivableElsewhere(size_t k, const std::vector<WEIGHTEDATOM> &hypotheses,
                        const std::vector<LITERAL> &observations) {
    const ATOM &atom = hypotheses[k - 1].atom;
    for (size_t j = 1; j <= hypotheses.size(); ++j)
        if (j != k && hypotheses[j - 1].atom == atom) return true;
    return std::any_of(observations.begin(), observations.end(),
                       [&](const LITERAL &o) { return !o.isNegative() && o.getAtom() == atom; });
}

void MinimalityReiterConstraints(std::vector<RULE> &idb, const std::vector<WEIGHTEDATOM> &hypotheses,
                                 const std::vector<LITERAL> &observations) {
    TERM h = variable(27);
    for (size_t k = 1; k <= hypotheses.size(); ++k)
        if (derivableElsewhere(k, hypotheses, observations))
            addRule(idb, notobs(h),
                    conjunction({holds(copyAtom(hypotheses[k - 1].atom, h)), holds(hyp(h)),
                                 fails(generated("_sol1", {number(k), h}))}));
}

void AddHyp_AddSucc(std::vector<RULE> &idb, size_t n) {
    for (size_t k = 1; k <= n; ++k) {
        addFact(idb, hyp(number(k)));
        addFact(idb, generated("_succ", {number(k - 1), number(k)}));
    }
}

// h_k[_27] :- _sol1(k,_27).
void RewriteRules(std::vector<RULE> &idb, const std::vector<WEIGHTEDATOM> &hypotheses) {
    TERM h = variable(27);
    for (size_t k = 1; k <= hypotheses.size(); ++k)
        addRule(idb, copyAtom(hypotheses[k - 1].atom, h),
                conjunction({holds(generated("_sol1", {number(k), h}))}));
}

// The size of the theory before anything was generated: only that much is copied.
struct Theory {
    size_t rules, constraints;
};

// Dropping one hypothesis at a time finds every smaller diagnosis only while each constraint
// is kept more easily, or less easily, as the diagnosis grows. A constraint with literals of
// both kinds may hold for D and for a subset of D without h1 and h2, yet break for both sets
// in between, which the copies would take for proof that D is minimal. Literals of facts and
// built-ins are the same for every diagnosis.
bool isAb(const ATOM &atom) { return atom.getPredName() == "ab"; }

enum Growth { FIXED = 0, EASIER = 1, HARDER = 2 };

Growth growth(const LITERAL &literal, bool reiter) {
    if (literal.getAtom().getType() != PREDICATE_NAMES::TYPE_IDB) return FIXED;
    // More hypotheses make more atoms true in an abductive theory without negation, and
    // fewer in Reiter's, where they occur only under not, except the ab atoms themselves.
    bool moreTrue = reiter ? isAb(literal.getAtom()) : true;
    return moreTrue != literal.isNegative() ? HARDER : EASIER;
}

void refuseMixedConstraints(size_t theoryConstraints, bool reiter) {
    for (size_t i = 0; i < theoryConstraints; ++i) {
        unsigned kinds = 0;
        for (const LITERAL &literal : Constraints[i]) kinds |= growth(literal, reiter);
        if (kinds != (EASIER | HARDER)) continue;
        if (reiter)
            refuse(
                "Reiter subset minimal diagnostic reasoning not yet implemented for constraints that join "
                "a positive \"ab\" literal with other literals.");
        refuse(
            "Minimal diagnostic reasoning not yet implemented for theories with constraints that mix "
            "positive and negative literals.");
    }
}

void RewritePos(std::vector<RULE> &idb, const Theory &theory, const std::vector<WEIGHTEDATOM> &hypotheses,
                const std::vector<LITERAL> &observations, bool reiter) {
    for (size_t i = 0; i < theory.rules; ++i) refuseAggregates(idb[i].getBody());
    for (size_t i = 0; i < theory.constraints; ++i) refuseAggregates(&Constraints[i]);
    refuseMixedConstraints(theory.constraints, reiter);
    copyTheoryRules(idb, theory.rules);
    CreateNewRule(idb);
    CreateNewRule1(idb);
    CreateIsntsolChain(idb);
    Constraint2(hypotheses.size());
    if (reiter)
        CreateNewRule3a(idb, observations);
    else
        CreateNewRule3(idb, observations);
    RewriteConstraints(idb, theory.constraints);
    RewriteStrongNegation(idb);
    if (reiter) MinimalityReiterConstraints(idb, hypotheses, observations);
    AddHyp_AddSucc(idb, hypotheses.size());
    RewriteRules(idb, hypotheses);
}

void CreateMinDiagnosis(std::vector<RULE> &idb, const Theory &theory,
                        const std::vector<WEIGHTEDATOM> &hypotheses,
                        const std::vector<LITERAL> &observations) {
    auto rules = idb.begin(), end = idb.begin() + theory.rules;
    if (std::any_of(rules, end, [](const RULE &rule) { return rule.isDisjunctive(); }))
        refuse(
            "Cannot perform minimal diagnostic reasoning for disjunctive theories -- that task is "
            "$Sigma^P_3$ "
            "hard!");
    bool negation = std::any_of(rules, end, [](const RULE &rule) {
        return rule.getBody() && rule.getBody()->neg_begin() != rule.getBody()->neg_end();
    });
    if (negation || std::any_of(observations.begin(), observations.end(),
                                [](const LITERAL &o) { return o.isNegative(); }))
        refuse(
            "Minimal diagnostic reasoning not yet implemented for theories with negation or negative "
            "observations.");
    RewritePos(idb, theory, hypotheses, observations, false);
}

void createAbductive(std::vector<RULE> &idb, const Theory &theory,
                     const std::vector<WEIGHTEDATOM> &hypotheses, const std::vector<LITERAL> &observations) {
    CreateGeneralRule(idb, hypotheses);
    CreateGeneralConstraints(observations);
    if (diag_settings.variant == DIAG_SINGLE) {
        CreateSingleErrorGuess(idb, hypotheses);
        return;
    }
    CreateGeneralGuess(idb, hypotheses);
    if (diag_settings.variant == DIAG_MINCOST) CreateWeakConstraints(hypotheses);
    if (diag_settings.variant == DIAG_MINIMAL) CreateMinDiagnosis(idb, theory, hypotheses, observations);
}

// --- Reiter's restrictions on the theory ---

void checkReiterRule(const RULE &rule, bool minimal) {
    if (minimal && rule.isDisjunctive())
        refuse("Cannot perform Reiter subset minimal diagnostic reasoning on disjunctive theories.");
    if (minimal && std::any_of(rule.getHead()->begin(), rule.getHead()->end(), isAb))
        refuse("\"ab\" may not be used as a head literal for Reiter subset minimal diagnostic reasoning.");
    const CONJUNCTION *body = rule.getBody();
    if (!body) return;
    if (minimal &&
        std::any_of(body->pos_begin(), body->pos_end(), [](const LITERAL &l) { return isAb(l.getAtom()); }))
        refuse("\"ab\" may not be used in the positive body for Reiter subset minimal diagnostic reasoning.");
    if (std::any_of(body->neg_begin(), body->neg_end(), [](const LITERAL &l) { return !isAb(l.getAtom()); }))
        refuse(
            "Cannot perform Reiter diagnostic reasoning for theories with negative body literals different "
            "from \"ab\".");
}

void checkReiterTheory(const std::vector<RULE> &idb, const Theory &theory,
                       const std::vector<WEIGHTEDATOM> &hypotheses) {
    if (!std::all_of(hypotheses.begin(), hypotheses.end(),
                     [](const WEIGHTEDATOM &h) { return isAb(h.atom); }))
        refuse(
            "Cannot perform Reiter diagnostic reasoning for hypotheses with predicate different from "
            "\"ab\".");
    for (size_t i = 0; i < theory.rules; ++i) checkReiterRule(idb[i], diag_settings.variant == DIAG_MINIMAL);
    for (const CONSTRAINT &constraint : Constraints)
        if (std::any_of(constraint.neg_begin(), constraint.neg_end(),
                        [](const LITERAL &l) { return !isAb(l.getAtom()); }))
            refuse(
                "Cannot perform Reiter diagnostic reasoning for theories with constraints with negative body "
                "literals different from \"ab\".");
}

void createReiter(std::vector<RULE> &idb, const Theory &theory, const std::vector<WEIGHTEDATOM> &hypotheses,
                  const std::vector<LITERAL> &observations) {
    checkReiterTheory(idb, theory, hypotheses);
    for (const LITERAL &o : observations) {
        if (o.isNegative())
            addConstraint(conjunction({holds(o.getAtom())}));
        else
            addFact(idb, o.getAtom());
    }
    CreateGeneralRule(idb, hypotheses);
    CreateReiterConstraints(hypotheses);
    if (diag_settings.variant == DIAG_SINGLE) {
        CreateSingleErrorGuess(idb, hypotheses);
        return;
    }
    CreateGeneralGuess(idb, hypotheses);
    if (diag_settings.variant == DIAG_MINIMAL) RewritePos(idb, theory, hypotheses, observations, true);
}

}  // namespace

void CreateDiagnosis(std::vector<RULE> &idb, const std::vector<WEIGHTEDATOM> &hypotheses,
                     const std::vector<LITERAL> &observations) {
    Theory theory{idb.size(), Constraints.size()};
    if (Query) refuse("Cannot perform diagnostic reasoning in the presence of a query.");
    if (diag_settings.reiter)
        createReiter(idb, theory, hypotheses, observations);
    else
        createAbductive(idb, theory, hypotheses, observations);
}

// --- output ---

bool DiagCallback(MODEL_GENERATOR *generator, const INTERPRET *facts, const GINTERPRET *model) {
    std::cout << "Diagnosis:";
    auto [solution, known] = ATOM::Predicates.find("_sol");
    auto print = [&, solution = solution, known = known](const ATOM &atom) {
        if (!known || atom.getIndex() != solution) return;
        size_t k = std::stoul(std::string(atom.getParam(0).getName()));
        std::cout << ' ' << diagH[k - 1].atom;
    };
    if (facts) facts->positive.forEach(print);
    if (model)
        for (unsigned i = 0; i < GINTERPRET::SIZE; ++i)
            if (isTrue((*model)[i])) print(GATOM::fromIndex(i).getTheRealOne());
    std::cout << '\n';
    if (!diag_settings.silent) std::cout << '\n';
    if (!generator) return true;
    if (++generator->printedModels == 1) generator->firstAnswerTimer.stop();
    if (generator->maxModels && generator->printedModels == generator->maxModels)
        generator->backtrackSignal = MODEL_GENERATOR::STOP_SEARCH;
    return true;
}
