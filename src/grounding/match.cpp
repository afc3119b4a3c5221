#include "grounding/match.hpp"

#include <bit>
#include <cassert>

#include "program/containers.hpp"
#include "program/failure.hpp"

namespace {

TERM &entryOf(const TERM &variable, SUBSTITUTION &substitution) {
    assert(variable.getIndex() < kMaxVariables);
    return substitution[variable.getIndex()];
}

// The value of an argument: a variable's binding (null when unbound), else the argument.
TERM valueOf(const TERM &argument, const SUBSTITUTION &substitution) {
    if (!argument.isVar()) return argument;
    assert(argument.getIndex() < kMaxVariables);
    return substitution[argument.getIndex()];
}

void unbind(uint64_t variables, SUBSTITUTION &substitution) {
    for (; variables; variables &= variables - 1) substitution[std::countr_zero(variables)] = TERM();
}

uint64_t unboundVariables(const ATOM &literal, const SUBSTITUTION &substitution) {
    uint64_t free = 0;
    for (const TERM &t : literal.getParams())
        if (t.isVar() && valueOf(t, substitution).isNull()) free |= uint64_t{1} << t.getIndex();
    return free;
}

// Binds the free variables of pattern to the candidate's arguments when every other
// argument agrees; on a mismatch the bindings made here are undone. A repeated free
// variable is bound at its first occurrence and compared at the others.
bool unify(std::span<const TERM> pattern, std::span<const TERM> candidate, uint64_t freeVariables,
           SUBSTITUTION &substitution) {
    assert(pattern.size() == candidate.size());
    uint64_t boundHere = 0;
    for (size_t j = 0; j < pattern.size(); ++j) {
        const TERM &t = pattern[j];
        if (t.isVar()) {
            TERM &entry = entryOf(t, substitution);
            uint64_t bit = uint64_t{1} << t.getIndex();
            if (entry.isNull() && (freeVariables & bit)) {
                entry = candidate[j];
                boundHere |= bit;
                continue;
            }
            if (entry == candidate[j]) continue;
        } else if (t == candidate[j]) {
            continue;
        }
        unbind(boundHere, substitution);
        return false;
    }
    return true;
}

}  // namespace

TERM substituted(const TERM &argument, const SUBSTITUTION &substitution) {
    TERM value = valueOf(argument, substitution);
    return value.isNull() ? argument : value;
}

// --- cells ---

cell::cell(const ATOM &literal, const SUBSTITUTION &substitution, const INTERPRET &interpretation,
           const INTERPRET *delta, Range range)
    : freeVariables(0), predicateType(literal.getType()) {
    switch (predicateType) {
        case PREDICATE_NAMES::TYPE_AGGREGATE:
            return;
        case PREDICATE_NAMES::TYPE_BUILTIN:
            break;
        case PREDICATE_NAMES::TYPE_EDB:
            EDB.find(literal, substitution.data(), cursors_[count_++]);
            break;
        default:
            if (range != RANGE_DELTA) {
                interpretation.positive.find(literal, substitution.data(), cursors_[count_++]);
                interpretation.undefined.find(literal, substitution.data(), cursors_[count_++]);
            }
            if (range != RANGE_I) {
                assert(delta);
                delta->positive.find(literal, substitution.data(), cursors_[count_++]);
                delta->undefined.find(literal, substitution.data(), cursors_[count_++]);
            }
    }
    skipExhausted();
    freeVariables = unboundVariables(literal, substitution);
}

// --- matching ---

bool Match(const ATOM &literal, cell &c, SUBSTITUTION &substitution) {
    if (c.predicateType == PREDICATE_NAMES::TYPE_BUILTIN) return MatchBuiltin(literal, c, substitution);
    std::span<const TERM> pattern = literal.getParams();
    while (!c.atEnd()) {
        std::span<const TERM> candidate = c.getSubstAtom().getParams();
        c.goToNextSubstAtom();
        if (unify(pattern, candidate, c.freeVariables, substitution)) return true;
    }
    return false;
}

