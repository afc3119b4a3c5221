// The rewriting of list and function terms. While a statement is read, each such term
// stands as a placeholder term whose structure XTermTable records; before the statement
// is filed every placeholder becomes a plain variable, and body literals of external
// built-ins (their last argument the output, the others inputs) spell out its structure.
#pragma once

#include "program/rule.hpp"

// Rewrites the statement of head (null for none) and body, then empties XTermTable.
void rewriteXTerms(DISJUNCTION *head, CONJUNCTION &body);
// Files the query body as the rule of "aux___query" over the query's variables and
// leaves that atom as the query.
void rewriteQuery(CONJUNCTION &query);
// Only the database mode evaluates those built-ins: elsewhere a statement with list or
// function terms or external built-ins would silently derive nothing. Reports such a
// statement as written (opening, head, " :- ", body, closing) and returns true; false for
// any other statement, and for every statement in the database mode.
bool refuseExternalTerms(const DISJUNCTION *head, const CONJUNCTION &body, const char *opening,
                         const char *closing);
