#include "program/term.hpp"

#include <gtest/gtest.h>

#include <sstream>

#include "test_text.hpp"

namespace {

TEST(NamesTable, IndicesAreDenseInOrderOfFirstInsertion) {
    NAMESTABLE table;
    EXPECT_EQ(table.add("b"), std::make_pair(0u, true));
    EXPECT_EQ(table.add("a"), std::make_pair(1u, true));
    EXPECT_EQ(table.add("b"), std::make_pair(0u, false));
    EXPECT_EQ(table.add("p", true), std::make_pair(2u, true));
    EXPECT_EQ(table.getItem(2).name, "magic_p");
    EXPECT_TRUE(table.getItem(2).magic);
    EXPECT_EQ(table.find("magic_p"), std::make_pair(2u, true));
    EXPECT_FALSE(table.find("c").second);
    EXPECT_EQ(table.count(), 3u);
    std::vector<std::string> order;
    for (const NAMES_ITEM &item : table) order.push_back(item.name);
    EXPECT_EQ(order, (std::vector<std::string>{"b", "a", "magic_p"}));
}

// Many names outgrow the first index table; a name entered by append takes the next index
// but is left to its caller to find (the integers, found by value).
TEST(NamesTable, ManyNamesStayFoundAndAppendedOnesAreNotLookedUp) {
    NAMESTABLE table;
    for (unsigned i = 0; i < 1000; ++i) EXPECT_EQ(table.add("n" + std::to_string(i)).first, i);
    EXPECT_EQ(table.append("x"), 1000u);
    EXPECT_FALSE(table.find("x").second);
    EXPECT_EQ(table.add("x"), std::make_pair(1001u, true));
    for (unsigned i = 0; i < 1000; ++i)
        EXPECT_EQ(table.find("n" + std::to_string(i)), std::make_pair(i, true));
    EXPECT_EQ(table.getItem(1000).name, "x");
}

TEST(NamesItem, NegativeName) {
    EXPECT_EQ(NAMES_ITEM("p", false).getNegativeName(), "-p");
    EXPECT_EQ(NAMES_ITEM("-p", false).getNegativeName(), "-p");
}

TEST(Term, SymbolsSortByFirstAppearanceNotAlphabetically) {
    TERM zeta("term_test_zeta"), alpha("term_test_alpha");
    EXPECT_LT(zeta, alpha);
    EXPECT_FALSE(alpha < zeta);
    EXPECT_EQ(TERM("term_test_zeta"), zeta);
}

TEST(Term, IntegersSortNumericallyAndDifferFromQuotedStrings) {
    TERM ten(10, 0), two(2, 0), quoted("\"10\"");
    EXPECT_LT(two, ten);
    EXPECT_FALSE(ten == quoted);
    EXPECT_EQ(ten.getInt(), 10);
    EXPECT_EQ(TERM(10, 0), ten);
    EXPECT_EQ(text(ten), "10");
    EXPECT_EQ(text(quoted), "\"10\"");
    EXPECT_EQ(TERM::Constants.getItem(ten.getIndex()).name, "i10");
    EXPECT_EQ(TERM::Constants.getItem(quoted.getIndex()).name, "s\"10\"");
    TERM big(1 << 25, 0);
    EXPECT_EQ(big.getInt(), 1 << 25);
    EXPECT_LT(ten, big);
}

TEST(Term, TypesOrderBeforeValues) {
    TERM var = TERM::of(TERM::VARIABLE, 7), sym("term_test_sym"), num(0, 0), null;
    EXPECT_LT(var, sym);
    EXPECT_LT(sym, num);
    EXPECT_LT(num, null);
    EXPECT_EQ(null, TERM());
}

TEST(Term, PrintForms) {
    EXPECT_EQ(text(TERM::of(TERM::VARIABLE, 3)), "_3");
    EXPECT_EQ(text(TERM::of(TERM::LIST, 1)), "_1");
    EXPECT_EQ(text(TERM::of(TERM::FUNCTION, 2)), "_2");
    EXPECT_EQ(text(TERM()), "");
    std::vector<TERM> args{TERM("a"), TERM(), TERM(3, 0)};
    std::ostringstream out;
    print_list(out, args, ",");
    EXPECT_EQ(out.str(), "a,,3");
}

TEST(LocalVariables, IndicesRestartWithEachStatement) {
    LocalVariables.clear();
    std::unique_ptr<TERM> x1(newTERM("X")), y(newTERM("Y")), x2(newTERM("X")), c(newTERM("c"));
    EXPECT_TRUE(x1->isVar());
    EXPECT_EQ(x1->getIndex(), 0u);
    EXPECT_EQ(y->getIndex(), 1u);
    EXPECT_EQ(*x1, *x2);
    EXPECT_TRUE(c->isConstant());
    LocalVariables.clear();
    std::unique_ptr<TERM> y2(newTERM("Y"));
    EXPECT_EQ(y2->getIndex(), 0u);
}

TEST(TermFactories, NewTermsSkipsMissingAndXTermsAreRecorded) {
    LocalVariables.clear();
    XTermTable.clear();
    hasXTerm = 0;
    TERM a("a"), b("b");
    std::unique_ptr<std::vector<TERM>> terms(newTERMS(&a, nullptr, &b));
    EXPECT_EQ(*terms, (std::vector<TERM>{a, b}));
    std::unique_ptr<TERM> list(newXTERM("List", {a, b}, TERM::LIST, false));
    std::unique_ptr<TERM> fn(newXTERM("#f", {a}, TERM::FUNCTION, true));
    EXPECT_EQ(list->getType(), TERM::LIST);
    EXPECT_EQ(list->getIndex(), 0u);
    EXPECT_EQ(fn->getIndex(), 1u);
    EXPECT_EQ(hasXTerm, 2);
    EXPECT_EQ(LocalVariables.names.count("X_List_0"), 1u);
    EXPECT_EQ(LocalVariables.names.count("X_#f_1"), 1u);
    EXPECT_EQ(XTermTable.at(1).name, "#f");
    EXPECT_TRUE(XTermTable.at(1).external);
    EXPECT_EQ(XTermTable.at(0).arguments.size(), 2u);
}

}  // namespace
