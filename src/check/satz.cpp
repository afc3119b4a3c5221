// The SAT solver of the stability check: clauses over the atoms of a candidate unfounded set,
// decided by a DPLL search whose branching variable is chosen by look-ahead.
#include "check/satz.hpp"

#include <algorithm>
#include <cassert>
#include <cstdint>

#include "program/failure.hpp"

namespace {

constexpr int NONE = -1;
constexpr int FREE = 1, ASSIGNED = 0;     // var_state
constexpr int ACTIVE = 1, SATISFIED = 0;  // clause_state

// A stack of variable or clause numbers with its fill pointer; sized for the worst case of
// the instance, so that a push never allocates.
struct STACK {
    std::vector<int> item;
    int fill_pointer = 0;

    void reset(size_t capacity) {
        if (item.size() < capacity) item.resize(capacity);
        fill_pointer = 0;
    }
    void push(int x) {
        assert(static_cast<size_t>(fill_pointer) < item.size());
        item[fill_pointer++] = x;
    }
    int pop() { return item[--fill_pointer]; }
};

// --- state: arrays kept from call to call, grown to the largest instance seen ---

// A literal is v for the positive and NB_VAR + v for the negative literal of variable v.
int NB_VAR, NB_CLAUSE;
std::vector<int> sat;               // the literals of every clause, each clause ended by NONE
std::vector<int> clause_start;      // per clause: where its literals begin in sat
std::vector<int> occurrence;        // per literal: the clauses holding it, each list ended by NONE
std::vector<int> occurrence_start;  // per literal: where its list begins in occurrence
std::vector<int> clause_state;      // ACTIVE or SATISFIED
std::vector<int> clause_length;     // literals not yet false
std::vector<int> var_state, var_current_value, var_rest_value;
// Per variable: active clauses of length 2 / of length 3 or more holding its positive / negative literal.
std::vector<int> nb_pos_clause_of_length2, nb_pos_clause_of_length3, nb_neg_clause_of_length2,
    nb_neg_clause_of_length3;
std::vector<int64_t> reduce_if_positive_nb, reduce_if_negative_nb;  // look-ahead weights of true / false
std::vector<int> saved_clause_stack, saved_managedclause_stack;     // stack heights when branched on
std::vector<int> test_flag;  // the double look-ahead that last tried the variable
std::vector<int> atom_var;   // per ground atom: its variable, or NONE outside X
std::vector<unsigned> var_atom;
std::vector<int> literal_mark;  // per literal: the last clause it was put into

STACK VARIABLE_STACK;       // assigned variables in order
STACK CLAUSE_STACK;         // clauses satisfied, in order
STACK MANAGEDCLAUSE_STACK;  // clauses shortened, one entry per lost literal
STACK UNITCLAUSE_STACK;     // clauses down to one literal, waiting for propagation
STACK TESTED_VAR_STACK;     // variables that passed the look-ahead of the current pass
int64_t MAX_REDUCED;        // largest reduction of the current pass that ran the double look-ahead
int64_t T_SEUIL;            // reduction a trial must exceed to run the double look-ahead
int NB_SEARCH;              // number of the current double look-ahead

// Grows a per-variable or per-clause array to n entries and sets the first n to value.
template <class T>
void prepare(std::vector<T> &array, size_t n, T value) {
    if (array.size() < n) array.resize(n);
    std::fill_n(array.begin(), n, value);
}

int literal(int var, int value) { return value ? var : NB_VAR + var; }
int var_of(int lit) { return lit < NB_VAR ? lit : lit - NB_VAR; }
int value_of(int lit) { return lit < NB_VAR; }  // the value that makes lit true
const int *clauses_with(int lit) { return occurrence.data() + occurrence_start[lit]; }
const int *clause_literals(int clause) { return sat.data() + clause_start[clause]; }
bool is_free(int var) { return var_state[var] == FREE; }

// --- building the instance ---

// Numbers the atoms of X in atom order.
void number_variables(const GATOMSET &X) {
    var_atom.clear();
    atom_var.resize(X.size());
    for (unsigned atom = 0; atom < X.size(); ++atom) {
        atom_var[atom] = X.contains(GATOM::fromIndex(atom)) ? static_cast<int>(var_atom.size()) : NONE;
        if (atom_var[atom] != NONE) var_atom.push_back(atom);
    }
    NB_VAR = static_cast<int>(var_atom.size());
}

// Appends the literal of atom to the clause being built, once however often it is given.
void add_literal(GATOM atom, bool negative) {
    int var = atom.getIndex() < atom_var.size() ? atom_var[atom.getIndex()] : NONE;
    if (var == NONE) InternalError("SAT clause over an atom outside the candidate set");
    int lit = literal(var, !negative);
    int clause = static_cast<int>(clause_start.size());
    if (literal_mark[lit] == clause) return;
    literal_mark[lit] = clause;
    sat.push_back(lit);
}

// One clause per rule (head atoms, then every body atom negated), then one per constraint.
void build_clauses(const std::vector<GRULE> &rules, const std::vector<GCONSTRAINT> &constraints) {
    sat.clear();
    clause_start.clear();
    prepare(literal_mark, 2 * NB_VAR, NONE);
    auto add_body = [](const GCONJUNCTION *body) {
        if (body)
            for (const GLITERAL &l : *body) add_literal(l.getAtom(), true);
    };
    for (const GRULE &rule : rules) {
        clause_start.push_back(static_cast<int>(sat.size()));
        for (GATOM atom : *rule.getHead()) add_literal(atom, false);
        add_body(rule.getBody());
        sat.push_back(NONE);
    }
    for (const GCONSTRAINT &constraint : constraints) {
        clause_start.push_back(static_cast<int>(sat.size()));
        add_body(&constraint);
        sat.push_back(NONE);
    }
    NB_CLAUSE = static_cast<int>(clause_start.size());
}

// Clause states and lengths, the occurrence lists in clause order, and the length counts per
// literal.
void build_occurrences() {
    prepare(clause_state, NB_CLAUSE, ACTIVE);
    prepare(clause_length, NB_CLAUSE, 0);
    prepare(occurrence_start, 2 * NB_VAR, 0);
    for (int c = 0; c < NB_CLAUSE; ++c)
        for (const int *lit = clause_literals(c); *lit != NONE; ++lit) {
            ++clause_length[c];
            ++occurrence_start[*lit];
        }
    // occurrence_start first marks the end of each list, where its NONE goes; filling the
    // lists from the last clause backwards leaves it at their beginnings.
    int end = 0;
    for (int lit = 0; lit < 2 * NB_VAR; ++lit) {
        end += occurrence_start[lit];
        occurrence_start[lit] = end++;
    }
    occurrence.resize(end);
    for (int lit = 0; lit < 2 * NB_VAR; ++lit) occurrence[occurrence_start[lit]] = NONE;
    for (int c = NB_CLAUSE - 1; c >= 0; --c)
        for (const int *lit = clause_literals(c); *lit != NONE; ++lit)
            occurrence[--occurrence_start[*lit]] = c;

    for (auto *count : {&nb_pos_clause_of_length2, &nb_pos_clause_of_length3, &nb_neg_clause_of_length2,
                        &nb_neg_clause_of_length3})
        prepare(*count, NB_VAR, 0);
    for (int c = 0; c < NB_CLAUSE; ++c) {
        if (clause_length[c] < 2) continue;
        for (const int *lit = clause_literals(c); *lit != NONE; ++lit) {
            bool binary = clause_length[c] == 2;
            auto &count = value_of(*lit) ? (binary ? nb_pos_clause_of_length2 : nb_pos_clause_of_length3)
                                         : (binary ? nb_neg_clause_of_length2 : nb_neg_clause_of_length3);
            ++count[var_of(*lit)];
        }
    }
}

// Sets every per-variable array and stack for a fresh search.
void reset_variables() {
    prepare(var_state, NB_VAR, FREE);
    prepare(var_current_value, NB_VAR, 0);
    prepare(var_rest_value, NB_VAR, NONE);
    prepare(reduce_if_positive_nb, NB_VAR, int64_t{0});
    prepare(reduce_if_negative_nb, NB_VAR, int64_t{0});
    prepare(saved_clause_stack, NB_VAR, 0);
    prepare(saved_managedclause_stack, NB_VAR, 0);
    prepare(test_flag, NB_VAR, 0);
    VARIABLE_STACK.reset(NB_VAR);
    TESTED_VAR_STACK.reset(NB_VAR);
    CLAUSE_STACK.reset(NB_CLAUSE);
    UNITCLAUSE_STACK.reset(NB_CLAUSE);
    // Each entry is a literal made false on the current path, and each literal occurs once per clause.
    MANAGEDCLAUSE_STACK.reset(sat.size());
}

// --- assignment and unit propagation ---

// Gives var a value and puts it on VARIABLE_STACK.
void set_variable(int var, int value) {
    var_state[var] = ASSIGNED;
    var_current_value[var] = value;
    VARIABLE_STACK.push(var);
}

// Takes the literal that var's value makes false out of every active clause; clauses left
// with one literal go on UNITCLAUSE_STACK. False when a clause would lose its last literal.
bool shorten_clauses(int var) {
    for (const int *c = clauses_with(literal(var, !var_current_value[var])); *c != NONE; ++c) {
        if (clause_state[*c] == SATISFIED) continue;
        if (clause_length[*c] == 1) return false;
        MANAGEDCLAUSE_STACK.push(*c);
        if (--clause_length[*c] == 1) UNITCLAUSE_STACK.push(*c);
    }
    return true;
}

// Marks every active clause holding the literal that var's value makes true as satisfied.
void satisfy_clauses(int var) {
    for (const int *c = clauses_with(literal(var, var_current_value[var])); *c != NONE; ++c) {
        if (clause_state[*c] == SATISFIED) continue;
        clause_state[*c] = SATISFIED;
        CLAUSE_STACK.push(*c);
    }
}

// Assigns var in the search; rest is the value left to try on backtracking, or NONE. False
// on an empty clause.
bool assign(int var, int value, int rest) {
    set_variable(var, value);
    var_rest_value[var] = rest;
    if (!shorten_clauses(var)) return false;
    satisfy_clauses(var);
    return true;
}

// The literal of the clause whose variable is free, or NONE.
int free_literal(int clause) {
    for (const int *lit = clause_literals(clause); *lit != NONE; ++lit)
        if (is_free(var_of(*lit))) return *lit;
    return NONE;
}

// Makes true the last literal of every unit clause on UNITCLAUSE_STACK from position from on,
// the stack growing meanwhile. In the search each such literal is fixed for good and its
// clauses satisfied; in a look-ahead clauses only shrink, so a unit clause may already hold
// a literal made true, and then has no free literal left. False on an empty clause.
bool propagate(int from, bool lookahead) {
    for (int i = from; i < UNITCLAUSE_STACK.fill_pointer; ++i) {
        int clause = UNITCLAUSE_STACK.item[i];
        if (clause_state[clause] == SATISFIED) continue;
        int lit = free_literal(clause);
        assert(lookahead || lit != NONE);
        if (lit == NONE) continue;
        if (lookahead) {
            set_variable(var_of(lit), value_of(lit));
            if (!shorten_clauses(var_of(lit))) return false;
        } else if (!assign(var_of(lit), value_of(lit), NONE)) {
            return false;
        }
    }
    return true;
}

// Unit propagation in the search; leaves UNITCLAUSE_STACK empty. False on a conflict.
bool unitclause_process() {
    bool consistent = propagate(0, false);
    UNITCLAUSE_STACK.fill_pointer = 0;
    return consistent;
}

// --- backtracking ---

// The search state is undone by stack heights alone. When variable v is branched on,
// saved_clause_stack[v] and saved_managedclause_stack[v] record the heights of CLAUSE_STACK
// and MANAGEDCLAUSE_STACK; everything above them was done by v or after it. Backtracking pops
// VARIABLE_STACK down to the latest variable with an untried value, frees every variable
// popped, reactivates the clauses above v's clause height and gives back one literal to every
// clause entry above its managed height. Example: branching a=1 at heights (0,0) shortens
// c0 = (not a or b) (managed: c0) and satisfies c1 = (a or c) (clauses: c1); propagating b=1
// satisfies c0 (clauses: c1 c0). On a conflict after that, b and then a are popped, both
// stacks drop to 0, which makes c0 and c1 active again and gives c0 back its two literals,
// and a=0 is assigned. Returns false when no variable with an untried value is left.
bool backtracking() {
    UNITCLAUSE_STACK.fill_pointer = 0;
    while (VARIABLE_STACK.fill_pointer > 0) {
        int var = VARIABLE_STACK.pop();
        var_state[var] = FREE;
        if (var_rest_value[var] == NONE) continue;
        while (CLAUSE_STACK.fill_pointer > saved_clause_stack[var]) clause_state[CLAUSE_STACK.pop()] = ACTIVE;
        while (MANAGEDCLAUSE_STACK.fill_pointer > saved_managedclause_stack[var])
            ++clause_length[MANAGEDCLAUSE_STACK.pop()];
        // The state is the one in which var was branched on, after complete propagation: no
        // active clause has a single literal, so the other value cannot empty one.
        [[maybe_unused]] bool consistent = assign(var, var_rest_value[var], NONE);
        assert(consistent);
        return true;
    }
    return false;
}

// --- look-ahead ---

// The heights a look-ahead trial returns to.
struct HEIGHTS {
    int variables, managed, units;
};

HEIGHTS heights() {
    return {VARIABLE_STACK.fill_pointer, MANAGEDCLAUSE_STACK.fill_pointer, UNITCLAUSE_STACK.fill_pointer};
}

// The propagation of a look-ahead trial: var takes value and unit clauses follow, without
// marking any clause satisfied. False on an empty clause.
bool branch(int var, int value) {
    int from = UNITCLAUSE_STACK.fill_pointer;
    set_variable(var, value);
    return shorten_clauses(var) && propagate(from, true);
}

// How a trial is weighed: by the clauses it shortened (examine3), or by the free literals of
// the clauses it made binary, each counting the binary clauses that hold its opposite
// (examine2), or those five times and the longer ones once (examine1).
enum WEIGHT { SHORTENINGS, BINARY_OCCURRENCES, ALL_OCCURRENCES };

// The weight of one clause made binary by a trial.
int64_t binary_clause_weight(int clause, WEIGHT kind) {
    int64_t weight = 0;
    for (const int *lit = clause_literals(clause); *lit != NONE; ++lit) {
        int var = var_of(*lit);
        if (!is_free(var)) continue;
        bool positive = value_of(*lit);
        int binary = positive ? nb_neg_clause_of_length2[var] : nb_pos_clause_of_length2[var];
        int longer = positive ? nb_neg_clause_of_length3[var] : nb_pos_clause_of_length3[var];
        weight += kind == ALL_OCCURRENCES ? 5 * int64_t{binary} + longer : binary;
    }
    return weight;
}

// Undoes a trial back to saved; for BINARY_OCCURRENCES and ALL_OCCURRENCES returns the weight
// of the clauses the trial left binary. MANAGEDCLAUSE_STACK is popped from the top, so the
// first entry met for a clause sees its length at the end of the trial and each later entry
// a greater one: a clause is weighed once, when that length is 2. A clause that went on to a
// single literal is met at length 2 too, but by then all its variables are assigned and it
// weighs nothing. Example: the trial shortens (a b c d) twice, to (a b); popping meets it at
// 2 (weighed), then at 3.
int64_t undo(const HEIGHTS &saved, WEIGHT kind) {
    int64_t weight = 0;
    while (MANAGEDCLAUSE_STACK.fill_pointer > saved.managed) {
        int clause = MANAGEDCLAUSE_STACK.pop();
        if (kind != SHORTENINGS && clause_length[clause] == 2) weight += binary_clause_weight(clause, kind);
        ++clause_length[clause];
    }
    while (VARIABLE_STACK.fill_pointer > saved.variables) var_state[VARIABLE_STACK.pop()] = FREE;
    UNITCLAUSE_STACK.fill_pointer = saved.units;
    return weight;
}

// Inside a trial: tries the variable of lit with the value that makes lit false, when that
// variable has binary clauses of the other sign. A conflict there only says that lit must
// hold in this trial, so the trial goes on with lit true. False when that conflicts too.
bool further_examin_var(int lit) {
    int var = var_of(lit);
    bool positive = value_of(lit);
    if ((positive ? nb_neg_clause_of_length2[var] : nb_pos_clause_of_length2[var]) == 0) return true;
    test_flag[var] = NB_SEARCH;
    HEIGHTS saved = heights();
    bool consistent = branch(var, !positive);
    undo(saved, SHORTENINGS);
    return consistent || branch(var, positive);
}

// The double look-ahead inside a trial whose shortenings start at managedFrom: every free
// variable of a clause the trial has made binary is tried once against its literal there.
// Example: trying a=1 shortens (not a or b or c) to (b or c); if b=0 then empties a clause,
// the trial goes on with b=1, and only a conflict after that makes a=1 a failed literal.
// Clauses made binary by such forced values are looked at too. False on a conflict.
bool further_examin(int managedFrom) {
    ++NB_SEARCH;
    for (int i = managedFrom; i < MANAGEDCLAUSE_STACK.fill_pointer; ++i) {
        int clause = MANAGEDCLAUSE_STACK.item[i];
        if (clause_length[clause] != 2) continue;
        for (const int *lit = clause_literals(clause); *lit != NONE; ++lit)
            if (is_free(var_of(*lit)) && test_flag[var_of(*lit)] != NB_SEARCH && !further_examin_var(*lit))
                return false;
    }
    return true;
}

// The reduction of an examine3 trial that has just propagated; runs the double look-ahead
// when the reduction beats T_SEUIL and every earlier one of the pass. Sets consistent to
// false when that finds a conflict.
int64_t examine3_weight(const HEIGHTS &saved, bool &consistent) {
    int64_t reduced = MANAGEDCLAUSE_STACK.fill_pointer - saved.managed;
    if (reduced > T_SEUIL && reduced > MAX_REDUCED) {
        MAX_REDUCED = reduced;
        if (!further_examin(saved.managed)) {
            consistent = false;
            MAX_REDUCED = -1;
        }
    }
    return reduced;
}

// Tries var true and then false. A value whose trial conflicts is a failed literal: var
// takes the other value for good and unit propagation follows; false when that conflicts.
// When both trials pass, var goes on TESTED_VAR_STACK with the weights of both.
bool examine(int var, WEIGHT kind) {
    int64_t weight[2] = {0, 0};
    for (int value : {1, 0}) {
        HEIGHTS saved = heights();
        bool consistent = branch(var, value);
        if (consistent && kind == SHORTENINGS) weight[value] = examine3_weight(saved, consistent);
        int64_t binaryWeight = undo(saved, consistent ? kind : SHORTENINGS);
        if (!consistent) return assign(var, !value, NONE) && unitclause_process();
        if (kind != SHORTENINGS) weight[value] = binaryWeight;
    }
    reduce_if_positive_nb[var] = weight[1];
    reduce_if_negative_nb[var] = weight[0];
    TESTED_VAR_STACK.push(var);
    return true;
}

bool examine1(int var) { return examine(var, ALL_OCCURRENCES); }
bool examine2(int var) { return examine(var, BINARY_OCCURRENCES); }
bool examine3(int var) { return examine(var, SHORTENINGS); }

// --- branching ---

// Counts var's occurrences in active clauses by sign and length.
void count_occurrences(int var) {
    auto count = [](const int *c, int &binary, int &longer) {
        binary = longer = 0;
        for (; *c != NONE; ++c)
            if (clause_state[*c] == ACTIVE) ++(clause_length[*c] == 2 ? binary : longer);
    };
    count(clauses_with(literal(var, 1)), nb_pos_clause_of_length2[var], nb_pos_clause_of_length3[var]);
    count(clauses_with(literal(var, 0)), nb_neg_clause_of_length2[var], nb_neg_clause_of_length3[var]);
}

// Fixes var when it occurs with one sign only; true if it did.
bool fix_pure_literal(int var) {
    bool noNegative = nb_neg_clause_of_length2[var] + nb_neg_clause_of_length3[var] == 0;
    bool noPositive = nb_pos_clause_of_length2[var] + nb_pos_clause_of_length3[var] == 0;
    if (!noNegative && !noPositive) return false;
    assign(var, noNegative, NONE);  // no active clause holds the opposite literal
    return true;
}

// Runs examination on every free variable that wants it, after emptying TESTED_VAR_STACK.
// False on a conflict.
template <class WANTS>
bool examine_all(bool (*examination)(int), WANTS wants) {
    TESTED_VAR_STACK.fill_pointer = 0;
    for (int var = 0; var < NB_VAR; ++var)
        if (is_free(var) && wants(var) && !examination(var)) return false;
    return true;
}

// Among the tested variables still free, the one with the greatest score
// p + p*n*1024 + n + 1 (p, n: its weights for true and false), the first tested on a tie; NONE if none.
int best_tested_variable() {
    int best = NONE;
    double bestScore = -1;
    for (int i = 0; i < TESTED_VAR_STACK.fill_pointer; ++i) {
        int var = TESTED_VAR_STACK.item[i];
        if (!is_free(var)) continue;
        double p = static_cast<double>(reduce_if_positive_nb[var]);
        double n = static_cast<double>(reduce_if_negative_nb[var]);
        double score = p + p * n * 1024 + n + 1;
        if (score > bestScore) {
            best = var;
            bestScore = score;
        }
    }
    return best;
}

// One branching step: fixes pure and failed literals met on the way, then branches true on
// the best variable of the look-ahead, with false left to try. The look-ahead widens from
// variables with many binary occurrences (examine3, with the double look-ahead) to those with
// binary occurrences of both signs (examine2) to all (examine1) while at most 9 passed. False
// on a conflict; true as well when nothing is left to branch on.
bool choose_and_instantiate_variable_in_clause() {
    TESTED_VAR_STACK.fill_pointer = 0;
    MAX_REDUCED = -1;
    for (int var = 0; var < NB_VAR; ++var) {
        if (!is_free(var)) continue;
        count_occurrences(var);
        if (fix_pure_literal(var)) continue;
        int positive = nb_pos_clause_of_length2[var], negative = nb_neg_clause_of_length2[var];
        if (positive > 0 && negative > 0 && positive + negative > 3 && !examine3(var)) return false;
    }
    if (TESTED_VAR_STACK.fill_pointer <= 9 && !examine_all(examine2, [](int var) {
            int positive = nb_pos_clause_of_length2[var], negative = nb_neg_clause_of_length2[var];
            return positive > 0 && negative > 0 && (positive > 1 || negative > 1);
        }))
        return false;
    if (TESTED_VAR_STACK.fill_pointer <= 9 && !examine_all(examine1, [](int) { return true; })) return false;

    int var = best_tested_variable();
    if (var == NONE) return true;
    saved_clause_stack[var] = CLAUSE_STACK.fill_pointer;
    saved_managedclause_stack[var] = MANAGEDCLAUSE_STACK.fill_pointer;
    // Propagation is complete here, so no active clause is down to one literal.
    assign(var, 1, 0);
    return true;
}

// --- search ---

// Branches, propagates and backtracks until every clause is satisfied or no untried value is
// left. Satisfied exactly when CLAUSE_STACK holds NB_CLAUSE clauses at the end.
void dpl() {
    std::fill_n(test_flag.begin(), NB_VAR, 0);
    NB_SEARCH = 0;
    while (CLAUSE_STACK.fill_pointer < NB_CLAUSE) {
        if (UNITCLAUSE_STACK.fill_pointer == 0 && !choose_and_instantiate_variable_in_clause())
            backtracking();
        if (!unitclause_process()) {
            if (!backtracking()) return;
        } else if (VARIABLE_STACK.fill_pointer == 0) {
            return;
        }
    }
}

// Builds the clauses and propagates their unit clauses for good; false on a conflict, an
// empty clause included. NB_CLAUSE ends as the number of clauses still active.
bool build_simple_sat_instance(const std::vector<GRULE> &rules, const std::vector<GCONSTRAINT> &constraints,
                               const GATOMSET &X) {
    number_variables(X);
    build_clauses(rules, constraints);
    build_occurrences();
    reset_variables();
    for (int c = 0; c < NB_CLAUSE; ++c) {
        if (clause_length[c] == 0) return false;
        if (clause_length[c] == 1) UNITCLAUSE_STACK.push(c);
    }
    if (!unitclause_process()) return false;
    NB_CLAUSE -= CLAUSE_STACK.fill_pointer;
    return true;
}

}  // namespace

bool run_satz(const std::vector<GRULE> &rules, const std::vector<GCONSTRAINT> &constraints, const GATOMSET &X,
              GATOMSET *unfoundedSetOut) {
    if (!build_simple_sat_instance(rules, constraints, X)) return false;
    // What the building fixed stays fixed: off the stacks, backtracking never undoes it.
    VARIABLE_STACK.fill_pointer = CLAUSE_STACK.fill_pointer = MANAGEDCLAUSE_STACK.fill_pointer = 0;
    T_SEUIL = NB_VAR / 6;
    dpl();
    if (CLAUSE_STACK.fill_pointer != NB_CLAUSE) return false;
    if (unfoundedSetOut) {
        unfoundedSetOut->clear();
        for (int var = 0; var < NB_VAR; ++var)
            if (var_state[var] == ASSIGNED && var_current_value[var])
                unfoundedSetOut->add(GATOM::fromIndex(var_atom[var]));
    }
    return true;
}
