#include "program/directives.hpp"

#include <algorithm>

std::vector<ODBC_IMPORT> ODBC_Imports;
std::vector<ODBC_EXPORT> ODBC_Exports;

void odbcAddImport(const char *dataSource, const char *user, const char *password, const char *query,
                   const char *predicate, const char *conversions) {
    auto sameSource = std::find_if(ODBC_Imports.begin(), ODBC_Imports.end(),
                                   [&](const ODBC_IMPORT &i) { return i.dataSource == dataSource; });
    ODBC_Imports.insert(sameSource, ODBC_IMPORT{dataSource, user, password, query, predicate, conversions});
}
