// A fixture that parses a program and grounds it as the driver does. The ground
// containers are put back around each test, the options by ParseTest.
#pragma once

#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "../parser/parse_fixture.hpp"
#include "driver/dl.hpp"
#include "driver/run.hpp"
#include "grounding/grounding.hpp"
#include "program/containers.hpp"

class GroundTest : public ParseTest {
  protected:
    void SetUp() override {
        ParseTest::SetUp();
        clearGround();
    }
    void TearDown() override {
        clearGround();
        ParseTest::TearDown();
    }
    static void clearGround() {
        I.clear();
        GroundIDB.clear();
        GroundConstraints.clear();
        GroundWConstraints.clear();
        ViolatedWConstraints.clear();
        MaxWeakConstraintLevel = 0;
    }

    // Parses and grounds text; true when the program may have an answer set.
    static bool ground(const std::string &text) {
        EXPECT_EQ(parse(text), "");
        addStrongNegationConstraints();
        return groundProgram(RunSettings{}) == Grounded::Consistent;
    }
    // Parses text, then grounds it with standard error caught in report.
    static Grounded groundReporting(const std::string &text, std::string &report) {
        EXPECT_EQ(parse(text), "");
        addStrongNegationConstraints();
        testing::internal::CaptureStderr();
        Grounded result = groundProgram(RunSettings{});
        report = testing::internal::GetCapturedStderr();
        return result;
    }

    static std::string atoms(const VATOMSET &set) {
        std::ostringstream out;
        set.forEach([&](const ATOM &atom) { out << atom << ' '; });
        return out.str();
    }
};
