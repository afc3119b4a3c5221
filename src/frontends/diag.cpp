#include "frontends/diag.hpp"

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <initializer_list>
#include <iostream>
#include <memory>
#include <optional>
#include <span>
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

// The size of the theory before anything was generated: the restrictions of the minimal
// variants concern only that much.
struct Theory {
    size_t rules, constraints;
};

// Dropping one hypothesis at a time finds every smaller diagnosis only while each constraint
// is kept more easily, or less easily, as the diagnosis grows. A constraint with literals of
// both kinds may hold for D and for a subset of D without h1 and h2, yet break for both sets
// in between, which the minimality check would take for proof that D is minimal. Literals of facts and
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

// The minimality check has no argument list to extend for an aggregate atom.
void refuseAggregates(const CONJUNCTION *body) {
    if (!body) return;
    for (const LITERAL &literal : *body)
        if (literal.getAtom().isAggregate())
            refuse("Cannot perform minimal diagnostic reasoning for theories with aggregates.");
}

// The copies that decide minimality are made on the ground program (CreateMinimalityCheck);
// here only the theory is checked against what they can decide.
void refuseUncheckable(const std::vector<RULE> &idb, const Theory &theory, bool reiter) {
    for (size_t i = 0; i < theory.rules; ++i) refuseAggregates(idb[i].getBody());
    for (size_t i = 0; i < theory.constraints; ++i) refuseAggregates(&Constraints[i]);
    refuseMixedConstraints(theory.constraints, reiter);
}

