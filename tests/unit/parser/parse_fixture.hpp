// A fixture that parses program text as a user file and shows what was filed. The global
// program containers are emptied around each test; predicates stay in the table, so each
// test uses predicate names of its own.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <sstream>
#include <string>

#include "driver/dl.hpp"
#include "frontends/inheritance.hpp"
#include "grounding/interpret.hpp"
#include "parser/actions.hpp"
#include "parser/parser.hpp"
#include "program/containers.hpp"

class ParseTest : public testing::Test {
  protected:
    void SetUp() override { reset(); }
    void TearDown() override { reset(); }

    static void reset() {
        EDB.clear();
        IDB.clear();
        Constraints.clear();
        WConstraints.clear();
        Query.reset();
        NegativeAtoms.clear();
        LocalVariables.clear();
        XTermTable.clear();
        hasXTerm = 0;
        parser_errors = 0;
        MaxInteger = MaxIntegerSeen = -1;
        WeightFormat = 0;
        StrictRulesExist = false;
        IsIDBGround = IsConstraintsGround = IsWConstraintsGround = true;
        ParserStateInternal = true;
        ObjectIDs.clear();
        addDefaultObject();
        CurrentOID = RuleID = 0;
    }

    // Parses text as the file t.lp; returns what was written to standard error unless
    // told to leave standard error alone.
    static std::string parse(const std::string &text, bool capture = true) {
        FILE *file = std::tmpfile();
        std::fwrite(text.data(), 1, text.size(), file);
        std::rewind(file);
        ParserStateInternal = false;
        parser_file = "t.lp";
        parser_line = 1;
        if (capture) testing::internal::CaptureStderr();
        parseProgram(file);
        std::string errors = capture ? testing::internal::GetCapturedStderr() : "";
        ParserStateInternal = true;
        std::fclose(file);
        return errors;
    }

    template <class C>
    static std::string lines(const C &container) {
        std::ostringstream out;
        for (const auto &item : container) out << item << '\n';
        return out.str();
    }
    static std::string edb() {
        std::ostringstream out;
        EDB.forEach([&](const ATOM &atom) { out << atom << ' '; });
        return out.str();
    }
    static std::string idb() { return lines(IDB); }
    static std::string constraints() { return lines(Constraints); }
    static std::string weakConstraints() { return lines(WConstraints); }
};
