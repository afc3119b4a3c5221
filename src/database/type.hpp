// The directive file of the database-support mode (".typ" with -DBSupport): which data
// source is the working database and which dialect it speaks, which tables hold the
// extensional predicates and receive the intensional ones, which table receives the query
// answers, which database functions serve the program's external built-ins, and where
// results are copied after the run. The parser fills the one global `ad`.
#pragma once

#include <cstdio>
#include <map>
#include <string>
#include <vector>

// A connection triple. The password stays in here until the connection is made; nothing
// prints it.
struct SourceDB {
    std::string dataSource, user, password;
};

struct TableAttribute {
    std::string name;
    std::string type;  // empty when no type was written
};

// The mapping of one predicate to one table or view.
class Table {
  public:
    const std::string &getName() const { return name; }
    // Stores name under the naming rules of tables: "-p" becomes "tnp", "#query..." becomes
    // "query_results". A reserved name ends the process with status -1 after its message.
    void setName(const std::string &name);
    const std::string &getAlias() const { return alias; }
    const std::vector<TableAttribute> &getAttributeList() const { return attributes; }

    std::string name;
    std::string alias;         // the predicate mapped to the table
    std::string sqlStatement;  // the SQL text of an as-clause, or empty
    bool isView = false;
    // IDB: KEEP_AFTER_EXECUTION was written; EDB: the table lies in the working database.
    bool keep = false;
    std::vector<TableAttribute> attributes;
    SourceDB source;
    bool allowAppend = false;
};

// Whether name is one of the names no table may have.
bool checkName(const std::string &name);

struct OutputDirective {
    std::string predicate;  // "#ALL#" for DBOUTPUT
    std::string table;
    SourceDB source;
    bool overwrite = true;
};

struct Function {
    std::string name;    // the program's #-name
    std::string dbName;  // the database function's #-name
    SourceDB source;
};

class AuxiliaryDirective {
  public:
    // Inserts table under its alias, or overwrites the entry already there.
    void setEDBTablesValue(const Table &table) { edbTables[table.alias] = table; }
    void setIDBTablesValue(const Table &table) { idbTables[table.alias] = table; }
    void setOutDirective(const OutputDirective &output) { outputs[output.predicate].push_back(output); }

    std::map<std::string, Table> idbTables;
    std::map<std::string, Table> edbTables;
    std::map<std::string, Function> functions;
    std::map<std::string, std::vector<OutputDirective>> outputs;
    // The working database. The installation sets no default password: one must be written.
    SourceDB source{"dbsupport", "kespdb", ""};
    std::string dialect = "POSTGRES";  // or ORACLE, DB2, SQLSERVER, MYSQL, SQLITE
};

extern AuxiliaryDirective ad;
// Errors of the directive files read so far.
extern unsigned type_parser_error;
// The directive file being read.
extern std::string typ_file;

// Reads one directive file into ad (parser_line names the position); errors are reported
// and counted in type_parser_error.
void parseDirectiveFile(FILE *input);

// The checks of a table directive against one of the two table maps, and of an output
// directive against the outputs; each failure is reported and counted. True when the
// directive may be added.
bool typeConsistency(const Table &table, const std::map<std::string, Table> &tables);
bool outConsistency(const OutputDirective &output,
                    const std::map<std::string, std::vector<OutputDirective>> &outputs);

// --- the grammar's side: each action takes over the heap texts it is given ---
void typeyyerror(const char *message);
int typeyyparse();
int typeyylex();
extern FILE *typeyyin;

enum DirectiveKind {
    DIRECTIVE_USEDB,
    DIRECTIVE_USE,
    DIRECTIVE_CREATE,
    DIRECTIVE_QUERY,
    DIRECTIVE_OUTPUT,
    DIRECTIVE_DBOUTPUT
};
// A directive that could not be read: its usage text, counted as one error.
void directiveUsage(DirectiveKind kind);
// An error outside every directive, counted as one error.
void directiveError();
// The text of a name: a quoted one without its quotes.
std::string directiveName(char *text);
SourceDB *directiveSource(char *dataSource, char *user, char *password);
void directiveUseDB(SourceDB *source, const char *dialect);
void directiveUseFunction(char *name, char *dbName);
void directiveAttribute(char *name);
void directiveType(std::string type);
// The optional clauses of USE and CREATE; null pointers where a clause was not written.
struct TableClauses {
    char *table = nullptr;
    char *sqlStatement = nullptr;
    SourceDB *source = nullptr;
    char *predicate = nullptr;
    bool flag = false;  // ALLOW_APPEND or KEEP_AFTER_EXECUTION
    bool view = false;
};
void directiveUse(TableClauses clauses);
void directiveCreate(TableClauses clauses);
void directiveQuery(char *table);
// mode: 0 none, 1 APPEND, 2 OVERWRITE.
void directiveOutput(int mode, char *predicate, char *table, SourceDB *source);
void directiveDBOutput(SourceDB *source);