void CreateMinDiagnosis(std::vector<RULE> &idb, const Theory &theory,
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
    refuseUncheckable(idb, theory, false);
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
    if (diag_settings.variant == DIAG_MINIMAL) CreateMinDiagnosis(idb, theory, observations);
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
    if (diag_settings.variant == DIAG_MINIMAL) refuseUncheckable(idb, theory, true);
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

// --- the minimality check, on the ground program ---
//
// An answer set selects the diagnosis D = {k : _sol(k)}. D is kept only when each of its
// hypotheses h is indispensable: D without h no longer explains the observations or breaks
// a constraint (_notobs(h)), decided on a copy of the ground program in which _sol(h) is
// false. Given D the theory has one model, so that copy differs from the answer set only in
// the cone of _sol(h): the rule heads reached from _sol(h) through rule bodies. Only those
// atoms are copied, a = p(t1,...,tm) as a[h] = =p(t1,...,tm,h); every other atom is shared
// with the answer set. The copy holds the rules that define cone atoms, and each constraint
// that touches the cone or _sol(h) becomes a rule for _notobs(h); any other constraint
// holds in the copy as it does in the answer set. With the theory a :- h1. b :- h2. :- not b.,
// the hypotheses h1, h2 and the observation a (the constraint :- not a.), the cone of _sol(1)
// is {h1, a}: the copy has a[1] :- h1[1]. with no rule left for h1[1], and
// _notobs(1) :- not a[1].; the cone of _sol(2) gives _notobs(2) :- not b[2]. So D = {1, 2}
// is kept. The copies grow with the cones, not with the square of the theory.

namespace {

// Statement numbers by ground atom, built once.
class Occurrences {
  public:
    Occurrences(size_t atoms, std::vector<std::pair<uint32_t, uint32_t>> pairs) : start_(atoms + 1, 0) {
        std::stable_sort(pairs.begin(), pairs.end(),
                         [](const auto &x, const auto &y) { return x.first < y.first; });
        for (const auto &[atom, statement] : pairs) {
            ++start_[atom + 1];
            statements_.push_back(statement);
        }
        for (size_t a = 0; a < atoms; ++a) start_[a + 1] += start_[a];
    }
    std::span<const uint32_t> of(uint32_t atom) const {
        return {statements_.data() + start_[atom], statements_.data() + start_[atom + 1]};
    }

  private:
    std::vector<uint32_t> start_, statements_;
};

template <class STATEMENTS, class ATOMS>
Occurrences occurrencesOf(const STATEMENTS &statements, ATOMS atomsOf) {
    std::vector<std::pair<uint32_t, uint32_t>> pairs;
    for (uint32_t s = 0; s < statements.size(); ++s)
        atomsOf(statements[s], [&](GATOM atom) { pairs.emplace_back(atom.getIndex(), s); });
    return Occurrences(GATOM::count(), std::move(pairs));
}

template <class EACH>
void bodyAtoms(const GCONJUNCTION *body, EACH each) {
    if (body)
        for (const GLITERAL &literal : *body) each(literal.getAtom());
}

class MinimalityCheck {
  public:
    MinimalityCheck(const std::vector<GRULE> &rules, const std::vector<GCONSTRAINT> &constraints)
        : rules_(rules),
          constraints_(constraints),
          headRules_(occurrencesOf(rules,
                                   [](const GRULE &r, auto each) {
                                       std::for_each(r.getHead()->begin(), r.getHead()->end(), each);
                                   })),
          bodyRules_(occurrencesOf(rules, [](const GRULE &r, auto each) { bodyAtoms(r.getBody(), each); })),
          constraintsOf_(
              occurrencesOf(constraints, [](const GCONSTRAINT &c, auto each) { bodyAtoms(&c, each); })),
          coneMark_(GATOM::count(), 0),
          copyMark_(GATOM::count(), 0),
          copy_(GATOM::count(), 0),
          constraintMark_(constraints.size(), 0) {}

    // The copy for hypothesis h, whose atom _sol(h) is solution, and the constraint that
    // keeps h only where it is indispensable.
    void add(size_t h, GATOM solution);
    // Appends everything added to the ground program.
    void appendTo(std::vector<GRULE> &rules, std::vector<GCONSTRAINT> &constraints);

  private:
    void collectCone();
    GATOM copyOf(uint32_t atom);
    // The body in the copy; none when a literal _sol(h) makes it false.
    std::optional<GCONJUNCTION> copyBody(const GCONJUNCTION &body);
    void copyRules();
    // The bodies of _notobs(h); none when the copy surely explains nothing.
    std::optional<std::vector<GCONJUNCTION>> copyConstraints();

    const std::vector<GRULE> &rules_;
    const std::vector<GCONSTRAINT> &constraints_;
    Occurrences headRules_, bodyRules_, constraintsOf_;
    // Per atom and per constraint: the last hypothesis whose cone or copy holds it.
    std::vector<uint32_t> coneMark_, copyMark_, copy_, constraintMark_;
    uint32_t current_ = 0, solution_ = 0;
    TERM h_;
    std::vector<uint32_t> cone_;  // _sol(h) first
    std::vector<GRULE> newRules_;
    std::vector<GCONSTRAINT> newConstraints_;
};

// The minimal variants refuse disjunctive theories, so the only disjunctive rules are the
// guesses of _sol, which have no body and are never reached.
void MinimalityCheck::collectCone() {
    cone_.assign(1, solution_);
    coneMark_[solution_] = current_;
    for (size_t i = 0; i < cone_.size(); ++i)
        for (uint32_t r : bodyRules_.of(cone_[i]))
            for (GATOM head : *rules_[r].getHead())
                if (coneMark_[head.getIndex()] != current_) {
                    coneMark_[head.getIndex()] = current_;
                    cone_.push_back(head.getIndex());
                }
}

GATOM MinimalityCheck::copyOf(uint32_t atom) {
    if (copyMark_[atom] != current_) {
        const ATOM &original = GATOM::fromIndex(atom).getTheRealOne();
        std::vector<TERM> arguments(original.getParams().begin(), original.getParams().end());
        arguments.push_back(h_);
        copy_[atom] =
            GATOM(ATOM("=" + original.getPredName(), &arguments, PREDICATE_NAMES::TYPE_IDB)).getIndex();
        copyMark_[atom] = current_;
    }
    return GATOM::fromIndex(copy_[atom]);
}

std::optional<GCONJUNCTION> MinimalityCheck::copyBody(const GCONJUNCTION &body) {
    GCONJUNCTION copy;
    for (const GLITERAL &literal : body) {
        uint32_t atom = literal.getAtom().getIndex();
        if (atom == solution_) {
            if (!literal.isNegative()) return std::nullopt;
        } else if (coneMark_[atom] == current_) {
            copy.add(GLITERAL(copyOf(atom), literal.isNegative()));
        } else {
            copy.add(literal);
        }
    }
    return copy;
}

void MinimalityCheck::copyRules() {
    for (size_t i = 1; i < cone_.size(); ++i)
        for (uint32_t r : headRules_.of(cone_[i])) {
            const GCONJUNCTION *body = rules_[r].getBody();
            std::optional<GCONJUNCTION> copy = body ? copyBody(*body) : GCONJUNCTION();
            if (!copy) continue;
            newRules_.emplace_back(GDISJUNCTION{copyOf(cone_[i])},
                                   body ? std::make_unique<GCONJUNCTION>(std::move(*copy)) : nullptr);
        }
}

std::optional<std::vector<GCONJUNCTION>> MinimalityCheck::copyConstraints() {
    std::vector<GCONJUNCTION> bodies;
    for (uint32_t atom : cone_)
        for (uint32_t c : constraintsOf_.of(atom)) {
            if (constraintMark_[c] == current_) continue;
            constraintMark_[c] = current_;
            std::optional<GCONJUNCTION> copy = copyBody(constraints_[c]);
            if (!copy) continue;
            if (copy->empty()) return std::nullopt;
            bodies.push_back(std::move(*copy));
        }
    return bodies;
}

void MinimalityCheck::add(size_t h, GATOM solution) {
    ++current_;
    solution_ = solution.getIndex();
    h_ = number(h);
    collectCone();
    std::optional<std::vector<GCONJUNCTION>> violations = copyConstraints();
    if (!violations) return;
    GCONSTRAINT keep;
    keep.generated = true;
    keep.add(GLITERAL(solution));
    if (!violations->empty()) {
        copyRules();
        GATOM notobs(generated("_notobs", {h_}));
        for (GCONJUNCTION &body : *violations)
            newRules_.emplace_back(GDISJUNCTION{notobs}, std::make_unique<GCONJUNCTION>(std::move(body)));
        keep.add(GLITERAL(notobs, true));
    }
    newConstraints_.push_back(std::move(keep));
}

void MinimalityCheck::appendTo(std::vector<GRULE> &rules, std::vector<GCONSTRAINT> &constraints) {
    std::move(newRules_.begin(), newRules_.end(), std::back_inserter(rules));
    std::move(newConstraints_.begin(), newConstraints_.end(), std::back_inserter(constraints));
}

}  // namespace

// The guesses keep every _sol(h) open, so each is a ground atom.
void CreateMinimalityCheck() {
    if (diag_settings.variant != DIAG_MINIMAL) return;
    MinimalityCheck check(GroundIDB, GroundConstraints);
    auto [solution, known] = ATOM::Predicates.find("_sol");
    for (size_t h = 1; known && h <= diagH.size(); ++h) {
        TERM k = number(h);
        GATOM atom = GATOM::fromIndex(0);
        if (GATOM::find(solution, {&k, 1}, atom)) check.add(h, atom);
    }
    check.appendTo(GroundIDB, GroundConstraints);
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
