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