void Restore(const ATOM &, uint64_t freeVariables, SUBSTITUTION &substitution) {
    unbind(freeVariables, substitution);
}

// --- built-ins ---

namespace {

// The six comparisons. Terms of different types compare by type code; symbolic
// constants order by their text, everything else as terms do.
bool holdsComparison(BUILTIN code, const TERM &a, const TERM &b) {
    if (code == BUILTIN_EQUAL) return a == b;
    if (code == BUILTIN_UNEQUAL) return !(a == b);
    int c = a.isConstant() && b.isConstant() ? a.getName().compare(b.getName()) : a.compare(b);
    switch (code) {
        case BUILTIN_LESS:
            return c < 0;
        case BUILTIN_GREATER:
            return c > 0;
        case BUILTIN_LESS_OR_EQUAL:
            return c <= 0;
        default:
            return c >= 0;
    }
}

// One evaluation of an arithmetic built-in: the value of each argument position, which
// positions are open (unbound), and the positions of the first unbound variable that
// occurs more than once, which must all take one value.
struct ARITHMETIC {
    BUILTIN code;  // #int, #succ, + or *
    long long value[3] = {0, 0, 0};
    unsigned open[3] = {0, 0, 0};
    unsigned openCount = 0;
    unsigned repeated = 0;  // bit per position

    // Reads the arguments; false when one is neither an integer nor unbound.
    bool read(const ATOM &literal, const SUBSTITUTION &substitution) {
        std::span<const TERM> params = literal.getParams();
        assert(params.size() == builtin_arity[code]);
        for (unsigned j = 0; j < params.size(); ++j) {
            TERM t = valueOf(params[j], substitution);
            if (t.isInt())
                value[j] = t.getInt();
            else if (t.isNull())
                open[openCount++] = j;
            else
                return false;
        }
        for (unsigned i = 0; i < openCount && !repeated; ++i)
            for (unsigned k = i + 1; k < openCount; ++k)
                if (params[open[i]].isVar() && params[open[i]] == params[open[k]])
                    repeated |= 1u << open[i] | 1u << open[k];
        return true;
    }

    bool holds() const {
        switch (code) {
            case BUILTIN_SUCC:
                return value[0] + 1 == value[1];
            case BUILTIN_PLUS:
                return value[0] + value[1] == value[2];
            case BUILTIN_TIMES:
                return value[0] * value[1] == value[2];
            default:
                return true;  // #int of an integer
        }
    }

    enum COMPUTED { VALUE, NO_VALUE, OUT_OF_RANGE };

    // Computes the value at position k from the others. There is none for a factor of 0
    // or one that does not divide the product.
    COMPUTED compute(unsigned k) {
        long long v;
        switch (code) {
            case BUILTIN_SUCC:
                v = k == 1 ? value[0] + 1 : value[1] - 1;
                break;
            case BUILTIN_PLUS:
                v = k == 2 ? value[0] + value[1] : value[2] - value[1 - k];
                break;
            default:
                if (k == 2) {
                    v = value[0] * value[1];
                } else {
                    long long factor = value[1 - k];
                    if (factor == 0 || value[2] % factor != 0) return NO_VALUE;
                    v = value[2] / factor;
                }
        }
        value[k] = v;
        return v >= 0 && v <= MaxInteger ? VALUE : OUT_OF_RANGE;
    }

    bool repeatedAgree() const {
        for (unsigned m = repeated; m; m &= m - 1)
            if (value[std::countr_zero(m)] != value[std::countr_zero(repeated)]) return false;
        return true;
    }

