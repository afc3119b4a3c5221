/* The grammar of the program language. Each statement is handed to the construction
   operations as soon as its last token is read; a syntax error is reported and skipped up
   to the next token that can start a statement, so that one run reports every error. */

%code requires {
#include <vector>

#include "parser/actions.hpp"
}

%{
#include <cstdlib>
#include <cstring>
#include <string>

#include "parser/parser.hpp"
#include "parser/scanner.hpp"

// The parser stack holds 10000 entries; running out of them is a stack overflow.
#define YYMAXDEPTH 10000
#define YY_(message) (std::strcmp(message, "memory exhausted") == 0 ? "parser stack overflow" : message)
%}

%define api.prefix {yy}
%expect 1

%union {
    char *text;
    int integer;
    TERM *term;
    std::vector<TERM> *terms;
    ATOM *atom;
    LITERAL *literal;
    DISJUNCTION *head;
    CONJUNCTION *body;
    RULE *rule;
    WEIGHT_LEVEL *weights;
    AGGREGATEFUNCTION *set;
    std::vector<unsigned> *parents;
}

%token <text> ID 258 NUMBER 259 SHARP_ID 260
%token LEX_ERROR 261 EOL 262 COMMA 263 DOT 264 COLON 265 SEMICOLON 266 EXCLAMATION 267
%token PLUS 268 ASTERISK 269 EQUAL 270 BAR 271 OR 272 IMPLIES 273 WEAK_IMPLIES 274 ANON_VAR 275
%token PARAM_OPEN 276 PARAM_CLOSE 277 SQUARE_OPEN 278 SQUARE_CLOSE 279 CURLY_OPEN 280 CURLY_CLOSE 281
%token EQ 282 NEQ 283 LESS 284 GREATER 285 LESS_OR_EQ 286 GREATER_OR_EQ 287 INT_KW 288 SUCC_KW 289
%token AGGR_ANY 290 AGGR_AVG 291 AGGR_COUNT 292 AGGR_MAX 293 AGGR_MIN 294 AGGR_SUM 295 AGGR_TIMES 296
%token NOT 297 DASH 298 MAXINT 299 QUERY_MARK 300 IMPORT 301 EXPORT 302

%type <text> name type_spec type_list replace_spec
%type <integer> integer comparison arithmetic aggregate_function
%type <term> term result integer_term function_term list_term maxint_definition weight weight_number level
%type <terms> terms
%type <atom> atom xterm_atom builtin aggregate_literal
%type <literal> literal
%type <head> head
%type <body> body
%type <rule> rule strict_rule rule_core
%type <weights> weight_level
%type <set> aggregate
%type <parents> parents parent_list

%destructor { std::free($$); } <text>
%destructor { delete $$; } <term> <terms> <atom> <literal> <head> <body> <rule> <weights> <set> <parents>

%%

program
    : %empty
    | program statement
    | error { ++parser_errors; abandonStatement(); }
    ;

statement
    : directive EOL
    | object_definition
    | clause
    | query
    | maxint_definition DOT { defineMaxint($1); }
    ;

clause_list
    : %empty
    | clause_list clause
    ;

object_definition
    : name parents { startObject($1, $2); $1 = nullptr; $2 = nullptr; } CURLY_OPEN clause_list CURLY_CLOSE { endObject(); }
    ;

parents
    : %empty { $$ = nullptr; }
    | COLON parent_list { $$ = $2; }
    ;

parent_list
    : name { $$ = newParents(nullptr, $1); }
    | parent_list COMMA name { $$ = newParents($1, $3); }
    ;

clause
    : rule { fileClause($1, false); }
    | strict_rule { fileClause($1, true); }
    | constraint
    | weak_constraint
    ;

maxint_definition
    : MAXINT EQUAL term { $$ = $3; }
    ;

/* --- database directives --- */

directive
    : import
    | export
    ;

import
    : IMPORT PARAM_OPEN ID COMMA ID COMMA ID COMMA ID COMMA ID type_spec PARAM_CLOSE DOT
        { fileImport($3, $5, $7, $9, $11, $12); }
    ;

type_spec
    : %empty { $$ = strdup(""); }
    | COMMA ID COLON type_list { $$ = checkTypeSpec($2, $4); }
    ;

type_list
    : ID
    | type_list COMMA ID { $$ = newTypeList($1, $3); }
    ;

export
    : EXPORT PARAM_OPEN ID COMMA ID COMMA ID COMMA ID COMMA ID replace_spec PARAM_CLOSE DOT
        { fileExport($3, $5, $7, $9, $11, $12); }
    ;

replace_spec
    : %empty { $$ = strdup(""); }
    | COMMA ID { $$ = $2; }
    ;

