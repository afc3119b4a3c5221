// Directive files: what each directive files into the mapping, and each check's messages.
#include "database/type.hpp"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "parser/parser.hpp"

namespace {

struct Read {
    std::string errors;
    unsigned count;
};

// Reads text as the directive file d.typ into a fresh mapping.
Read readDirectives(const std::string &text, bool capture = true) {
    ad = AuxiliaryDirective();
    type_parser_error = 0;
    FILE *file = std::tmpfile();
    std::fwrite(text.data(), 1, text.size(), file);
    std::rewind(file);
    parser_file = "d.typ";
    parser_line = 1;
    if (capture) testing::internal::CaptureStderr();
    parseDirectiveFile(file);
    std::string errors = capture ? testing::internal::GetCapturedStderr() : "";
    std::fclose(file);
    return {errors, type_parser_error};
}

TEST(DirectiveFile, MappingsOfAWholeFile) {
    Read read = readDirectives(
        "% working database\nUSEDB \"my db\":kesp:\"s3cr:et\" LIKE MYSQL.\n"
        "USEFUNCTION #f MAPTO #g.\n"
        "USE emp(id, name) MAPTO employee(INTEGER, VARCHAR(30)).\n"
        "USE far FROM other:u:p MAPTO remote ALLOW_APPEND.\n"
        "USE near FROM \"my db\":u:p MAPTO local.\n"
        "CREATE VIEW v AS (\"SELECT 1\") MAPTO w.\n"
        "CREATE negt MAPTO x KEEP_AFTER_EXECUTION.\n"
        "QUERY answers.\n"
        "OUTPUT APPEND x AS xt IN a:b:c.\nDBOUTPUT a:b:c.\n");
    EXPECT_EQ(read.errors, "");
    EXPECT_EQ(read.count, 0u);
    EXPECT_EQ(ad.source.dataSource, "my db");
    EXPECT_EQ(ad.source.password, "s3cr:et");
    EXPECT_EQ(ad.dialect, "MYSQL");
    EXPECT_EQ(ad.functions.at("#g").name, "#f");
    const Table &emp = ad.edbTables.at("employee");
    EXPECT_EQ(emp.getName(), "emp");
    ASSERT_EQ(emp.attributes.size(), 2u);
    EXPECT_EQ(emp.attributes[1].name, "name");
    EXPECT_EQ(emp.attributes[1].type, "VARCHAR(30)");
    EXPECT_TRUE(emp.keep);
    EXPECT_FALSE(ad.idbTables.at("remote").keep);
    EXPECT_TRUE(ad.idbTables.at("remote").allowAppend);
    EXPECT_TRUE(ad.edbTables.at("local").keep);
    EXPECT_TRUE(ad.idbTables.at("w").isView);
    EXPECT_EQ(ad.idbTables.at("w").sqlStatement, "SELECT 1");
    EXPECT_TRUE(ad.idbTables.at("x").keep);
    EXPECT_EQ(ad.idbTables.at("#query").getName(), "answers");
    EXPECT_FALSE(ad.outputs.at("x").front().overwrite);
    EXPECT_EQ(ad.outputs.at("#ALL#").size(), 1u);
}

TEST(DirectiveFile, ChecksAndMessages) {
    const std::string head = "USEDB db:u:topsecret.\n";
    struct Case {
        std::string text, errors;
        unsigned count;
    };
    const Case cases[] = {
        {"", "d.typ: line 1: - syntax error -\n", 1},
        {head + "USE emp(id, name) MAPTO employee(INTEGER).\n",
         "d.typ: line 2: - Table definition error  -\n"
         "d.typ: line 2: - Wrong definition of table/view: attribute number=2 and type number=1 don't "
         "matches. -\n"
         "d.typ: line 2: - Error in USE directive -\n",
         3},
        {head + "USE emp MAPTO employee(INTEGER).\n", "Type definition error\n", 0},
        {head + "CREATE a MAPTO p.\nCREATE b MAPTO p.\n",
         "d.typ: line 3: - Can not include the same predicate: p in different directives.  -\n"
         "d.typ: line 3: - Error in CREATE directive -\n",
         2},
        {head + "CREATE a MAPTO p.\nUSE a MAPTO q.\n",
         "d.typ: line 3: - Can not include the same table: a in different directives.  -\n"
         "d.typ: line 3: - Error in USE directive -\n",
         2},
        {head + "CREATE VIEW v MAPTO w KEEP_AFTER_EXECUTION.\n",
         "d.typ: line 2: - Wrong IDB mapping:  -\nd.typ: line 2: - KEEP_AFTER_EXECUTION not allowed with "
         "CREATE VIEW -\n"
         "d.typ: line 2: - Error in CREATE directive -\n",
         3},
        {head + "USE t AS (\"SELECT 1\") FROM other:u:p MAPTO q.\n",
         "d.typ: line 2: - Table definition error  -\n"
         "d.typ: line 2: - SQL-statement and FROM can only used with complete definition of table. -\n"
         "d.typ: line 2: - Error in USE directive -\n",
         3},
        {head + "OUTPUT p IN a:u:x.\nOUTPUT p IN a:v:y.\n",
         "d.typ: line 3: - Two Equivalent Output Directive\n -\nd.typ: line 3: - About Predicate: -\n"
         "d.typ: line 3: - p -\nd.typ: line 3: - Error in OUTPUT directive -\n",
         2},
        {head + "QUERY .\n",
         "d.typ: line 2: - syntax error -\nd.typ: line 2: - Directive is defined as: \n\tQUERY TableName. "
         "-\n",
         1},
        {"USEDB db:u.\n",
         "d.typ: line 1: - syntax error -\nd.typ: line 1: - Directive is defined as: \n\tUSEDB "
         "DataSourceName:UserName:Password \n\t\t[LIKE {POSTGRES | ORACLE | DB2 | SQLSERVER | MYSQL}]. -\n",
         1},
        {head + "use t.\n", "d.typ: line 2: - syntax error -\n", 1},
        {head + "USE t$ MAPTO q.\n",
         "d.typ: line 2: - pattern doesn't match ($) -\nd.typ: line 2: - syntax error -\n"
         "d.typ: line 2: - Directive is defined as: \n\tUSE TableName [( AttributeList )] \n\t\t[AS ( "
         "\"SQL-stm\" )] "
         "[FROM DataSourceName:UserName:Password] \n\t\tMAPTO EdbPredName [( TypeList )][ALLOW_APPEND]. -\n",
         2},
    };
    for (const Case &c : cases) {
        Read read = readDirectives(c.text);
        EXPECT_EQ(read.errors, c.errors) << c.text;
        EXPECT_EQ(read.count, c.count) << c.text;
        EXPECT_EQ(read.errors.find("topsecret"), std::string::npos);
    }
}

TEST(DirectiveFile, ReservedTableNameEndsTheRun) {
    EXPECT_EXIT(readDirectives("USEDB a:b:c.\nUSE true MAPTO p.\n", false), testing::ExitedWithCode(255),
                "You can not use true as table name");
}

}  // namespace
