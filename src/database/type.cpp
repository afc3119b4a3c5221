#include "database/type.hpp"

#include <cstdlib>
#include <iostream>
#include <memory>
#include <sstream>

#include "database/sqltext.hpp"
#include "parser/parser.hpp"
#include "program/failure.hpp"

AuxiliaryDirective ad;
unsigned type_parser_error = 0;
std::string typ_file;

// --- tables ---

bool checkName(const std::string &name) {
    for (const char *reserved : {"true", "false", "select", "from", "where", "like"})
        if (name == reserved) return true;
    return false;
}

void Table::setName(const std::string &text) {
    if (checkName(text)) {
        std::cerr << " You can not use " << text << " as table name \n";
        ExitImmediately(-1);
    }
    if (text.starts_with("-"))
        name = "tn" + text.substr(1);
    else if (text.starts_with("#query"))
        name = "query_results";
    else
        name = text;
}

// --- errors ---

void typeyyerror(const char *message) {
    if (!typ_file.empty()) std::cerr << typ_file << ": ";
    std::cerr << "line " << parser_line << ": - " << message << " -\n";
}

namespace {

// Reports and counts one error.
void failure(const std::string &message) {
    typeyyerror(message.c_str());
    ++type_parser_error;
}

// What the grammar has read of the directive in hand.
std::vector<TableAttribute> attrList;
unsigned cursor = 0;
bool keepEDB = false;
std::ostringstream msg;
// Errors counted since the current file began.
unsigned errorsAtStart = 0;

const char *const Usages[] = {
    "USEDB DataSourceName:UserName:Password \n\t\t[LIKE {POSTGRES | ORACLE | DB2 | SQLSERVER | MYSQL}].",
    "USE TableName [( AttributeList )] \n\t\t[AS ( \"SQL-stm\" )] [FROM DataSourceName:UserName:Password] "
    "\n\t\tMAPTO EdbPredName [( TypeList )][ALLOW_APPEND].",
    "CREATE [VIEW] TableName [( AttributeList )] [AS ( \"SQL-stm\" )] \n\t\tMAPTO IdbPredName [( TypeList )] "
    "[KEEP_AFTER_EXECUTION].",
    "QUERY TableName.",
    "OUTPUT [{APPEND | OVERWRITE}] PredName \n\t\t[AS TableName] IN DataSourceName:UserName:Password.",
    "DBOUTPUT DataSourceName:UserName:Password.",
};

std::string taken(char *text) {
    std::string result = text ? text : "";
    std::free(text);
    return result;
}

// Attributes and types start afresh with the next table directive, accepted or not.
void resetTableState() {
    attrList.clear();
    cursor = 0;
}

// The new table of a USE or CREATE directive; the attribute list is taken over.
Table newTable(TableClauses &clauses, const SourceDB &source) {
    Table table;
    std::string name = taken(clauses.table);
    table.setName(name);
    std::string predicate = taken(clauses.predicate);
    table.alias = predicate.empty() ? name : predicate;
    table.sqlStatement = directiveName(clauses.sqlStatement);
    table.source = source;
    table.attributes = std::move(attrList);
    return table;
}

}  // namespace

// --- consistency ---

bool typeConsistency(const Table &table, const std::map<std::string, Table> &tables) {
    bool ok = true;
    if (table.attributes.size() != cursor) {
        failure("Table definition error ");
        failure(
            "Wrong definition of table/view: attribute number=" + std::to_string(table.attributes.size()) +
            " and type number=" + std::to_string(cursor) + " don't matches.");
        ok = false;
    }
    if (!table.sqlStatement.empty() && table.attributes.empty() &&
        table.source.dataSource != ad.source.dataSource) {
        failure("Table definition error ");
        failure("SQL-statement and FROM can only used with complete definition of table.");
        ok = false;
    }
    for (auto it = tables.begin(); ok && it != tables.end(); ++it) {
        const Table &other = it->second;
        if (other.name == table.name && other.source.dataSource == table.source.dataSource) {
            failure("Can not include the same table: " + table.name + " in different directives. ");
            ok = false;
        } else if (other.name != table.name && other.alias == table.alias) {
            failure("Can not include the same predicate: " + table.alias + " in different directives. ");
            ok = false;
        }
    }
    if (table.isView && table.keep) {
        failure("Wrong IDB mapping: ");
        failure("KEEP_AFTER_EXECUTION not allowed with CREATE VIEW");
        ok = false;
    }
    return ok;
}

