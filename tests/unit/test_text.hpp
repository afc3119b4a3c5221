// Small helpers shared by the unit tests.
#pragma once

#include <sstream>
#include <string>
#include <string_view>
#include <vector>

// The print form of a value, as its operator<< writes it.
template <class T>
std::string text(const T &value) {
    std::ostringstream out;
    out << value;
    return out.str();
}

// The pieces of text between occurrences of separator.
inline std::vector<std::string_view> split(std::string_view text, std::string_view separator) {
    std::vector<std::string_view> parts;
    for (size_t at; (at = text.find(separator)) != text.npos; text.remove_prefix(at + separator.size()))
        parts.push_back(text.substr(0, at));
    parts.push_back(text);
    return parts;
}
