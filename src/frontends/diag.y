/* The grammar of hypothesis and observation files: a sequence of literals, each ended by a
   dot, a hypothesis optionally followed by its weight in brackets. A syntax error ends the
   file; what was stored before it stays. */

%code requires {
#include <vector>

#include "frontends/diag.hpp"
}

%{
#include <cstdlib>
#include <memory>

#include "parser/parser.hpp"

int diagyylex();
%}

%define api.prefix {diagyy}

%union {
    char *text;
    int integer;
    TERM *term;
    std::vector<TERM> *terms;
    ATOM *atom;
    LITERAL *literal;
}

%token <text> ID 258
%token <integer> NUMBER 259
%token <integer> DOT 262
%token LEX_ERROR 260 COMMA 261 PARAM_OPEN 263 PARAM_CLOSE 264 NOT 265
%token SQUARE_OPEN 266 SQUARE_CLOSE 267 DASH 268

%type <term> term
%type <terms> arguments
%type <atom> atom
%type <integer> strong
%type <literal> literal

%destructor { std::free($$); } <text>
%destructor { delete $$; } <term> <terms> <atom> <literal>

%%

file
    : %empty
    | file literal DOT { storeDiagnosisLiteral($2, 0, false, $3); }
    | file literal DOT SQUARE_OPEN NUMBER SQUARE_CLOSE { storeDiagnosisLiteral($2, $5, true, parser_line); }
    ;

literal
    : atom { $$ = new LITERAL(std::move(*std::unique_ptr<ATOM>($1)), false); }
    | NOT atom { $$ = new LITERAL(std::move(*std::unique_ptr<ATOM>($2)), true); }
    ;

/* A dash is strong negation, as in the program language. */
strong
    : %empty { $$ = false; }
    | DASH { $$ = true; }
    ;

atom
    : strong ID { $$ = newDiagnosisAtom($2, nullptr, $1); }
    | strong ID PARAM_OPEN arguments PARAM_CLOSE { $$ = newDiagnosisAtom($2, $4, $1); }
    ;

arguments
    : term { $$ = new std::vector<TERM>{*std::unique_ptr<TERM>($1)}; }
    | arguments COMMA term { $$ = $1; $$->push_back(*std::unique_ptr<TERM>($3)); }
    ;

term
    : ID { $$ = new TERM(std::string_view($1)); std::free($1); }
    | NUMBER { $$ = newDiagnosisInteger($1); }
    ;

%%
