#include "program/atom.hpp"

#include <algorithm>
#include <cstdlib>
#include <iostream>

#include "program/aggregate.hpp"
#include "program/failure.hpp"

// --- predicate table ---

std::pair<unsigned, bool> PREDICATE_NAMES::add(std::string_view name, unsigned arity, TYPE type, bool magic) {
    auto [index, inserted] = names_.add(name, magic);
    if (inserted) {
        arity_.push_back(arity);
        type_.push_back(type);
        return {index, true};
    }
    if (arity_[index] != arity) return {index, false};
    if (type != TYPE_UNDEF && type != type_[index]) {
        if (type_[index] != TYPE_UNDEF) return {index, false};
        type_[index] = type;
    }
    return {index, true};
}

const char *const builtin_name[BUILTIN_COUNT] = {"==", "!=", "<", ">", "<=", ">=", "#int", "#succ", "+", "*"};
const unsigned builtin_arity[BUILTIN_COUNT] = {2, 2, 2, 2, 2, 2, 1, 2, 3, 3};

void registerBuiltinPredicates() {
    for (unsigned code = 0; code < BUILTIN_COUNT; ++code) {
        auto [index, ok] =
            ATOM::Predicates.add(builtin_name[code], builtin_arity[code], PREDICATE_NAMES::TYPE_BUILTIN);
        if (!ok || index != code) InternalError("built-in predicates must be registered first");
    }
}

// --- atoms ---

PREDICATE_NAMES ATOM::Predicates;

ATOM::ATOM(std::string_view name, const std::vector<TERM> *params, PREDICATE_NAMES::TYPE type, bool magic) {
    store(params ? std::span<const TERM>(*params) : std::span<const TERM>());
    auto [index, ok] = Predicates.add(name, arity_, type, magic);
    predicate_ = index;
    if (ok || type == PREDICATE_NAMES::TYPE_XTERM_BUILTIN || type == PREDICATE_NAMES::TYPE_QUERY_LOOKUP)
        return;
    if (Predicates.getArity(index) == arity_) InternalError("ATOM constructor");
    std::cout.flush();
    std::cerr << name << ", first used with arity " << Predicates.getArity(index) << ", now seen with arity "
              << arity_ << "." << std::endl;
    ExitImmediately(1);
}

void ATOM::store(std::span<const TERM> params) {
    arity_ = static_cast<uint32_t>(params.size());
    if (!inlined()) payload_.block = new TERM[params.size()];
    std::copy(params.begin(), params.end(), terms());
}

ATOM::ATOM(unsigned predicate, std::unique_ptr<AGGREGATEATOM> aggregate)
    : predicate_(predicate), arity_(kAggregate) {
    payload_.aggregate = aggregate.release();
}

ATOM::ATOM(const ATOM &other) : predicate_(other.predicate_) {
    if (other.isAggregate()) {
        arity_ = kAggregate;
        payload_.aggregate = new AGGREGATEATOM(other.getAggregate());
    } else {
        store(other.getParams());
    }
}

void ATOM::destroyAggregate() { delete payload_.aggregate; }

ATOM &ATOM::operator=(const ATOM &other) {
    if (this != &other) {
        ATOM copy(other);
        *this = std::move(copy);
    }
    return *this;
}

ATOM &ATOM::operator=(ATOM &&other) noexcept {
    std::swap(predicate_, other.predicate_);
    std::swap(arity_, other.arity_);
    std::swap(payload_, other.payload_);
    return *this;
}

void ATOM::setParams(const std::vector<TERM> *params) {
    ATOM replaced(predicate_, params ? std::span<const TERM>(*params) : std::span<const TERM>());
    *this = std::move(replaced);
}

bool ATOM::getAtomByPredName(std::string_view name, const std::vector<TERM> *params, ATOM &out) {
    auto [index, found] = Predicates.find(name);
    if (!found) return false;
    out = ATOM(index, params ? std::span<const TERM>(*params) : std::span<const TERM>());
    return true;
}

bool ATOM::occursComplementary() const {
    const std::string &name = getPredName();
    std::string_view complement = name;
    std::string negated;
    if (name[0] == '-') {
        complement.remove_prefix(1);
    } else {
        negated = "-" + name;
        complement = negated;
    }
    return Predicates.find(complement).second;
}

