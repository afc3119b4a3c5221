// Predicates, atoms and the global table of ground atoms.
#pragma once

#include <cstdint>
#include <cstring>
#include <deque>
#include <memory>
#include <ostream>
#include <span>
#include <string_view>
#include <utility>
#include <vector>

#include "program/probe_table.hpp"
#include "program/term.hpp"

class AGGREGATEATOM;

// The predicate table: names with their arity and type, indexed like the names.
class PREDICATE_NAMES {
  public:
    enum TYPE {
        TYPE_UNDEF = 0,
        TYPE_EDB = 1,
        TYPE_IDB = 2,
        TYPE_BUILTIN = 3,
        TYPE_AGGREGATE = 4,
        TYPE_XTERM_BUILTIN = 5,
        TYPE_QUERY_LOOKUP = 7
    };

    // Enters a new name with arity and type, or checks a known one: ok is false on an
    // arity mismatch, and when a defined type (not TYPE_UNDEF) would be replaced.
    std::pair<unsigned, bool> add(std::string_view name, unsigned arity, TYPE type, bool magic = false);
    std::pair<unsigned, bool> find(std::string_view name) const { return names_.find(name); }

    const std::string &getName(unsigned index) const { return names_.getItem(index).name; }
    unsigned getArity(unsigned index) const { return arity_[index]; }
    TYPE getType(unsigned index) const { return type_[index]; }
    // Entered for the magic-sets rewriting: its atoms are relevant calls, not results.
    bool isMagic(unsigned index) const { return names_.getItem(index).magic; }
    void setType(unsigned index, TYPE type) { type_[index] = type; }
    // Only the object rewriting changes an arity: tagging adds a first argument.
    void setArity(unsigned index, unsigned arity) { arity_[index] = arity; }
    unsigned size() const { return names_.count(); }

  private:
    NAMESTABLE names_;
    std::vector<unsigned> arity_;
    std::vector<TYPE> type_;
};

// The built-in predicates; their predicate indices equal these codes.
enum BUILTIN {
    BUILTIN_EQUAL,
    BUILTIN_UNEQUAL,
    BUILTIN_LESS,
    BUILTIN_GREATER,
    BUILTIN_LESS_OR_EQUAL,
    BUILTIN_GREATER_OR_EQUAL,
    BUILTIN_INT,
    BUILTIN_SUCC,
    BUILTIN_PLUS,
    BUILTIN_TIMES,
    BUILTIN_COUNT
};
extern const char *const builtin_name[BUILTIN_COUNT];
extern const unsigned builtin_arity[BUILTIN_COUNT];

// Enters the ten built-in predicates; must run before any other predicate is entered.
void registerBuiltinPredicates();

// An atom: a predicate index and its owned arguments. Up to two arguments are held inside
// the atom itself, so that the atoms of the common small arities are stored in one flat
// array by the sets that hold them, without an allocation or a pointer to follow each; more
// arguments live in one block of their own. An atom of an aggregate predicate owns an
// AGGREGATEATOM instead.
class ATOM {
  public:
    static PREDICATE_NAMES Predicates;

    // Enters the predicate (see PREDICATE_NAMES::add); an arity conflict ends the run.
    ATOM(std::string_view name, const std::vector<TERM> *params, PREDICATE_NAMES::TYPE type,
         bool magic = false);
    // An atom of a known predicate; no table lookup.
    ATOM(unsigned predicate, std::span<const TERM> params) : predicate_(predicate) { store(params); }
    // An aggregate atom of a keyword predicate; the atom takes the aggregate over.
    ATOM(unsigned predicate, std::unique_ptr<AGGREGATEATOM> aggregate);
    ATOM(const ATOM &other);
    ATOM(ATOM &&other)
    noexcept : predicate_(other.predicate_), arity_(other.arity_), payload_(other.payload_) {
        other.arity_ = 0;
    }
    ATOM &operator=(const ATOM &other);
    ATOM &operator=(ATOM &&other) noexcept;
    ~ATOM() { release(); }

    // Looks up a predicate by name without entering it.
    static bool getAtomByPredName(std::string_view name, const std::vector<TERM> *params, ATOM &out);

    unsigned getIndex() const { return predicate_; }
    const std::string &getPredName() const { return Predicates.getName(predicate_); }
    PREDICATE_NAMES::TYPE getType() const { return Predicates.getType(predicate_); }
    bool isBuiltin() const { return getType() == PREDICATE_NAMES::TYPE_BUILTIN; }
    bool isAggregate() const { return arity_ == kAggregate; }
    const AGGREGATEATOM &getAggregate() const { return *payload_.aggregate; }
    AGGREGATEATOM &getAggregate() { return *payload_.aggregate; }