/* --- rules, constraints, weak constraints, queries --- */

rule
    : rule_core DOT
    ;

strict_rule
    : rule_core EXCLAMATION
    ;

rule_core
    : head { $$ = newParsedRule($1, nullptr); }
    | head IMPLIES { $$ = newParsedRule($1, nullptr); }
    | head IMPLIES body { $$ = newParsedRule($1, $3); }
    | name PARAM_OPEN integer_term DOT DOT integer_term PARAM_CLOSE { $$ = newIntervalRule($1, $3, $6); }
    ;

constraint
    : IMPLIES body DOT { fileConstraint($2); }
    ;

weak_constraint
    : WEAK_IMPLIES body DOT weight_level { fileWeakConstraint($2, $4); }
    ;

weight_level
    : %empty { $$ = checkWC(1, nullptr, nullptr); }
    | SQUARE_OPEN COLON level SQUARE_CLOSE { $$ = checkWC(2, nullptr, $3); }
    | SQUARE_OPEN weight COLON SQUARE_CLOSE { $$ = checkWC(3, $2, nullptr); }
    | SQUARE_OPEN weight COLON level SQUARE_CLOSE { $$ = checkWC(4, $2, $4); }
    ;

weight
    : name { $$ = newNameTerm($1); }
    | weight_number
    ;

level
    : name { $$ = newNameTerm($1); }
    | integer { $$ = new TERM($1, 0); }
    ;

weight_number
    : integer { $$ = newWeightTerm($1, nullptr); }
    | integer DOT NUMBER { $$ = newWeightTerm($1, $3); }
    ;

integer
    : NUMBER { $$ = parseInteger($1); }
    ;

query
    : body QUERY_MARK { fileQuery($1); }
    ;

/* --- heads, bodies, literals and atoms --- */

head
    : atom { $$ = newHead(nullptr, $1); }
    | head head_separator atom { $$ = newHead($1, $3); }
    ;

head_separator
    : OR
    | BAR
    | SEMICOLON
    ;

body
    : literal { $$ = newBody(nullptr, $1); }
    | body COMMA literal { $$ = newBody($1, $3); }
    ;

literal
    : atom { $$ = newLiteral($1, false); }
    | builtin { $$ = newLiteral($1, false); }
    | xterm_atom { $$ = newLiteral($1, false); }
    | aggregate_literal { $$ = newLiteral($1, false); }
    | NOT atom { $$ = newLiteral($2, true); }
    | NOT xterm_atom { $$ = newLiteral($2, true); }
    | NOT aggregate_literal { $$ = newLiteral($2, true); }
    ;

atom
    : name { $$ = newUserAtom($1, nullptr, false); }
    | DASH name { $$ = newUserAtom($2, nullptr, true); }
    | name PARAM_OPEN terms PARAM_CLOSE { $$ = newUserAtom($1, $3, false); }
    | DASH name PARAM_OPEN terms PARAM_CLOSE { $$ = newUserAtom($2, $4, true); }
    ;

xterm_atom
    : SHARP_ID PARAM_OPEN terms PARAM_CLOSE { $$ = newExternalAtom($1, $3); }
    ;

terms
    : term { $$ = newTerms(nullptr, $1); }
    | terms COMMA term { $$ = newTerms($1, $3); }
    ;

/* --- built-in literals --- */

builtin
    : comparison PARAM_OPEN term COMMA term PARAM_CLOSE { $$ = newBuiltinAtom($1, $3, $5); }
    | term comparison term { $$ = newBuiltinAtom($2, $1, $3); }
    | INT_KW PARAM_OPEN term PARAM_CLOSE { checkMaxintDefined(); $$ = newBuiltinAtom(BUILTIN_INT, $3); }
    | SUCC_KW PARAM_OPEN term COMMA term PARAM_CLOSE { checkMaxintDefined(); $$ = newBuiltinAtom(BUILTIN_SUCC, $3, $5); }
    | arithmetic PARAM_OPEN term COMMA term COMMA term PARAM_CLOSE { $$ = newBuiltinAtom($1, $3, $5, $7); }
    | result EQUAL term arithmetic term { $$ = newBuiltinAtom($4, $3, $5, $1); }
    | maxint_definition arithmetic term { $$ = newMaxintArithmetic($1, $2, $3); }
    ;

comparison
    : EQ { $$ = BUILTIN_EQUAL; }
    | NEQ { $$ = BUILTIN_UNEQUAL; }
    | LESS { $$ = BUILTIN_LESS; }
    | GREATER { $$ = BUILTIN_GREATER; }
    | LESS_OR_EQ { $$ = BUILTIN_LESS_OR_EQUAL; }
    | GREATER_OR_EQ { $$ = BUILTIN_GREATER_OR_EQUAL; }
    ;

