#include "program/directives.hpp"

#include <gtest/gtest.h>

#include "../parser/parse_fixture.hpp"

namespace {

class OdbcDirectivesTest : public ParseTest {
  protected:
    void SetUp() override {
        ParseTest::SetUp();
        ODBC_Imports.clear();
        ODBC_Exports.clear();
    }
};

TEST_F(OdbcDirectivesTest, ImportsAreGroupedBySourceWithTheLastReadFirst) {
    EXPECT_EQ(parse("#import(one, \"u1\", \"p1\", \"select a\", od_p, type: U_INT, CONST).\n"
                    "#import(two, \"u2\", \"p2\", \"select b\", od_q).\n"
                    "#import(one, \"u3\", \"p3\", \"select c\", od_r).\n"),
              "");
    ASSERT_EQ(ODBC_Imports.size(), 3u);
    EXPECT_EQ(ODBC_Imports[0].query, "select c");
    EXPECT_EQ(ODBC_Imports[1].query, "select a");
    EXPECT_EQ(ODBC_Imports[1].user, "u1");
    EXPECT_EQ(ODBC_Imports[1].password, "p1");
    EXPECT_EQ(ODBC_Imports[1].predicate, "od_p");
    EXPECT_EQ(ODBC_Imports[1].conversions, "U_INT, CONST");
    EXPECT_EQ(ODBC_Imports[2].dataSource, "two");
    EXPECT_EQ(ODBC_Imports[2].conversions, "");
}

TEST_F(OdbcDirectivesTest, ExportsKeepTheirOrderAndRejectedDirectivesAreNotFiled) {
    parse(
        "#export(db, \"u\", \"p\", od_s, table_s).\n"
        "#export(db, \"u\", \"p\", od_t, table_t, \"x > 1\").\n"
        "#export(db, u, \"p\", od_t, table_t).\n"
        "#import(db, \"u\", \"p\", s, od_u).\n");
    ASSERT_EQ(ODBC_Exports.size(), 2u);
    EXPECT_EQ(ODBC_Exports[0].table, "table_s");
    EXPECT_EQ(ODBC_Exports[0].deleteCondition, "");
    EXPECT_EQ(ODBC_Exports[1].predicate, "od_t");
    EXPECT_EQ(ODBC_Exports[1].deleteCondition, "x > 1");
    EXPECT_TRUE(ODBC_Imports.empty());
    EXPECT_EQ(parser_errors, 2u);
}

}  // namespace
