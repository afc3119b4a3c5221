/* The grammar of directive files: one USEDB directive, then USEFUNCTION directives, then
   table directives (USE and CREATE in any mix), at most one QUERY directive, then output
   directives (OUTPUT and DBOUTPUT in any mix). A directive that cannot be read is skipped
   to its closing dot and reported with its usage text. */

%code requires {
#include "database/type.hpp"
}

%{
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

// The parser stack holds 10000 entries; running out of them is a stack overflow.
#define YYMAXDEPTH 10000
#define YY_(message) (std::strcmp(message, "memory exhausted") == 0 ? "parser stack overflow" : message)

namespace {

std::string taken(char *text) {
    std::string result(text);
    std::free(text);
    return result;
}

}  // namespace
%}

%define api.prefix {typeyy}
%define parse.error simple

%union {
    char *text;
    SourceDB *source;
    int integer;
    bool flag;
}

%token <text> IDENTIFIER HASH_IDENTIFIER
%token DOT COLON COMMA OPEN CLOSE BRACE_OPEN BRACE_CLOSE
%token USEDB USEFUNCTION FROM MAPTO CREATE USE ALLOW_APPEND QUERY AS KEEP_AFTER_EXECUTION VIEW
%token OUTPUT DBOUTPUT APPEND OVERWRITE IN PRIMARY KEY LIKE
%token <text> POSTGRES ORACLE DB2 SQLSERVER MYSQL SQLITE
%token LEX_ERROR

%type <text> dialect like as_clause mapto_clause output_as
%type <source> source from_clause
%type <integer> output_mode
%type <flag> allow_append keep view

%destructor { std::free($$); } <text>
%destructor { delete $$; } <source>

%%

file
    : usedb functions tables query outputs
    | error { directiveError(); }
    ;

source
    : IDENTIFIER COLON IDENTIFIER COLON IDENTIFIER { $$ = directiveSource($1, $3, $5); }
    ;

usedb
    : USEDB source like DOT { directiveUseDB($2, $3); }
    | USEDB error DOT { directiveUsage(DIRECTIVE_USEDB); }
    ;

like
    : %empty { $$ = nullptr; }
    | LIKE dialect { $$ = $2; }
    ;

dialect
    : POSTGRES | ORACLE | DB2 | SQLSERVER | MYSQL | SQLITE
    ;

functions
    : %empty
    | functions usefunction
    ;

usefunction
    : USEFUNCTION HASH_IDENTIFIER MAPTO HASH_IDENTIFIER DOT { directiveUseFunction($2, $4); }
    ;

tables
    : %empty
    | tables use
    | tables create
    ;

use
    : USE IDENTIFIER attribute_list as_clause from_clause mapto_clause allow_append DOT {
          directiveUse({$2, $4, $5, $6, $7, false});
      }
    | USE error DOT { directiveUsage(DIRECTIVE_USE); }
    ;

create
    : CREATE view IDENTIFIER attribute_list as_clause mapto_clause keep DOT {
          directiveCreate({$3, $5, nullptr, $6, $7, $2});
      }
    | CREATE error DOT { directiveUsage(DIRECTIVE_CREATE); }
    ;

view
    : %empty { $$ = false; }
    | VIEW { $$ = true; }
    ;

attribute_list
    : %empty
    | OPEN attributes CLOSE
    ;

attributes
    : IDENTIFIER { directiveAttribute($1); }
    | attributes COMMA IDENTIFIER { directiveAttribute($3); }
    ;

as_clause
    : %empty { $$ = nullptr; }
    | AS OPEN IDENTIFIER CLOSE { $$ = $3; }
    ;

from_clause
    : %empty { $$ = nullptr; }
    | FROM source { $$ = $2; }
    ;

mapto_clause
    : %empty { $$ = nullptr; }
    | MAPTO IDENTIFIER type_list { $$ = $2; }
    ;

type_list
    : %empty
    | OPEN types CLOSE
    ;

types
    : type
    | types COMMA type
    ;

type
    : IDENTIFIER { directiveType(taken($1)); }
    | IDENTIFIER OPEN IDENTIFIER CLOSE { directiveType(taken($1) + "(" + taken($3) + ")"); }
    ;

allow_append
    : %empty { $$ = false; }
    | ALLOW_APPEND { $$ = true; }
    ;

keep
    : %empty { $$ = false; }
    | KEEP_AFTER_EXECUTION { $$ = true; }
    ;

query
    : %empty
    | QUERY IDENTIFIER DOT { directiveQuery($2); }
    | QUERY error DOT { directiveUsage(DIRECTIVE_QUERY); }
    ;

outputs
    : %empty
    | outputs output
    ;

output
    : OUTPUT output_mode IDENTIFIER output_as IN source DOT { directiveOutput($2, $3, $4, $6); }
    | OUTPUT error DOT { directiveUsage(DIRECTIVE_OUTPUT); }
    | DBOUTPUT source DOT { directiveDBOutput($2); }
    | DBOUTPUT error DOT { directiveUsage(DIRECTIVE_DBOUTPUT); }
    ;

output_mode
    : %empty { $$ = 0; }
    | APPEND { $$ = 1; }
    | OVERWRITE { $$ = 2; }
    ;

output_as
    : %empty { $$ = nullptr; }
    | AS IDENTIFIER { $$ = $2; }
    ;

%%