arithmetic
    : PLUS { $$ = arithmeticCode(BUILTIN_PLUS); }
    | ASTERISK { $$ = arithmeticCode(BUILTIN_TIMES); }
    ;

/* --- aggregate literals --- */

aggregate_literal
    : term LESS aggregate { $$ = newAggregateLiteral($1, false, $3, nullptr, true); }
    | term LESS_OR_EQ aggregate { $$ = newAggregateLiteral($1, true, $3, nullptr, true); }
    | result EQUAL aggregate { $$ = newAssignmentAggregate($1, $3); }
    | term GREATER_OR_EQ aggregate { $$ = newAggregateLiteral(nullptr, true, $3, $1, true); }
    | term GREATER aggregate { $$ = newAggregateLiteral(nullptr, true, $3, $1, false); }
    | aggregate LESS term { $$ = newAggregateLiteral(nullptr, true, $1, $3, false); }
    | aggregate LESS_OR_EQ term { $$ = newAggregateLiteral(nullptr, true, $1, $3, true); }
    | aggregate EQUAL term { $$ = newAssignmentAggregate($3, $1); }
    | aggregate GREATER_OR_EQ term { $$ = newAggregateLiteral($3, true, $1, nullptr, true); }
    | aggregate GREATER term { $$ = newAggregateLiteral($3, false, $1, nullptr, true); }
    | term LESS aggregate LESS term { $$ = newAggregateLiteral($1, false, $3, $5, false); }
    | term LESS aggregate LESS_OR_EQ term { $$ = newAggregateLiteral($1, false, $3, $5, true); }
    | term LESS_OR_EQ aggregate LESS term { $$ = newAggregateLiteral($1, true, $3, $5, false); }
    | term LESS_OR_EQ aggregate LESS_OR_EQ term { $$ = newAggregateLiteral($1, true, $3, $5, true); }
    ;

aggregate
    : aggregate_function CURLY_OPEN terms COLON body CURLY_CLOSE { $$ = newAggregateSet($1, $3, $5); }
    ;

aggregate_function
    : AGGR_ANY { $$ = AGGREGATEFUNCTION::ANY; }
    | AGGR_AVG { $$ = AGGREGATEFUNCTION::AVG; }
    | AGGR_COUNT { $$ = AGGREGATEFUNCTION::COUNT; }
    | AGGR_MAX { $$ = AGGREGATEFUNCTION::MAX; }
    | AGGR_MIN { $$ = AGGREGATEFUNCTION::MIN; }
    | AGGR_SUM { $$ = AGGREGATEFUNCTION::SUM; }
    | AGGR_TIMES { $$ = AGGREGATEFUNCTION::TIMES; }
    ;

/* --- terms --- */

term
    : name { $$ = newNameTerm($1); }
    | integer_term
    | ANON_VAR { $$ = newAnonymousVariable(); }
    | MAXINT { $$ = newMaxintTerm(); }
    | DASH term { $$ = negatedTerm($2); }
    | function_term
    | list_term
    ;

result
    : name { $$ = newNameTerm($1); }
    | integer_term
    | ANON_VAR { $$ = newAnonymousVariable(); }
    ;

name
    : ID { $$ = checkedName($1); }
    | OR { $$ = strdup("v"); }
    ;

integer_term
    : integer { $$ = newIntegerTerm($1); }
    ;

function_term
    : name PARAM_OPEN terms PARAM_CLOSE { $$ = newFunctionTerm($1, $3); }
    | SHARP_ID PARAM_OPEN terms PARAM_CLOSE { $$ = newExternalFunctionTerm($1, $3); }
    ;

list_term
    : SQUARE_OPEN terms SQUARE_CLOSE { $$ = newListTerm($2); }
    | SQUARE_OPEN term BAR list_term SQUARE_CLOSE { $$ = newListTerm($2, $4); }
    | SQUARE_OPEN term BAR name SQUARE_CLOSE { $$ = newListTerm($2, $4); }
    | SQUARE_OPEN SQUARE_CLOSE { $$ = newEmptyList(); }
    ;

%%

// --- entry points ---

// Runs the parser over the current input. A stack overflow gives up the rest of the
// input, so it counts as an error of its own.
static void parseInput() {
    if (yyparse() == 2) ++parser_errors;
}

void parseProgram(FILE *input) {
    scanFile(input);
    parseInput();
}

bool parseStringStream(std::stringstream &text) {
    unsigned errors = parser_errors;
    std::string program = text.str();
    text.str("");
    void *buffer = scanString(program.c_str());
    parseInput();
    endScanString(buffer);
    return parser_errors == errors;
}