    // An aggregate atom has no arguments of its own.
    unsigned getArity() const { return isAggregate() ? 0 : arity_; }
    std::span<const TERM> getParams() const { return std::span<const TERM>(terms(), getArity()); }
    std::span<TERM> getParams() { return std::span<TERM>(terms(), getArity()); }
    const TERM &getParam(unsigned i) const { return terms()[i]; }
    void setParams(const std::vector<TERM> *params);
    bool isPropositional() const { return !isAggregate() && getArity() == 0; }
    // True when the complementary predicate (with or without '-') is in the table.
    bool occursComplementary() const;
    // The print form without the object argument that the object rewriting added to the
    // atoms of predicates with a strong-negation counterpart.
    void printWithoutObjectID(std::ostream &out) const;

    // Negative, zero or positive as this atom sorts before, with or after other:
    // by predicate index, then argument count, then arguments left to right. Aggregate
    // atoms of one predicate are only told equal (0) or different (1).
    int compare(const ATOM &other) const;
    bool operator<(const ATOM &other) const { return compare(other) < 0; }
    bool operator==(const ATOM &other) const { return compare(other) == 0; }

  private:
    static constexpr unsigned kInline = 2;
    static constexpr uint32_t kAggregate = ~0u;  // arity_ of an aggregate atom

    // What an atom holds besides its predicate and arity: its arguments when they fit, else
    // the block that holds them, or its aggregate. Copied as plain words.
    union PAYLOAD {
        TERM inline_[kInline];
        TERM *block;
        AGGREGATEATOM *aggregate;
        PAYLOAD() : block(nullptr) {}
    };

    bool inlined() const { return arity_ <= kInline; }
    const TERM *terms() const { return inlined() ? payload_.inline_ : payload_.block; }
    TERM *terms() { return inlined() ? payload_.inline_ : payload_.block; }
    // Sets arity_ and copies the arguments in (into a new block when they do not fit).
    void store(std::span<const TERM> params);
    void release() {
        if (isAggregate())
            destroyAggregate();
        else if (!inlined())
            delete[] payload_.block;
    }
    void destroyAggregate();

    unsigned predicate_;
    uint32_t arity_ = 0;
    PAYLOAD payload_;
};

std::ostream &operator<<(std::ostream &out, const ATOM &atom);

// A hash of the predicate and the argument words, shared by every table keyed by atoms.
uint32_t hashAtom(unsigned predicate, std::span<const TERM> params);

// A new heap built-in atom over a copy of the arguments.
ATOM *newBuiltin(BUILTIN code, const std::vector<TERM> &arguments);

// A ground atom: an index into the global ground-atom table.
class GATOM {
  public:
    static bool frozen;        // set once grounding is over: no new ground atom after that
    static bool printIndices;  // print an ordinary atom as its index, as -satlike asks

    // Looks the atom up, entering it when new (an internal error once frozen).
    explicit GATOM(const ATOM &atom)
        : index_(atom.isAggregate() ? internAggregate(atom) : intern(atom.getIndex(), atom.getParams())) {}
    GATOM(unsigned predicate, std::span<const TERM> params) : index_(intern(predicate, params)) {}
    static GATOM fromIndex(unsigned index) { return GATOM(index); }
    // The index of an existing ground atom, without entering anything.
    static bool find(unsigned predicate, std::span<const TERM> params, GATOM &out);
    static unsigned count() { return static_cast<unsigned>(atoms_.size()); }

    unsigned getIndex() const { return index_; }
    const ATOM &getTheRealOne() const { return atoms_[index_]; }
    bool operator==(GATOM other) const { return index_ == other.index_; }

  private:
    explicit GATOM(unsigned index) : index_(index) {}
    static unsigned intern(unsigned predicate, std::span<const TERM> params);
    // A ground aggregate atom: equal to another by its guards and shared function.
    static unsigned internAggregate(const ATOM &atom);
    // The index of the atom, or PROBE_TABLE::NONE.
    static uint32_t lookup(unsigned predicate, std::span<const TERM> params, uint32_t hash);

    unsigned index_;
    // i2h: the atoms by index; h2i: their indices by hash.
    static std::deque<ATOM> atoms_;  // a deque: references stay valid while atoms are added
    static PROBE_TABLE slots_;
};

std::ostream &operator<<(std::ostream &out, GATOM atom);

// A set of ground atoms as one byte per ground atom.
class GATOMSET {
  public:
    static unsigned SIZE;

    GATOMSET() : member_(SIZE, 0) {}
    void add(GATOM a) { member_[a.getIndex()] = 1; }
    void remove(GATOM a) { member_[a.getIndex()] = 0; }
    bool contains(GATOM a) const { return member_[a.getIndex()] != 0; }
    void clear() { std::fill(member_.begin(), member_.end(), 0); }
    unsigned size() const { return static_cast<unsigned>(member_.size()); }

  private:
    std::vector<unsigned char> member_;
};

std::ostream &operator<<(std::ostream &out, const GATOMSET &set);
