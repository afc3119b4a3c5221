// Interned names, constants and terms.
#pragma once

#include <cstdint>
#include <deque>
#include <map>
#include <ostream>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "program/probe_table.hpp"

// An interned name. Two items compare by their stored text alone; a magic item's text
// already carries the "magic_" prefix.
struct NAMES_ITEM {
    std::string name;
    bool magic = false;

    NAMES_ITEM(std::string_view text, bool isMagic);
    // The name of the strongly negated counterpart: the name itself if it starts with '-'.
    std::string getNegativeName() const;
    bool operator<(const NAMES_ITEM &other) const { return name < other.name; }
};

// Names with dense indices in order of first insertion; entries are never removed, so an
// index and the address of its item stay valid for the whole run.
class NAMESTABLE {
  public:
    explicit NAMESTABLE(unsigned firstIndex = 0) : first_(firstIndex) {}

    // Returns (index, inserted); a known name keeps its old index.
    std::pair<unsigned, bool> add(std::string_view text, bool magic = false);
    // Enters a name that its caller knows to be new and never looks up by text (add and
    // find do not see it): the integers, which the constants table finds by value.
    unsigned append(std::string_view text);
    // Returns (index, found) without entering anything.
    std::pair<unsigned, bool> find(std::string_view text) const;
    const NAMES_ITEM &getItem(unsigned index) const { return items_[index - first_]; }
    unsigned count() const { return first_ + static_cast<unsigned>(items_.size()); }
    unsigned firstIndex() const { return first_; }

    // Iteration in index order.
    auto begin() const { return items_.begin(); }
    auto end() const { return items_.end(); }

  private:
    // The position in items_ of the name with this text and hash, or PROBE_TABLE::NONE.
    uint32_t position(std::string_view text, uint32_t hash) const;

    unsigned first_;
    std::deque<NAMES_ITEM> items_;
    PROBE_TABLE index_;  // positions in items_ by the hash of their name
};

// The global constants table: symbols as "s"+text, integers as "i"+decimal, so that a
// symbol and an integer with the same text stay apart. The value of each integer is
// cached beside its name so that comparison and arithmetic never parse text.
class CONSTANTSTABLE {
  public:
    unsigned addSymbol(std::string_view text);
    unsigned addInteger(int value);
    const NAMES_ITEM &getItem(unsigned index) const { return names_.getItem(index); }
    int integerValue(unsigned index) const { return values_[index]; }
    unsigned count() const { return names_.count(); }
    auto begin() const { return names_.begin(); }
    auto end() const { return names_.end(); }

  private:
    static constexpr int kSmallIntegers = 1 << 20;
    static constexpr unsigned kUnknown = ~0u;
    NAMESTABLE names_;
    std::vector<int> values_;
    // value -> index of the integers seen, so that arithmetic never builds their text twice
    std::vector<unsigned> smallIndex_;  // below kSmallIntegers
    std::unordered_map<int, unsigned> largeIndex_;
    std::string scratch_;
};

// A term: a type code and one 32-bit value, copied freely, compared without strings.
class TERM {
  public:
    enum TYPE : uint32_t { VARIABLE = 0, CONSTANT = 1, INTEGER = 2, NULLCONST = 3, LIST = 4, FUNCTION = 5 };

    static CONSTANTSTABLE Constants;

    TERM() : type_(NULLCONST), value_(0) {}
    explicit TERM(std::string_view symbol) : type_(CONSTANT), value_(Constants.addSymbol(symbol)) {}
    TERM(int integer, int) : type_(INTEGER), value_(Constants.addInteger(integer)) {}
    static TERM of(TYPE type, unsigned value) { return TERM(type, value); }

    TYPE getType() const { return type_; }
    unsigned getIndex() const { return value_; }
    bool isVar() const { return type_ == VARIABLE; }
    bool isInt() const { return type_ == INTEGER; }
    bool isConstant() const { return type_ == CONSTANT; }
    bool isNull() const { return type_ == NULLCONST; }
    // The placeholder terms of list and function terms are variables of their statement.
    bool isVariableLike() const { return type_ == VARIABLE || type_ == LIST || type_ == FUNCTION; }
    int getInt() const { return Constants.integerValue(value_); }
    // The symbol's text without its marker.
    std::string_view getName() const { return std::string_view(Constants.getItem(value_).name).substr(1); }

    // Negative, zero or positive as this term sorts before, with or after other.
    int compare(const TERM &other) const {
        if (type_ != other.type_) return type_ < other.type_ ? -1 : 1;
        if (type_ == INTEGER) {
            int a = getInt(), b = other.getInt();
            return (a > b) - (a < b);
        }
        if (type_ == NULLCONST) return 0;
        return (value_ > other.value_) - (value_ < other.value_);
    }
    bool operator<(const TERM &other) const { return compare(other) < 0; }
    bool operator==(const TERM &other) const { return type_ == other.type_ && value_ == other.value_; }

  private:
    TERM(TYPE type, unsigned value) : type_(type), value_(value) {}
    TYPE type_;
    uint32_t value_;
};

// Appends the print form of the term.
void appendTerm(std::string &text, const TERM &term);
std::ostream &operator<<(std::ostream &out, const TERM &term);

// Prints the elements of a range with separator between them.
template <class IT>
void print_list(std::ostream &out, IT first, IT last, const char *separator) {
    for (IT it = first; it != last; ++it) {
        if (it != first) out << separator;
        out << *it;
    }
}
template <class C>
void print_list(std::ostream &out, const C &container, const char *separator) {
    print_list(out, std::begin(container), std::end(container), separator);
}

// The variables of the statement being read, indexed by first occurrence.
struct LOCAL_VARIABLES {
    unsigned count = 0;
    std::map<std::string, unsigned, std::less<>> names;

    unsigned record(std::string_view name);
    void clear() {
        count = 0;
        names.clear();
    }
};
extern LOCAL_VARIABLES LocalVariables;

// A list or function term of the statement being read, behind its placeholder variable.
struct XTERM_ENTRY {
    std::string name;  // function name, "List", or "LISTHT" for [Head|Rest]
    std::vector<TERM> arguments;
    bool external;  // a function whose name begins with '#'
};
extern std::map<unsigned, XTERM_ENTRY> XTermTable;
extern int hasXTerm;  // list and function terms created in the current statement

// Term factories of the parser. The results are heap objects owned by the caller.
TERM *newTERM(const char *text);
std::vector<TERM> *newTERMS(const TERM *t1, const TERM *t2 = nullptr, const TERM *t3 = nullptr);
TERM *newXTERM(const char *name, const std::vector<TERM> &arguments, TERM::TYPE type, bool external);

// The largest integer of the run, from #maxint or -N=; -1 while neither has set it.
// Arithmetic built-ins range over 0...MaxInteger.
extern int MaxInteger;
