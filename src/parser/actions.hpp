// The semantic actions of the program grammar. Each function takes over the parser values
// it is given (texts from the lexer are freed with free) and returns a new heap value,
// which the grammar hands on or frees.
#pragma once

#include <vector>

#include "parser/construct.hpp"
#include "program/aggregate.hpp"

// --- names and terms ---
char *checkedName(char *text);  // cut to 1001 characters, with a message
TERM *newNameTerm(char *name);  // a variable for an upper-case initial, else a constant
TERM *newIntegerTerm(int value);
TERM *newAnonymousVariable();
TERM *newMaxintTerm();
TERM *negatedTerm(TERM *term);  // refused with a message; the term is kept
TERM *newFunctionTerm(char *name, std::vector<TERM> *arguments);
TERM *newExternalFunctionTerm(char *name, std::vector<TERM> *arguments);
TERM *newListTerm(std::vector<TERM> *elements);
TERM *newListTerm(TERM *head, TERM *rest);
TERM *newListTerm(TERM *head, char *rest);  // rest must name a variable, else the run ends
TERM *newEmptyList();
std::vector<TERM> *newTerms(std::vector<TERM> *terms, TERM *term);  // terms null: a new vector
int parseInteger(char *digits);

// --- atoms, literals, heads and bodies ---
ATOM *newUserAtom(char *name, std::vector<TERM> *arguments, bool negative);
ATOM *newExternalAtom(char *name, std::vector<TERM> *arguments);
ATOM *newBuiltinAtom(int code, TERM *t1, TERM *t2 = nullptr, TERM *t3 = nullptr);
int arithmeticCode(int code);  // reports arithmetic without #maxint
ATOM *newMaxintArithmetic(TERM *t1, int code, TERM *t2);
LITERAL *newLiteral(ATOM *atom, bool negative);
DISJUNCTION *newHead(DISJUNCTION *head, ATOM *atom);        // head null: a new head
CONJUNCTION *newBody(CONJUNCTION *body, LITERAL *literal);  // body null: a new body

// --- aggregates ---
AGGREGATEFUNCTION *newAggregateSet(int kind, std::vector<TERM> *terms, CONJUNCTION *body);
// A missing lower guard is 0, a missing upper guard 2147483647, both inclusive.
ATOM *newAggregateLiteral(TERM *lower, bool lowerInclusive, AGGREGATEFUNCTION *set, TERM *upper,
                          bool upperInclusive);
ATOM *newAssignmentAggregate(TERM *result, AGGREGATEFUNCTION *set);

// --- weak constraint weights ---
// The weight format of the weak constraints read so far, in all inputs: 0 none yet,
// 1 no brackets, 2 level only, 3 weight only, 4 weight and level.
extern int WeightFormat;
TERM *newWeightTerm(int integer, char *fraction);  // in thousandths; fraction may be null
// Null, after a message, when the format differs from WeightFormat.
WEIGHT_LEVEL *checkWC(int format, TERM *weight, TERM *level);

// --- statements ---
// body null: none. Null when the rule was reported and dropped.
RULE *newParsedRule(DISJUNCTION *head, CONJUNCTION *body);
RULE *newIntervalRule(char *name, TERM *low, TERM *high);
void fileClause(RULE *rule, bool strict);  // a null rule files nothing
void fileConstraint(CONJUNCTION *body);
void fileWeakConstraint(CONJUNCTION *body, WEIGHT_LEVEL *weights);
void fileQuery(CONJUNCTION *body);
void defineMaxint(TERM *term);
// Forgets the variables and list terms of a statement that a syntax error cut short.
void abandonStatement();

// --- objects and database directives ---
std::vector<unsigned> *newParents(std::vector<unsigned> *parents, char *name);
void startObject(char *name, std::vector<unsigned> *parents);
void endObject();
char *newTypeList(char *list, char *type);
char *checkTypeSpec(char *keyword, char *types);
void fileImport(char *source, char *user, char *password, char *query, char *predicate, char *types);
void fileExport(char *source, char *user, char *password, char *predicate, char *table, char *condition);
