#include "database/sqltext.hpp"

#include <algorithm>
#include <cctype>

std::string quoteIdentifier(const std::string &name) {
    std::string quoted = "\"";
    for (char c : name) {
        if (c == '"') quoted += '"';
        quoted += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    return quoted + "\"";
}

std::string quoteLiteral(const std::string &value) {
    std::string quoted = "'";
    for (char c : value) {
        if (c == '\'') quoted += '\'';
        quoted += c;
    }
    return quoted + "'";
}

std::string joined(const std::vector<std::string> &items, const char *separator) {
    std::string text;
    for (size_t i = 0; i < items.size(); ++i) text += (i ? separator : "") + items[i];
    return text;
}

std::string_view withoutQuotes(std::string_view name) {
    if (name.size() >= 2 && name.front() == '"' && name.back() == '"') return name.substr(1, name.size() - 2);
    return name;
}

bool isIntegerText(const std::string &value) {
    return !value.empty() && value.size() <= 9 &&
           std::all_of(value.begin(), value.end(), [](unsigned char c) { return std::isdigit(c); }) &&
           (value == "0" || value[0] != '0');
}

std::string constantText(const std::string &value) {
    bool identifier =
        !value.empty() && std::islower(static_cast<unsigned char>(value[0])) &&
        std::all_of(value.begin(), value.end(), [](unsigned char c) { return std::isalnum(c) || c == '_'; });
    return isIntegerText(value) || identifier ? value : "\"" + value + "\"";
}
