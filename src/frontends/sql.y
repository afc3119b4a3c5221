/* The grammar of the SQL3 front-end. A query specification is translated into its rule
   once it has been read whole; schema declarations and views are entered as they come.
   There is no error recovery: a syntax error ends the reading of the file. */

%code requires {
#include <string>
#include <vector>

#include "frontends/sql.hpp"
}

%{
#include <cstdlib>
#include <cstring>

#include "parser/parser.hpp"
%}

%define api.prefix {sqlyy}

%union {
    char *text;
    int integer;
    SqlTree *tree;
    SelectList *list;
    std::vector<std::string> *names;
}

%token <text> IDENT 258
%token EXACT_NUM 260 APPROX_NUM 261 OR 262 AND 263 NOT 264
%token <integer> COMPARISON 265
%token WITH 267 RECURSIVE 268 AS 269 UNION 270 EXCEPT 271 ALL 272 INTERSECT 273 SELECT 274
%token DISTINCT 275 FROM 276 TABLE 277 WHERE 278 BETWEEN 279 VALUES 280 IN 281
%token DATALOG_SCHEMA 282 UNLESS 283 SUCH 284 THAT 285 EXISTS 286

%type <text> alias correlation
%type <tree> condition conjunction factor expression term operand value column_reference number where
%type <list> select_list select_items
%type <names> names column_list

%destructor { std::free($$); } <text>
%destructor { delete $$; } <tree> <list> <names>

%%

script
    : statement ';'
    | script statement ';'
    ;

statement
    : schema_declaration
    | query_statement { endQueryStatement(); }
    ;

schema_declaration
    : DATALOG_SCHEMA relation_schema
    | schema_declaration ',' relation_schema
    ;

relation_schema
    : IDENT '(' names ')' { declareSchema($1, $3); }
    ;

names
    : IDENT { $$ = newNames(nullptr, $1); }
    | names ',' IDENT { $$ = newNames($1, $3); }
    ;

query_statement
    : with_query
    | query_expression
    ;

with_query
    : with_clause with_tail
    | with_clause unless_clause with_tail
    | with_clause unless_clause such_that_clause with_tail
    ;

with_tail
    : with_query
    | query_expression
    ;

with_clause
    : WITH view_definitions
    | WITH RECURSIVE view_definitions
    ;

view_definitions
    : view_definition
    | view_definitions ',' view_definition
    ;

view_definition
    : view_head query_statement ')' { endView(); }
    ;

view_head
    : IDENT column_list AS '(' { beginView($1, $2); }
    ;

column_list
    : %empty { $$ = nullptr; }
    | '(' names ')' { $$ = $2; }
    ;

unless_clause
    : UNLESS { refuseConstruct("UNLESS"); } '(' EXISTS query_specification ')'
    | unless_clause OR '(' EXISTS query_specification ')'
    ;

such_that_clause
    : SUCH { refuseConstruct("SUCH THAT"); } THAT exists_test
    | such_that_clause AND exists_test
    ;

exists_test
    : '(' EXISTS query_specification ')'
    | '(' NOT EXISTS query_specification ')'
    ;

query_expression
    : query_term
    | query_expression UNION query_term
    | query_expression UNION ALL query_term
    | query_expression EXCEPT { refuseConstruct("EXCEPT"); } all query_term
    ;

query_term
    : query_primary
    | query_term INTERSECT { refuseConstruct("INTERSECT"); } all query_primary
    ;

all
    : %empty
    | ALL
    ;

query_primary
    : query_specification
    | VALUES { refuseConstruct("VALUES"); } values
    | TABLE IDENT { std::free($2); refuseConstruct("TABLE"); }
    | '(' query_expression ')'
    ;

values
    : value { delete $1; }
    | values ',' value { delete $3; }
    ;

query_specification
    : SELECT quantifier select_list FROM table_references where { translateQuerySpecification($3, $6); }
    ;

quantifier
    : %empty
    | ALL { warnSelectAll(); }
    | DISTINCT
    ;

where
    : %empty { $$ = nullptr; }
    | WHERE condition { $$ = $2; }
    ;

select_list
    : '*' { $$ = newSelectList(nullptr, newColumnTree(strdup("*"), strdup("*")), nullptr); }
    | select_items
    ;

select_items
    : expression alias { $$ = newSelectList(nullptr, $1, $2); }
    | select_items ',' expression alias { $$ = newSelectList($1, $3, $4); }
    ;

alias
    : %empty { $$ = nullptr; }
    | correlation
    ;

correlation
    : IDENT
    | AS IDENT { $$ = $2; }
    ;

table_references
    : table_reference
    | table_references ',' table_reference
    ;

table_reference
    : IDENT { registerCorrelation($1, nullptr); }
    | IDENT correlation { registerCorrelation($1, $2); }
    | IDENT correlation '(' names ')' {
          std::free($1);
          std::free($2);
          delete $4;
          refuseConstruct("A column list of a correlation");
      }
    | '(' { refuseConstruct("A query in FROM"); } query_statement ')' alias { std::free($5); }
    | TABLE { refuseConstruct("A query in FROM"); } '(' query_statement ')' alias { std::free($6); }
    ;

condition
    : conjunction
    | condition OR conjunction { $$ = newOperatorTree(SSC_Operator::OR, $1, $3); }
    ;

conjunction
    : factor
    | conjunction AND factor { $$ = newOperatorTree(SSC_Operator::AND, $1, $3); }
    ;

factor
    : value COMPARISON value { $$ = newComparison($2, $1, $3); }
    | NOT value COMPARISON value { $$ = newOperatorTree(SSC_Operator::NOT, newComparison($3, $2, $4)); }
    ;

expression
    : term
    | expression '+' term { $$ = newOperatorTree(SSC_Operator::PLUS, $1, $3); }
    | expression '-' term { $$ = newOperatorTree(SSC_Operator::MINUS, $1, $3); }
    ;

term
    : operand
    | term '*' operand { $$ = newOperatorTree(SSC_Operator::TIMES, $1, $3); }
    | term '/' operand { $$ = newOperatorTree(SSC_Operator::DIVIDE, $1, $3); }
    ;

operand
    : number
    | column_reference
    | '+' number { $$ = $2; }
    | '+' column_reference { $$ = $2; }
    | '-' number { $$ = newOperatorTree(SSC_Operator::NEGATE, $2); }
    | '-' column_reference { $$ = newOperatorTree(SSC_Operator::NEGATE, $2); }
    ;

value
    : number
    | column_reference
    | '+' number { $$ = $2; }
    | '-' number { $$ = newOperatorTree(SSC_Operator::NEGATE, $2); }
    ;

number
    : EXACT_NUM { $$ = newNumberTree(); }
    | APPROX_NUM { $$ = newNumberTree(); }
    ;

column_reference
    : IDENT { $$ = newColumnTree(nullptr, $1); }
    | IDENT '.' IDENT { $$ = newColumnTree($1, $3); }
    ;

%%
