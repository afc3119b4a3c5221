/* The grammar of the planning languages K and C. Each declaration and statement is checked
   and stored as soon as it is read; a syntax error skips the rest of the file. */

%code requires {
#include <string>

#include "frontends/plan_internal.hpp"
}

%{
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "frontends/plan_internal.hpp"
#include "parser/parser.hpp"

int planyylex();
void planyyerror(const char *message);

#define YYMAXDEPTH 10000
#define YY_(message) (std::strcmp(message, "memory exhausted") == 0 ? "parser stack overflow" : message)

namespace {

KLITERALS *append(KLITERALS *list, KLITERAL *literal) {
    if (!list) list = new KLITERALS;
    list->push_back(std::move(*literal));
    delete literal;
    return list;
}

KATOM *newAtom(bool negative, std::string *name, KPARAMS *params) {
    auto *atom = new KATOM{negative, std::move(*name), params ? std::move(*params) : KPARAMS{}};
    delete name;
    delete params;
    return atom;
}

KLITERAL *newLiteral(bool naf, KATOM *atom) {
    auto *literal = new KLITERAL{naf, std::move(*atom)};
    delete atom;
    return literal;
}

KLITERAL *newBuiltin(const char *name, std::string *a, std::string *b = nullptr, std::string *c = nullptr) {
    auto *literal = new KLITERAL{false, KATOM{false, name, {}}};
    for (std::string *term : {a, b, c}) {
        if (!term) continue;
        literal->atom.params.push_back(std::move(*term));
        delete term;
    }
    return literal;
}

void release(CONDITIONS &conditions) {
    delete conditions.ifPart;
    delete conditions.afterPart;
}

}  // namespace
%}

%define api.prefix {planyy}

%union {
    char *text;
    int integer;
    std::string *string;
    KPARAMS *terms;
    KATOM *atom;
    KLITERAL *literal;
    KLITERALS *literals;
    CONDITIONS *conditions;
    const char *name;
}

%token <text> ID NUMBER
%token INITIALLY GOAL CAUSED IF AFTER ACTIONS FLUENTS NONEXECUTABLE EXECUTABLE NOCONCURRENCY
%token SECUREPLAN INERTIAL ALWAYS DEFAULT REQUIRES COSTS WHERE TOTAL FORBIDDEN TIME MAXINT
%token INT_KW SUCC_KW FALSE_KW NOT COMMA DOT COLON PLUS ASTERISK EQUAL BAR PAREN_OPEN
%token PAREN_CLOSE QUESTION ANON DASH EQ NEQ LT GT LE GE

%type <integer> number
%type <string> identifier integer term cost_value cost_spec
%type <terms> terms
%type <atom> katom simple_atom caused_head
%type <literal> literal builtin
%type <literals> literals requires_part where_part
%type <conditions> conditions
%type <name> comparison arithmetic

%destructor { std::free($$); } <text>
%destructor { delete $$; } <string> <terms> <atom> <literal> <literals>
%destructor { release(*$$); delete $$; } <conditions>

%%

plan_file
    : sections
    | error {
          ++parser_errors;
          YYACCEPT;  /* the rest of the file is skipped, once */
      }
    ;

sections
    : %empty
    | sections declaration_section
    | sections rule_section
    ;

declaration_section
    : ACTIONS { declType = 0; } COLON declarations
    | FLUENTS { declType = 1; } COLON declarations
    ;

declarations
    : declaration
    | declarations declaration
    ;

declaration
    : katom requires_part DOT {
          declarationStatement(*$1, $2, nullptr, nullptr);
          delete $1;
          delete $2;
      }
    | katom requires_part COSTS cost_spec { timeAllowed = true; } where_part { timeAllowed = false; } DOT {
          declarationStatement(*$1, $2, $4, $6);
          delete $1;
          delete $2;
          delete $4;
          delete $6;
      }
    ;

requires_part
    : %empty { $$ = nullptr; }
    | REQUIRES literals { $$ = $2; }
    ;

where_part
    : %empty { $$ = nullptr; }
    | WHERE literals { $$ = $2; }
    ;

cost_spec
    : cost_value { costsUsed = true; $$ = $1; *$$ += ":1"; }
    | cost_value COLON cost_value {
          costsUsed = costLevelsUsed = true;
          $$ = $1;
          *$$ += ":" + *$3;
          delete $3;
      }
    ;

cost_value
    : TIME { $$ = new std::string("T$1"); }
    | integer { $$ = $1; }
    | identifier { $$ = new std::string(planCostValue(*$1)); delete $1; }
    ;

rule_section
    : INITIALLY { init = true; } COLON statements
    | ALWAYS { init = false; } COLON statements
    | GOAL COLON goal_query
    ;

statements
    : statement DOT
    | statements statement DOT
    ;

