// Fuzz target over the reader: lexer, grammar and program construction, on program text
// as a user would give it on standard input. Every input is read by a fresh process (see
// forked_run.hpp), which then prints what was filed, so that the printing of every
// program object runs too.
#include <cstddef>
#include <cstdint>
#include <iostream>

#include "driver/dl.hpp"
#include "forked_run.hpp"
#include "frontends/inheritance.hpp"
#include "grounding/interpret.hpp"
#include "parser/parser.hpp"
#include "program/atom.hpp"
#include "program/containers.hpp"

namespace {

// Each list of statements on lines of its own, as --print-idb and its kin show them.
template <class LIST>
void printStatements(std::ostream &out, const LIST &list) {
    if (list.empty()) return;
    print_list(out, list, "\n");
    out << '\n';
}

void printProgram(std::ostream &out) {
    EDB.forEach([&](const ATOM &atom) { out << atom << ".\n"; });
    printStatements(out, IDB);
    printStatements(out, Constraints);
    printStatements(out, WConstraints);
    if (Query) {
        print_list(out, *Query, ", ");
        out << "?\n";
    }
}

// Reads standard input as the driver reads it, and files the constraints of strong
// negation as the driver does once the input was read without errors.
int readProgram(const uint8_t *, size_t) {
    ParserStateInternal = false;
    parser_file = "";
    parser_line = 1;
    parseProgram(stdin);
    ParserStateInternal = true;
    if (parser_errors) return 1;
    for (unsigned predicate : NegativeAtoms) createConstraint(predicate);
    printProgram(std::cout);
    return 0;
}

}  // namespace

// What every run does before it reads input is done once, and every child inherits it.
extern "C" int LLVMFuzzerInitialize(int *, char ***) {
    registerBuiltinPredicates();
    addDefaultObject();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    runForked(data, size, readProgram);
    return 0;
}
