// Puts back the program containers, reader flags and options that reading a program fills
// or depends on, as a fresh kesp has them, so that one process can read program after
// program: the parser's unit tests and the reader's fuzz target both read many programs in
// one process.
#pragma once

#include "driver/dl.hpp"
#include "frontends/inheritance.hpp"
#include "parser/actions.hpp"
#include "parser/parser.hpp"
#include "program/containers.hpp"

inline void resetProgramState() {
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
    resetOptions();
    parser_settings = {};
    WeightFormat = 0;
    StrictRulesExist = false;
    ExternalBuiltinsUsed = false;
    IsIDBGround = IsConstraintsGround = IsWConstraintsGround = true;
    ParserStateInternal = true;
    ObjectIDs.clear();
    CurrentOID = RuleID = 0;
    addDefaultObject();
}
