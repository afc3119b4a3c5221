#include <string>

#include "parse_fixture.hpp"

namespace {

using Grammar = ParseTest;

TEST_F(Grammar, StatementsAreFiledByKind) {
    EXPECT_EQ(parse("g_p(g1). g_p(g2). g_p(g1).\n"
                    "g_a v g_b. g_a | g_b. g_a ; g_b.\n"
                    "g_q(X) :- g_p(X), not g_r(X), g_s(X), g_s(X).\n"
                    ":- g_q(X), not g_p(X).\n"
                    "g_t :- .\n"),
              "");
    EXPECT_EQ(edb(), "g_p(g1) g_p(g2) g_t ");
    EXPECT_EQ(idb(), "g_a v g_b.\ng_a v g_b.\ng_a v g_b.\ng_q(_0) :- g_p(_0), g_s(_0), not g_r(_0).\n");
    EXPECT_EQ(constraints(), ":- g_q(_0), not g_p(_0).\n");
    EXPECT_FALSE(Constraints[0].generated);
    EXPECT_FALSE(IsIDBGround);
    EXPECT_FALSE(IsConstraintsGround);
    EXPECT_EQ(parser_errors, 0u);
}

TEST_F(Grammar, SyntaxErrorsAreReportedAndSkippedToTheNextStatement) {
    EXPECT_EQ(parse("e_p(e1).\n"
                    "e_p(e1 e_q.\n"
                    "e_r :- , e_x.\n"
                    "e_s(e2).\n"
                    ":- e_t(X.\n"
                    "e_u(Y) :- e_s(Y).\n"
                    "e_v(e3) & e_w.\n"),
              "t.lp: line 2: syntax error.\n"
              "t.lp: line 3: syntax error.\n"
              "t.lp: line 5: syntax error.\n"
              "t.lp: line 7: syntax error (&).\n"
              "t.lp: line 7: syntax error.\n");
    EXPECT_EQ(edb(), "e_p(e1) e_q e_x e_s(e2) e_w ");
    EXPECT_EQ(idb(), "e_u(_0) :- e_s(_0).\n");  // the variables of a broken statement are forgotten
    EXPECT_GE(parser_errors, 5u);
}

TEST_F(Grammar, DeepNestingOverflowsTheStackOnce) {
    std::string nested = "so_p(" + std::string(20000, '[') + "a" + std::string(20000, ']') + ").\nso_q.\n";
    EXPECT_EQ(parse(nested), "t.lp: line 1: parser stack overflow.\n");
    EXPECT_EQ(parser_errors, 1u);
    EXPECT_EQ(edb(), "");
    parser_settings.databaseSupport = true;  // only the database mode evaluates list terms
    std::string fine = "so_r(" + std::string(1000, '[') + "a" + std::string(1000, ']') + ") :- so_s.\n";
    EXPECT_EQ(parse(fine), "");
    EXPECT_EQ(IDB.size(), 1u);
}

TEST_F(Grammar, NamesAndNumbersHaveLimits) {
    std::string longName = "ln_" + std::string(1500, 'x');
    EXPECT_EQ(parse(longName + ".\nln_p(1234567890).\n"),
              "t.lp: line 1: identifier too long, truncated to 1001 characters.\n"
              "t.lp: line 2: numeric constant 1234567890 is too long.\n"
              "t.lp: line 2: syntax error.\n");
    EXPECT_EQ(edb(), longName.substr(0, 1001) + " ");
}

TEST_F(Grammar, UnterminatedTextAndStrayBytesDoNotStopReading) {
    EXPECT_EQ(parse(std::string("nb_p(n1).\0nb_q.\n", 16) + "nb_r(\"nb_s.\nnb_t(\n% open comment"),
              "t.lp: line 1: syntax error ().\n"
              "t.lp: line 1: syntax error.\n"
              "t.lp: line 2: syntax error (\").\n"
              "t.lp: line 2: syntax error.\n"
              "t.lp: line 4: syntax error.\n");
    EXPECT_EQ(edb(), "nb_p(n1) nb_q nb_s ");
}

TEST_F(Grammar, TermsAndTheirConstants) {
    EXPECT_EQ(parse("t_p(f(t1,1), [], v, \"s p\", 007).\n"), "");
    EXPECT_EQ(edb(), "t_p(f(t1,1),[],v,\"s p\",7) ");
    EXPECT_EQ(parse("t_q(X) :- t_r(X), -X < 1.\n"), "t.lp: line 1: Cannot use true negation for terms.\n");
}

TEST_F(Grammar, ListAndFunctionTermsAreSpelledOutAsExternalBuiltins) {
    parser_settings.databaseSupport = true;  // the mode that evaluates them
    EXPECT_EQ(parse("t_s(f(X,b)) :- t_t(X).\n"
                    "t_u(X) :- t_v([X|T]).\n"
                    "t_w(Y) :- t_t(X), Y == #len(X).\n"),
              "");
    EXPECT_EQ(idb(),
              "t_s(_1) :- t_t(_0), #kespdbCat(f,_0,b,_1).\n"
              "t_u(_0) :- t_v(_2), #kespdbHead(_2,_0), #kespdbTail(_2,_1).\n"
              "t_w(_0) :- t_t(_1), ==(_0,_0), #len(_1,_0).\n");
    EXPECT_EQ(hasXTerm, 0);
    EXPECT_TRUE(XTermTable.empty());
}

TEST_F(Grammar, ListTailMustBeAVariable) {
    EXPECT_EXIT(parse("lt_p([H|t]).\n", false), testing::ExitedWithCode(1),
                "t.lp: line 1: Syntax for lists requires a variable or a list after the vertical bar '\\|'.");
}

TEST_F(Grammar, ReservedAndListBuiltinNames) {
    EXPECT_EQ(
        parse("head(X) :- rn_q(X).\npack.\n-tail.\nrn_r :- not X == Y.\nrn_s(v).\n"),
        "t.lp: line 1: the ATOM's intended name is equals to a list builtin name, Please change the name.\n"
        "t.lp: line 2: the ATOM's intended name is equals to a reserved word, Please change the name.\n"
        "t.lp: line 3: the ATOM's intended name is equals to a reserved word, Please change the name.\n"
        "t.lp: line 4: syntax error.\n");
    EXPECT_EQ(edb(), "pack -tail Y rn_s(v) ");  // the error is skipped up to "Y."
}

TEST_F(Grammar, ArithmeticNeedsMaxint) {
    EXPECT_EQ(parse("ar_p(X) :- ar_q(Y), X = Y + 1.\nar_r(X) :- #int(X).\n"),
              "t.lp: line 1: arithmetics is only supported if #maxint has been set.\n"
              "t.lp: line 2: arithmetics is only supported if #maxint has been set.\n");
    EXPECT_EQ(idb(), "ar_p(_0) :- ar_q(_1), +(_1,1,_0).\nar_r(_0) :- #int(_0).\n");
}

TEST_F(Grammar, MaxintDefinitionBoundsIntegers) {
    EXPECT_EQ(parse("#maxint = 3.\n"
                    "mx_p(1..3).\n"
                    "mx_q(X) :- mx_r(Y), #maxint = Y * X.\n"
                    "mx_s(4).\n"
                    "#maxint = 5.\n"),
              "t.lp: line 4: number outside of given integer range.\n"
              "t.lp: line 5: number outside of given integer range.\n"
              "t.lp: line 5: Cannot redefine #maxint. Ignoring this definition.\n");
    EXPECT_EQ(MaxInteger, 3);
    EXPECT_EQ(parser_errors, 2u);
    EXPECT_EQ(idb(),
              "mx_p(_0) :- #int(_0), >=(_0,1), <=(_0,3).\n"
              "mx_q(_0) :- mx_r(_1), *(_1,_0,3).\n");
    reset();
    EXPECT_EQ(parse("mx_t(9).\n#maxint = 3.\n"),
              "t.lp: line 2: #maxint must not be less than the maximum integer occurring in the input.\n");
    reset();
    EXPECT_EQ(parse("#maxint = X.\nmx_u(Y) :- mx_v(Y).\n"),
              "t.lp: line 1: syntax error in #maxint statement.\n");
    EXPECT_EQ(idb(), "mx_u(_0) :- mx_v(_0).\n");
    reset();
    EXPECT_EQ(parse("mx_w(#maxint).\n"),
              "t.lp: line 1: #maxint used but no upper integer bound (option -N) given.\n");
    EXPECT_EQ(edb(), "mx_w(0) ");
}

struct WeightCase {
    const char *weights;
    int weight;
    const char *errors;
};

TEST_F(Grammar, WeightsAreHeldInThousandths) {
    const WeightCase cases[] = {
        {"[2.5:1]", 2500, ""},
        {"[2.05:1]", 2050, ""},
        {"[2.0005:1]", 2000, "t.lp: line 1: Number has more precision than supported. Truncated.\n"},
        {"[3:1]", 3000, ""},
        {"[X:1]", -1, ""},
    };
    for (const WeightCase &c : cases) {
        reset();
        EXPECT_EQ(parse(":~ wt_p(X). " + std::string(c.weights) + "\n"), c.errors) << c.weights;
        ASSERT_EQ(WConstraints.size(), 1u) << c.weights;
        const TERM &weight = WConstraints[0].getWeight();
        if (c.weight >= 0)
            EXPECT_EQ(weight.getInt(), c.weight) << c.weights;
        else
            EXPECT_TRUE(weight.isVar());
    }
    EXPECT_EQ(weakConstraints(), ":~ wt_p(_0). [_0:1]\n");
}

TEST_F(Grammar, WeakConstraintFormatsMustAgree) {
    EXPECT_EQ(parse(":~ wf_p.\n:~ wf_p. [2:1]\n:~ wf_q.\n"),
              "t.lp: line 2: Weak constraint has different weight-format than others.\n");
    EXPECT_EQ(weakConstraints(), ":~ wf_p. [1:1]\n:~ wf_q. [1:1]\n");
    reset();
    EXPECT_EQ(parse(":~ wf_r. [:2]\n:~ wf_r. [3:]\n"),
              "t.lp: line 2: Weak constraint has different weight-format than others.\n");
    EXPECT_EQ(weakConstraints(), ":~ wf_r. [1:2]\n");
}

TEST_F(Grammar, QueryReplacesAnEarlierOne) {
    EXPECT_EQ(parse("qr_p(a), not qr_q?\nqr_p(X)?\n"), "Query qr_p(_0) replaces qr_p(a), not qr_q.\n");
    std::ostringstream query;
    query << *Query;
    EXPECT_EQ(query.str(), "qr_p(_0)");
}

TEST_F(Grammar, ObjectsAndStrictRulesAreRead) {
    EXPECT_EQ(parse("ob_a { ob_p. ob_q :- ob_p. }\nob_b : ob_a, ob_a { ob_r! }\n"), "");
    EXPECT_TRUE(StrictRulesExist);
    EXPECT_EQ(ObjectIDs.size(), 3u);
    EXPECT_EQ(edb(), "ob_r ");
}

TEST_F(Grammar, DatabaseDirectivesCheckTheirQuotes) {
    EXPECT_EQ(parse("#import(db, \"u\", \"p\", \"select\", di_p, type: T1, T2).\n"
                    "#import(db, u, \"p\", \"select\", di_p).\n"
                    "#import(db, \"u\", p, s, di_p).\n"
                    "#import(db, \"u\", \"p\", s, di_p).\n"
                    "#export(db, \"u\", \"p\", di_p, tab, cond).\n"
                    "#export(db, \"u\", \"p\", di_p, tab, \"cond\").\n"
                    "#import(db, \"u\", \"p\", \"q\", di_p, typo: T).\n"
                    "di_q. #import(db, \"u\", \"p\", \"q\", di_p).\n"),
              "t.lp: line 2: user string must be enclosed by double quotes.\n"
              "t.lp: line 3: password string must be enclosed by double quotes.\n"
              "t.lp: line 4: select string must be enclosed by double quotes.\n"
              "t.lp: line 5: delete condition must be enclosed oby double quotes.\n"
              "t.lp: line 7: type definition must be start with keyword 'type'.\n"
              "t.lp: line 8: syntax error.\n");
}

TEST_F(Grammar, GeneratedTextAllowsDollarNames) {
    std::stringstream text;
    text << "ps_p($x, T$1) :- ps_q(T$1).\n";
    EXPECT_TRUE(parseStringStream(text));
    EXPECT_EQ(text.str(), "");
    EXPECT_EQ(idb(), "ps_p($x,_0) :- ps_q(_0).\n");
    text << "ps_r(";
    testing::internal::CaptureStderr();
    EXPECT_FALSE(parseStringStream(text));
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "Internal parser invocation: syntax error.\n");
}

}  // namespace
