#include "parser/scanner.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "grammar.hpp"
#include "parser/parser.hpp"

namespace {

struct Scan {
    std::vector<int> tokens;
    std::vector<std::string> texts;  // of the tokens that carry one
    std::string errors;
    unsigned lines;
};

// Every token of text, read as a user file unless internal.
Scan scan(const std::string &text, bool internal = false) {
    ParserStateInternal = internal;
    parser_file = "s.lp";
    parser_line = 1;
    unsigned errors = parser_errors;
    Scan result;
    testing::internal::CaptureStderr();
    void *buffer = scanString(text.c_str());
    while (int token = yylex()) {
        result.tokens.push_back(token);
        if (token == ID || token == NUMBER || token == SHARP_ID) {
            result.texts.emplace_back(yylval.text);
            std::free(yylval.text);
        }
    }
    endScanString(buffer);
    result.errors = testing::internal::GetCapturedStderr();
    result.lines = parser_line;
    EXPECT_EQ(parser_errors - errors,
              static_cast<unsigned>(
                  std::count(result.tokens.begin(), result.tokens.end(), static_cast<int>(LEX_ERROR))));
    ParserStateInternal = true;
    return result;
}

struct TokenCase {
    const char *text;
    std::vector<int> tokens;
    std::vector<std::string> texts;
};

TEST(Scanner, TokenStreams) {
    const TokenCase cases[] = {
        {"p(X) :- q(X), not r(X).",
         {ID, PARAM_OPEN, ID, PARAM_CLOSE, IMPLIES, ID, PARAM_OPEN, ID, PARAM_CLOSE, COMMA, NOT, ID,
          PARAM_OPEN, ID, PARAM_CLOSE, DOT},
         {"p", "X", "q", "X", "r", "X"}},
        {"a v b. a | b. av", {ID, OR, ID, DOT, ID, BAR, ID, DOT, ID}, {"a", "b", "a", "b", "av"}},
        {"nota va notnot NOT Not V non",
         {ID, ID, ID, ID, ID, ID, NOT},
         {"nota", "va", "notnot", "NOT", "Not", "V"}},
        {"12a 007", {NUMBER, ID, NUMBER}, {"12", "a", "007"}},
        {"123456789", {NUMBER}, {"123456789"}},
        {"~p -p -1 1.5", {DASH, ID, DASH, ID, DASH, NUMBER, NUMBER, DOT, NUMBER}, {"p", "p", "1", "1", "5"}},
        {"#count #COUNT #int #succ #maxint #any #avg #max #min #sum #times #query",
         {AGGR_COUNT, SHARP_ID, INT_KW, SUCC_KW, MAXINT, AGGR_ANY, AGGR_AVG, AGGR_MAX, AGGR_MIN, AGGR_SUM,
          AGGR_TIMES, SHARP_ID},
         {"#COUNT", "#query"}},
        {":- <- :~ == <> != <= >= < > = : ; ! + * | ? { } [ ] _",
         {IMPLIES,    IMPLIES,       WEAK_IMPLIES, EQ,           NEQ,     NEQ,
          LESS_OR_EQ, GREATER_OR_EQ, LESS,         GREATER,      EQUAL,   COLON,
          SEMICOLON,  EXCLAMATION,   PLUS,         ASTERISK,     BAR,     QUERY_MARK,
          CURLY_OPEN, CURLY_CLOSE,   SQUARE_OPEN,  SQUARE_CLOSE, ANON_VAR},
         {}},
        {"_1 __", {ANON_VAR, NUMBER, ANON_VAR, ANON_VAR}, {"1"}},
        {"\"a b\" \"x\ny\"", {ID, ID}, {"\"a b\"", "\"x\ny\""}},
        {"p. % comment", {ID, DOT}, {"p"}},
        {"#import", {IMPORT}, {}},
        {"a #import", {ID, SHARP_ID}, {"a", "#import"}},
        {"#importx", {SHARP_ID}, {"#importx"}},
        {" #imports", {IMPORT, ID}, {"s"}},
        {"p.\n\t#export(a).\nq.",
         {ID, DOT, EXPORT, PARAM_OPEN, ID, PARAM_CLOSE, DOT, EOL, ID, DOT},
         {"p", "a", "q"}},
        {"Tx$1", {ID, LEX_ERROR}, {"Tx"}},
    };
    for (const TokenCase &c : cases) {
        Scan result = scan(c.text);
        EXPECT_EQ(result.tokens, c.tokens) << c.text;
        EXPECT_EQ(result.texts, c.texts) << c.text;
    }
}

TEST(Scanner, LineEndsAreCountedOutsideStrings) {
    Scan result = scan("a.\r\nb.\n\"multi\nline\"\n% last line without end");
    EXPECT_EQ(result.lines, 4u);
    EXPECT_EQ(result.errors, "");
}

struct ErrorCase {
    std::string text;
    std::string errors;
};

TEST(Scanner, LexicalErrorsAreReportedAndScanningGoesOn) {
    const ErrorCase cases[] = {
        {"1234567890 a", "s.lp: line 1: numeric constant 1234567890 is too long.\n"},
        {"_ab", "s.lp: line 1: identifier starts with an underscore.\n"},
        {"$time T$1",
         "s.lp: line 1: identifier starts with '$'.\ns.lp: line 1: identifier starts with '$'.\n"},
        {"a/b", "s.lp: line 1: syntax error (/).\n"},
        {"\n&'\\",
         "s.lp: line 2: syntax error (&).\ns.lp: line 2: syntax error (').\ns.lp: line 2: syntax error "
         "(\\).\n"},
        {"# \r.", "s.lp: line 1: syntax error (#).\ns.lp: line 1: syntax error (\r).\n"},
        {"\"open", "s.lp: line 1: syntax error (\").\n"},
        {"\"\"", "s.lp: line 1: syntax error (\").\ns.lp: line 1: syntax error (\").\n"},
        {"\xC3\xA9", "s.lp: line 1: syntax error (\xC3).\ns.lp: line 1: syntax error (\xA9).\n"},
    };
    for (const ErrorCase &c : cases) EXPECT_EQ(scan(c.text).errors, c.errors) << c.text;
    Scan tooLong = scan("1234567890 a");
    EXPECT_EQ(tooLong.tokens, (std::vector<int>{LEX_ERROR, ID}));
}

TEST(Scanner, DollarNamesAreIdentifiersOnlyInInternalParsing) {
    Scan result = scan("$time T$1 A$b$c Tx$1", true);
    EXPECT_EQ(result.tokens, (std::vector<int>{ID, ID, ID, ID, ID}));
    EXPECT_EQ(result.texts, (std::vector<std::string>{"$time", "T$1", "A$b$c", "Tx", "$1"}));
    EXPECT_EQ(result.errors, "");
}

}  // namespace