int ATOM::compare(const ATOM &other) const {
    if (predicate_ != other.predicate_) return predicate_ < other.predicate_ ? -1 : 1;
    if (isAggregate() || other.isAggregate())
        return isAggregate() && other.isAggregate() && getAggregate() == other.getAggregate() ? 0 : 1;
    unsigned n = getArity(), m = other.getArity();
    if (n != m) return n < m ? -1 : 1;
    for (unsigned i = 0; i < n; ++i)
        if (int c = getParam(i).compare(other.getParam(i))) return c;
    return 0;
}

// The text is built first and written at once: printing millions of atoms term by term
// spent more time in the stream than on the text.
std::ostream &operator<<(std::ostream &out, const ATOM &atom) {
    if (atom.isAggregate()) return out << atom.getAggregate();
    static std::string text;
    text = atom.getPredName();
    if (!atom.isPropositional()) {
        char separator = '(';
        for (const TERM &t : atom.getParams()) {
            text += separator;
            appendTerm(text, t);
            separator = ',';
        }
        text += ')';
    }
    return out << text;
}

void ATOM::printWithoutObjectID(std::ostream &out) const {
    if (isAggregate() || !occursComplementary()) {
        out << *this;
        return;
    }
    out << getPredName();
    if (getArity() <= 1) return;
    out << '(';
    print_list(out, getParams().subspan(1), ",");
    out << ')';
}

uint32_t hashAtom(unsigned predicate, std::span<const TERM> params) {
    uint64_t h = 0x9E3779B97F4A7C15ull ^ predicate;
    for (const TERM &t : params) {
        h ^= (static_cast<uint64_t>(t.getType()) << 32) | t.getIndex();
        h *= 0xFF51AFD7ED558CCDull;
        h ^= h >> 29;
    }
    h *= 0xC4CEB9FE1A85EC53ull;
    return static_cast<uint32_t>(h ^ (h >> 32));
}

ATOM *newBuiltin(BUILTIN code, const std::vector<TERM> &arguments) {
    return new ATOM(static_cast<unsigned>(code), std::span<const TERM>(arguments));
}

// --- ground atoms ---
//
// The table keeps every ground atom once, by index; slots_ finds an atom's index by hash.

bool GATOM::frozen = false;
bool GATOM::printIndices = false;
std::deque<ATOM> GATOM::atoms_;
PROBE_TABLE GATOM::slots_;

uint32_t GATOM::lookup(unsigned predicate, std::span<const TERM> params, uint32_t hash) {
    return slots_.find(hash, [&](uint32_t index) {
        const ATOM &atom = atoms_[index];
        return atom.getIndex() == predicate && std::ranges::equal(atom.getParams(), params);
    });
}

bool GATOM::find(unsigned predicate, std::span<const TERM> params, GATOM &out) {
    uint32_t index = lookup(predicate, params, hashAtom(predicate, params));
    if (index == PROBE_TABLE::NONE) return false;
    out = GATOM(index);
    return true;
}

unsigned GATOM::intern(unsigned predicate, std::span<const TERM> params) {
    uint32_t hash = hashAtom(predicate, params);
    uint32_t index = lookup(predicate, params, hash);
    if (index != PROBE_TABLE::NONE) return index;
    if (frozen) InternalError("freeze violation");
    index = static_cast<uint32_t>(atoms_.size());
    atoms_.emplace_back(predicate, params);
    slots_.insert(index, hash);
    return index;
}

unsigned GATOM::internAggregate(const ATOM &atom) {
    const AGGREGATEATOM &aggregate = atom.getAggregate();
    const TERM key[] = {aggregate.lowerGuard, aggregate.upperGuard,
                        TERM::of(TERM::NULLCONST, aggregate.functionIndex)};
    uint32_t hash = hashAtom(atom.getIndex(), key);
    uint32_t index = slots_.find(hash, [&](uint32_t i) { return atoms_[i] == atom; });
    if (index != PROBE_TABLE::NONE) return index;
    if (frozen) InternalError("freeze violation");
    index = static_cast<uint32_t>(atoms_.size());
    atoms_.push_back(atom);
    slots_.insert(index, hash);
    return index;
}

std::ostream &operator<<(std::ostream &out, GATOM atom) {
    if (GATOM::printIndices && !atom.getTheRealOne().isAggregate()) return out << atom.getIndex();
    return out << atom.getTheRealOne();
}

// --- ground atom sets ---

unsigned GATOMSET::SIZE = 0;

std::ostream &operator<<(std::ostream &out, const GATOMSET &set) {
    out << '{';
    bool first = true;
    for (unsigned i = 0; i < set.size(); ++i) {
        GATOM a = GATOM::fromIndex(i);
        if (!set.contains(a)) continue;
        if (!first) out << ", ";
        out << a;
        first = false;
    }
    return out << '}';
}
