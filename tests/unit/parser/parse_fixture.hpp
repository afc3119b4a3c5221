// A fixture that parses program text as a user file and shows what was filed. The global
// program containers are emptied around each test; predicates stay in the table, so each
// test uses predicate names of its own.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <sstream>
#include <string>

#include "parser/parser.hpp"
#include "read_state.hpp"

class ParseTest : public testing::Test {
  protected:
    void SetUp() override { reset(); }
    void TearDown() override { reset(); }

    static void reset() { resetProgramState(); }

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