bool outConsistency(const OutputDirective &output,
                    const std::map<std::string, std::vector<OutputDirective>> &outputs) {
    auto found = outputs.find(output.predicate);
    if (found == outputs.end()) return true;
    for (const OutputDirective &other : found->second)
        if (other.table == output.table && other.source.dataSource == output.source.dataSource) {
            typeyyerror("Two Equivalent Output Directive\n");
            typeyyerror("About Predicate:");
            typeyyerror(output.predicate.c_str());
            ++type_parser_error;
            return false;
        }
    return true;
}

// --- grammar actions ---

void directiveUsage(DirectiveKind kind) {
    msg.str("");
    msg << "Directive is defined as: \n\t" << Usages[kind];
    failure(msg.str());
    resetTableState();
}

void directiveError() {
    if (type_parser_error == errorsAtStart) ++type_parser_error;
}

std::string directiveName(char *text) { return std::string(withoutQuotes(taken(text))); }

SourceDB *directiveSource(char *dataSource, char *user, char *password) {
    return new SourceDB{directiveName(dataSource), directiveName(user), directiveName(password)};
}

void directiveUseDB(SourceDB *source, const char *dialect) {
    ad.source = *std::unique_ptr<SourceDB>(source);
    ad.dialect = dialect ? taken(const_cast<char *>(dialect)) : "POSTGRES";
}

void directiveUseFunction(char *name, char *dbName) {
    Function &function = ad.functions[dbName];
    function.name = taken(name);
    function.dbName = taken(dbName);
}

void directiveAttribute(char *name) { attrList.push_back({taken(name), ""}); }

void directiveType(std::string type) {
    if (cursor >= attrList.size()) {
        std::cerr << "Type definition error\n";
        return;
    }
    attrList[cursor++].type = std::move(type);
}

void directiveUse(TableClauses clauses) {
    std::unique_ptr<SourceDB> from(clauses.source);
    keepEDB = !from || from->dataSource == ad.source.dataSource;
    Table table = newTable(clauses, from ? *from : ad.source);
    table.keep = keepEDB;
    table.allowAppend = clauses.flag;
    if (typeConsistency(table, ad.edbTables) && typeConsistency(table, ad.idbTables)) {
        if (table.allowAppend)
            ad.setIDBTablesValue(table);
        else
            ad.setEDBTablesValue(table);
    } else {
        failure("Error in USE directive");
    }
    resetTableState();
}

void directiveCreate(TableClauses clauses) {
    Table table = newTable(clauses, ad.source);
    table.isView = clauses.view;
    table.keep = clauses.flag;
    if (typeConsistency(table, ad.idbTables) && typeConsistency(table, ad.edbTables))
        ad.setIDBTablesValue(table);
    else
        failure("Error in CREATE directive");
    resetTableState();
}

void directiveQuery(char *name) {
    Table table;
    table.setName(taken(name));
    table.alias = "#query";
    table.keep = true;
    ad.setIDBTablesValue(table);
}

void directiveOutput(int mode, char *predicate, char *table, SourceDB *source) {
    OutputDirective output;
    output.predicate = taken(predicate);
    output.table = table ? taken(table) : output.predicate;
    output.source = *std::unique_ptr<SourceDB>(source);
    output.overwrite = mode != 1;
    if (outConsistency(output, ad.outputs))
        ad.setOutDirective(output);
    else
        failure("Error in OUTPUT directive");
}

void directiveDBOutput(SourceDB *source) {
    OutputDirective output;
    output.predicate = "#ALL#";
    output.source = *std::unique_ptr<SourceDB>(source);
    if (outConsistency(output, ad.outputs))
        ad.setOutDirective(output);
    else
        failure("Error in DBOUTPUT directive");
}

// --- reading a file ---

void parseDirectiveFile(FILE *input) {
    typ_file = parser_file;
    errorsAtStart = type_parser_error;
    typeyyin = input;
    // A syntax error that no directive could recover from still counts once.
    if (typeyyparse() != 0 && type_parser_error == errorsAtStart) ++type_parser_error;
    resetTableState();
}