statement
    : CAUSED caused_head conditions {
          processRule($2, $3->ifPart, $3->afterPart, false);
          delete $2;
          release(*$3);
          delete $3;
      }
    | katom { processRule($1, nullptr, nullptr, false); delete $1; }
    | NONEXECUTABLE literals conditions {
          nonexecutableStatement($2, *$3);
          delete $2;
          release(*$3);
          delete $3;
      }
    | FORBIDDEN literals { processRule(nullptr, $2, nullptr, false); delete $2; }
    | FORBIDDEN literals AFTER literals {
          processRule(nullptr, $2, $4, false);
          delete $2;
          delete $4;
      }
    | EXECUTABLE katom conditions {
          executableStatement(*$2, *$3);
          delete $2;
          release(*$3);
          delete $3;
      }
    | INERTIAL literals conditions {
          inertialStatement($2, *$3);
          delete $2;
          release(*$3);
          delete $3;
      }
    | TOTAL katom conditions {
          totalStatement(*$2, *$3);
          delete $2;
          release(*$3);
          delete $3;
      }
    | DEFAULT literals { defaultStatement($2); delete $2; }
    | NOCONCURRENCY { noConcurrencyStatement(); }
    | SECUREPLAN { securePlanStatement(); }
    ;

caused_head
    : katom { $$ = $1; }
    | FALSE_KW { $$ = nullptr; }
    ;

conditions
    : %empty { $$ = new CONDITIONS; }
    | IF literals { $$ = new CONDITIONS{$2, nullptr}; }
    | AFTER literals { $$ = new CONDITIONS{nullptr, $2}; }
    | IF literals AFTER literals { $$ = new CONDITIONS{$2, $4}; }
    ;

literals
    : %empty { $$ = nullptr; }
    | literal { $$ = append(nullptr, $1); }
    | literals COMMA literal { $$ = append($1, $3); }
    ;

literal
    : katom { $$ = newLiteral(false, $1); }
    | NOT katom {
          if (plan_settings.languageC) planError("Negation as failure not allowed in Planning Language C");
          $$ = newLiteral(true, $2);
      }
    | builtin { $$ = $1; }
    ;

goal_query
    : literals QUESTION PAREN_OPEN number PAREN_CLOSE { goalStatement($1, $4); }
    | literals QUESTION { goalStatement($1, -1); }
    ;

katom
    : simple_atom { $$ = $1; }
    | identifier PAREN_OPEN terms PAREN_CLOSE { $$ = newAtom(false, $1, $3); }
    | DASH identifier PAREN_OPEN terms PAREN_CLOSE { $$ = newAtom(true, $2, $4); }
    ;

simple_atom
    : identifier { $$ = newAtom(false, $1, nullptr); }
    | DASH identifier { $$ = newAtom(true, $2, nullptr); }
    ;

builtin
    : INT_KW PAREN_OPEN term PAREN_CLOSE { $$ = newBuiltin("#int", $3); }
    | SUCC_KW PAREN_OPEN term COMMA term PAREN_CLOSE { $$ = newBuiltin("#succ", $3, $5); }
    | comparison PAREN_OPEN term COMMA term PAREN_CLOSE { $$ = newBuiltin($1, $3, $5); }
    | term comparison term { $$ = newBuiltin($2, $1, $3); }
    | arithmetic PAREN_OPEN term COMMA term COMMA term PAREN_CLOSE { $$ = newBuiltin($1, $3, $5, $7); }
    | term EQUAL term arithmetic term { $$ = newBuiltin($4, $3, $5, $1); }
    ;

terms
    : term { $$ = new KPARAMS{std::move(*$1)}; delete $1; }
    | terms COMMA term { $$ = $1; $$->push_back(std::move(*$3)); delete $3; }
    ;

comparison
    : EQ { $$ = "=="; }
    | NEQ { $$ = "!="; }
    | LT { $$ = "<"; }
    | GT { $$ = ">"; }
    | LE { $$ = "<="; }
    | GE { $$ = ">="; }
    ;

arithmetic
    : PLUS { $$ = "+"; }
    | ASTERISK { $$ = "*"; }
    ;

integer
    : number { $$ = new std::string(planInteger($1)); }
    | MAXINT { $$ = new std::string(planMaxint()); }
    ;

number
    : NUMBER { $$ = planNumber($1); std::free($1); }
    ;

identifier
    : ID { $$ = new std::string(planIdentifier($1)); }
    ;

term
    : identifier { $$ = $1; }
    | integer { $$ = $1; }
    | ANON { $$ = new std::string("_"); }
    | TIME { $$ = new std::string(planTimeTerm()); }
    ;

%%

void parsePlan(FILE *input) {
    planScanFile(input);
    if (planyyparse() == 2) ++parser_errors;
}
