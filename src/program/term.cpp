/*
 * Gives names and integers dense indices and builds the terms that carry them. Symbols pass
 * through NAMESTABLE::add, which hashes the text and asks the probe table before storing it, while
 * integers are looked up by value and only appended. CONSTANTSTABLE grows names_ and values_
 * together, so one index serves both. The factories newTERM and newXTERM draw variable indices
 * from the shared LocalVariables, so placeholders and ordinary variables of a statement are
 * numbered in one sequence.
 */
#include "program/term.hpp"

#include <cctype>
#include <charconv>
#include <functional>

NAMES_ITEM::NAMES_ITEM(std::string_view text, bool isMagic)
    : name(isMagic ? "magic_" + std::string(text) : std::string(text)), magic(isMagic) {}

std::string NAMES_ITEM::getNegativeName() const { return name[0] == '-' ? name : "-" + name; }

namespace {

uint32_t hashName(std::string_view text) {
    return static_cast<uint32_t>(std::hash<std::string_view>{}(text));
}

}  // namespace

// Different names may share a 32-bit hash, so the stored text decides the match.
uint32_t NAMESTABLE::position(std::string_view text, uint32_t hash) const {
    return index_.find(hash, [&](uint32_t position) { return items_[position].name == text; });
}

std::pair<unsigned, bool> NAMESTABLE::add(std::string_view text, bool magic) {
    // Must outlive name, which views its characters when magic is set.
    std::string marked = magic ? "magic_" + std::string(text) : std::string();
    std::string_view name = magic ? std::string_view(marked) : text;
    uint32_t hash = hashName(name);
    if (uint32_t known = position(name, hash); known != PROBE_TABLE::NONE) return {first_ + known, false};
    unsigned index = append(name);
    // The flag is set afterwards because the prefix is already in the text; constructing the item
    // as magic would add it twice.
    items_.back().magic = magic;
    // The probe table holds positions, not indices: with first_ = 1 the first name has index 1 and
    // position 0.
    index_.insert(index - first_, hash);
    return {index, true};
}

unsigned NAMESTABLE::append(std::string_view text) {
    items_.emplace_back(text, false);
    return count() - 1;
}

std::pair<unsigned, bool> NAMESTABLE::find(std::string_view text) const {
    uint32_t known = position(text, hashName(text));
    // Index 0 can also be a real entry, so callers must test the flag.
    if (known == PROBE_TABLE::NONE) return {0, false};
    return {first_ + known, true};
}

unsigned CONSTANTSTABLE::addSymbol(std::string_view text) {
    // The marked text is built in a buffer that lives on, so that looking up a known
    // symbol (the common case when reading facts) allocates nothing.
    scratch_.assign(1, 's');
    scratch_ += text;
    auto [index, inserted] = names_.add(scratch_);
    // A symbol's 0 is only filler that keeps values_ aligned with names_.
    if (inserted) values_.push_back(0);
    return index;
}

unsigned CONSTANTSTABLE::addInteger(int value) {
    bool small = value >= 0 && value < kSmallIntegers;
    if (small && static_cast<size_t>(value) < smallIndex_.size() && smallIndex_[value] != kUnknown)
        return smallIndex_[value];
    if (!small)
        if (auto it = largeIndex_.find(value); it != largeIndex_.end()) return it->second;
    // Known to be new: the value indexes above hold every integer entered.
    char text[16] = {'i'};
    // to_chars writes no terminator, so the length comes from end; -7 becomes "i-7".
    char *end = std::to_chars(text + 1, text + sizeof text, value).ptr;
    unsigned index = names_.append(std::string_view(text, end - text));
    values_.push_back(value);
    if (small) {
        // Gaps are filled with kUnknown: entering 5 first makes six slots, with 0 to 4 unknown.
        if (smallIndex_.size() <= static_cast<size_t>(value)) smallIndex_.resize(value + 1, kUnknown);
        smallIndex_[value] = index;
    } else {
        largeIndex_.emplace(value, index);
    }
    return index;
}

CONSTANTSTABLE TERM::Constants;

void appendTerm(std::string &text, const TERM &term) {
    switch (term.getType()) {
        // An integer's entry holds its decimal text: no number formatting per atom printed.
        case TERM::CONSTANT:
        case TERM::INTEGER:
            text += term.getName();
            return;
        case TERM::NULLCONST:
            return;
        default:
            text += '_';
            text += std::to_string(term.getIndex());
    }
}

std::ostream &operator<<(std::ostream &out, const TERM &term) {
    std::string text;
    appendTerm(text, term);
    return out << text;
}

LOCAL_VARIABLES LocalVariables;
std::map<unsigned, XTERM_ENTRY> XTermTable;
int hasXTerm = 0;
int MaxInteger = -1;

unsigned LOCAL_VARIABLES::record(std::string_view name) {
    if (auto it = names.find(name); it != names.end()) return it->second;
    names.emplace(std::string(name), count);
    return count++;
}

TERM *newTERM(const char *text) {
    // The cast matters because isupper is undefined for negative char values. Empty text becomes a
    // symbol.
    if (std::isupper(static_cast<unsigned char>(text[0])))
        return new TERM(TERM::of(TERM::VARIABLE, LocalVariables.record(text)));
    return new TERM(std::string_view(text));
}

std::vector<TERM> *newTERMS(const TERM *t1, const TERM *t2, const TERM *t3) {
    auto *terms = new std::vector<TERM>;
    for (const TERM *t : {t1, t2, t3})
        if (t) terms->push_back(*t);
    return terms;
}

TERM *newXTERM(const char *name, const std::vector<TERM> &arguments, TERM::TYPE type, bool external) {
    // The counter keeps equal names apart, as in X_f_0 and X_f_1; otherwise record would return
    // the old index and the earlier entry would be overwritten.
    std::string placeholder = "X_" + std::string(name) + "_" + std::to_string(hasXTerm);
    unsigned index = LocalVariables.record(placeholder);
    XTermTable[index] = XTERM_ENTRY{name, arguments, external};
    ++hasXTerm;
    return new TERM(TERM::of(type, index));
}
