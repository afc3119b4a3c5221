// #import and #export directives: the lists the parser fills and the database runs read.
// They live here, below the parser, so that the database layer reads what the parser owns.
#pragma once

#include <string>
#include <vector>

// One #import: the rows of query become facts of predicate.
struct ODBC_IMPORT {
    std::string dataSource, user, password, query, predicate;
    std::string conversions;  // the keywords after "type", joined by ", "; empty when none
};

// One #export: the atoms of predicate in the answer set are written into table.
struct ODBC_EXPORT {
    std::string dataSource, user, password, table, predicate;
    std::string deleteCondition;  // empty when none was written
};

// Grouped by data source, so that imports from one source share a connection.
extern std::vector<ODBC_IMPORT> ODBC_Imports;
// In the order read.
extern std::vector<ODBC_EXPORT> ODBC_Exports;

// Files an import before the first one with the same data source (or at the end), so the
// imports of one source stay together and the one read last comes first among them.
void odbcAddImport(const char *dataSource, const char *user, const char *password, const char *query,
                   const char *predicate, const char *conversions);
