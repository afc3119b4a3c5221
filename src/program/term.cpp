#include "program/term.hpp"

#include <cctype>

NAMES_ITEM::NAMES_ITEM(std::string_view text, bool isMagic)
    : name(isMagic ? "magic_" + std::string(text) : std::string(text)), magic(isMagic) {}

std::string NAMES_ITEM::getNegativeName() const { return name[0] == '-' ? name : "-" + name; }

std::pair<unsigned, bool> NAMESTABLE::add(std::string_view text, bool magic) {
    NAMES_ITEM item = magic ? NAMES_ITEM(text, true) : NAMES_ITEM("", false);
    std::string_view name = magic ? std::string_view(item.name) : text;
    if (auto it = index_.find(name); it != index_.end()) return {it->second, false};
    if (!magic) item.name = text;
    unsigned index = count();
    items_.push_back(std::move(item));
    index_.emplace(items_.back().name, index);
    return {index, true};
}

std::pair<unsigned, bool> NAMESTABLE::find(std::string_view text) const {
    auto it = index_.find(text);
    if (it == index_.end()) return {0, false};
    return {it->second, true};
}

unsigned CONSTANTSTABLE::add(const std::string &marked, int value) {
    auto [index, inserted] = names_.add(marked);
    if (inserted) values_.push_back(value);
    return index;
}

unsigned CONSTANTSTABLE::addSymbol(std::string_view text) {
    // The marked text is built in a buffer that lives on, so that looking up a known
    // symbol (the common case when reading facts) allocates nothing.
    scratch_.assign(1, 's');
    scratch_ += text;
    return add(scratch_, 0);
}

unsigned CONSTANTSTABLE::addInteger(int value) {
    bool small = value >= 0 && value < kSmallIntegers;
    if (small && static_cast<size_t>(value) < smallIndex_.size() && smallIndex_[value] != kUnknown)
        return smallIndex_[value];
    if (!small)
        if (auto it = largeIndex_.find(value); it != largeIndex_.end()) return it->second;
    unsigned index = add("i" + std::to_string(value), value);
    if (small) {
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
    std::string placeholder = "X_" + std::string(name) + "_" + std::to_string(hasXTerm);
    unsigned index = LocalVariables.record(placeholder);
    XTermTable[index] = XTERM_ENTRY{name, arguments, external};
    ++hasXTerm;
    return new TERM(TERM::of(type, index));
}
