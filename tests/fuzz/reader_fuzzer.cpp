// Fuzz target over the reader: lexer, grammar and program construction, on program text as
// a user gives it. It runs in process, for speed: before each input the state that reading
// fills is put back as a fresh kesp has it, and the few input faults on which the reader
// ends the process return here instead (the target links with --wrap=exit). After a read
// without errors the program is printed, so that the printing of every object runs too.
//
// A crash found here is confirmed on the real binary of the fuzz build: kesp -- < input.
#include <csetjmp>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <sstream>

#include "driver/dl.hpp"
#include "driver/run.hpp"
#include "parser/actions.hpp"
#include "parser/parser.hpp"
#include "program/atom.hpp"
#include "program/containers.hpp"
#include "program/term.hpp"
#include "read_state.hpp"

int yylex_destroy();

namespace {

// --- state of one read ---

// Everything that reading a program fills or depends on, as at the start of a process: the
// program state, the name tables (so that a run sees only the arities and types of its own
// predicates) and the scanner.
void resetReadState() {
    yylex_destroy();
    ATOM::Predicates = PREDICATE_NAMES();
    TERM::Constants = CONSTANTSTABLE();
    registerBuiltinPredicates();
    resetProgramState();
}

// --- ends of the process during a read ---

std::jmp_buf readEnded;
bool reading = false;
std::ostringstream messages;  // what kesp wrote during the current read

[[noreturn]] void reportFault(const char *what) {
    std::fprintf(stderr, "%s==kesp-fuzz== the read of this input failed: %s\n", messages.str().c_str(), what);
    std::fflush(stderr);
    __builtin_trap();
}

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

// Reads input with the driver's steps, as kesp -- reads standard input, up to the
// constraints of strong negation; parser errors end the read there.
void readProgram(FILE *input) {
    RunSettings run;
    run.readStdin = true;
    readInput(run, input);
    abortOnParserErrors();
    addStrongNegationConstraints();
    printProgram(std::cout);
}

// Runs one read with kesp's standard output and error going to messages.
void runRead(FILE *input) {
    static const bool verbose = std::getenv("KESP_FUZZ_VERBOSE") != nullptr;
    messages.str("");
    std::streambuf *out = std::cout.rdbuf(), *err = std::cerr.rdbuf();
    if (!verbose) {
        std::cout.rdbuf(messages.rdbuf());
        std::cerr.rdbuf(messages.rdbuf());
    }
    reading = true;
    if (setjmp(readEnded) == 0) readProgram(input);
    reading = false;
    std::cout.rdbuf(out);
    std::cerr.rdbuf(err);
}

}  // namespace

// Ends during a read come back to runRead; an internal error (status 99) is a fault.
extern "C" [[noreturn]] void __real_exit(int status);
extern "C" [[noreturn]] void __wrap_exit(int status) {
    if (!reading) __real_exit(status);
    if (status != 0 && status != 1) reportFault(status == 99 ? "internal error" : "unexpected exit status");
    std::longjmp(readEnded, 1);
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    resetReadState();
    static char empty;
    FILE *input =
        fmemopen(size ? const_cast<uint8_t *>(data) : reinterpret_cast<uint8_t *>(&empty), size, "r");
    if (!input) std::abort();
    runRead(input);
    std::fclose(input);
    return 0;
}