    void bind(const ATOM &literal, SUBSTITUTION &substitution) const {
        std::span<const TERM> params = literal.getParams();
        for (unsigned i = 0; i < openCount; ++i) {
            const TERM &t = params[open[i]];
            if (t.isVar()) entryOf(t, substitution) = TERM(static_cast<int>(value[open[i]]), 0);
        }
    }
};

// The next pair of two enumerated positions: (0,0), (1,0), ..., (M,0), then for each
// row y from 1 to M: (1,y), ..., (M,y), (0,y). The pair is exhausted once y exceeds M.
void nextPair(int &x, int &y, int max) {
    if (y == 0) {
        if (++x > max) x = y = 1;
    } else if (x == 0) {
        x = 1;
        ++y;
    } else if (x == max) {
        x = 0;
    } else {
        ++x;
    }
}

// With one open position, or none, a built-in has at most one solution per cell.
bool matchOnce(ARITHMETIC &a, cell &c) {
    if (c.counter1) return false;
    c.counter1 = 1;
    return a.openCount == 0 ? a.holds() : a.compute(a.open[0]) == ARITHMETIC::VALUE;
}

// Position e enumerated by counter1; position k, when given, computed. A computed value
// moves monotonically with the enumerated one, so the first that falls outside
// 0...MaxInteger ends the enumeration; a candidate without a value, or whose value
// disagrees with a repeated variable, is passed over.
bool matchOneEnumerated(ARITHMETIC &a, cell &c, unsigned e, const unsigned *k) {
    while (c.counter1 <= MaxInteger) {
        a.value[e] = c.counter1++;
        if (!k) return true;
        ARITHMETIC::COMPUTED computed = a.compute(*k);
        if (computed == ARITHMETIC::OUT_OF_RANGE) return false;
        if (computed == ARITHMETIC::VALUE && a.repeatedAgree()) return true;
    }
    return false;
}

// Positions 0 and 1 enumerated (counter1, counter2), position 2 computed.
bool matchTwoEnumerated(ARITHMETIC &a, cell &c) {
    while (c.counter2 <= MaxInteger) {
        a.value[0] = c.counter1;
        a.value[1] = c.counter2;
        nextPair(c.counter1, c.counter2, MaxInteger);
        if (a.compute(2) == ARITHMETIC::VALUE && a.repeatedAgree()) return true;
    }
    return false;
}

bool matchArithmetic(const ATOM &literal, cell &c, SUBSTITUTION &substitution) {
    if (MaxInteger == -1) InternalError("#maxint undefined");
    ARITHMETIC a{static_cast<BUILTIN>(literal.getIndex())};
    if (!a.read(literal, substitution)) return false;
    bool found;
    if (a.code == BUILTIN_INT && a.openCount == 1) {
        found = matchOneEnumerated(a, c, 0, nullptr);
    } else if (a.openCount <= 1) {
        found = matchOnce(a, c);
    } else if (a.openCount == 2) {
        if (a.code == BUILTIN_SUCC && a.repeated) return false;
        found = matchOneEnumerated(a, c, a.open[0], &a.open[1]);
    } else {
        found = matchTwoEnumerated(a, c);
    }
    if (found) a.bind(literal, substitution);
    return found;
}

}  // namespace

bool MatchBuiltin(const ATOM &literal, cell &c, SUBSTITUTION &substitution) {
    auto code = static_cast<BUILTIN>(literal.getIndex());
    if (code >= BUILTIN_INT) return matchArithmetic(literal, c, substitution);
    if (c.counter1) return false;
    c.counter1 = 1;
    std::span<const TERM> params = literal.getParams();
    return holdsComparison(code, valueOf(params[0], substitution), valueOf(params[1], substitution));
}

// --- instantiation ---

ATOM instantiate(const ATOM &atom, const SUBSTITUTION &substitution) {
    ATOM copy(atom);
    for (TERM &t : copy.getParams()) t = substituted(t, substitution);
    return copy;
}

std::span<const TERM> instantiateParams(const ATOM &atom, const SUBSTITUTION &substitution,
                                        std::vector<TERM> &buffer) {
    buffer.clear();
    for (const TERM &t : atom.getParams()) buffer.push_back(substituted(t, substitution));
    return buffer;
}
