#include "driver/exits.hpp"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>

#include "driver/options.hpp"
#include "driver/output.hpp"
#include "program/interpret.hpp"
#include "program/containers.hpp"

namespace {
constexpr const char *modelOutputFile = "MODEL.OUTPUT.TXT";
}  // namespace

// --- error and exit paths ---

void yyerror(const char *message) {
    if (ParserStateInternal) {
        std::cerr << "Internal parser invocation: " << message << ".\n";
        return;
    }
    if (OptionVerbosity) std::cerr << WhoAmI << " (";
    if (!parser_file.empty()) std::cerr << parser_file << ": ";
    std::cerr << "line " << parser_line;
    if (OptionVerbosity) std::cerr << ")";
    std::cerr << ": " << message << ".\n";
}

void checkMaxintDefined() {
    if (MaxInteger != -1) return;
    yyerror("arithmetics is only supported if #maxint has been set");
    ++parser_errors;
}

namespace {

// Reports a failed write to standard output, once; errno still holds its cause when the
// failing write was the last call. True when writing has failed.
bool reportFailedOutput() {
    static bool reported = false;
    int error = errno;
    if (std::cout && !std::ferror(stdout)) return false;
    if (reported) return true;
    reported = true;
    std::cerr << "Error writing to standard output";
    if (error) std::cerr << ": " << std::strerror(error);
    std::cerr << ".\n";
    return true;
}

[[noreturn]] void leave(int code) {
    std::cerr.flush();
    std::exit(code);
}

}  // namespace

void checkStandardOutput() {
    if (reportFailedOutput()) leave(1);
}

void ExitImmediately(int code) {
    errno = 0;
    std::cout.flush();
    if (reportFailedOutput() && code == 0) code = 1;
    leave(code);
}

void InternalError(const char *message) {
    std::cerr << "\nAn internal error occurred (" << message << ").\n"
              << "Please report this error to the Kesp maintainers <kesp-bugs@kesp.invalid>.\n";
    ExitImmediately(99);
}

void printClosingQueryAnswer() {
    if (Query && IsQueryGround) {
        print_list(std::cout, *Query, ", ");
        std::cout << (OptionFrontend == FRONTEND_BRAVE ? " is bravely false." : " is cautiously true.")
                  << '\n';
    } else if (QueryI) {
        printQueryI(std::cout, &I, *QueryI);
    } else {
        std::cout << "No stable model found.\n";
    }
}

namespace {

void waitForReturn() {
    std::cout << '\n' << std::flush;
    char line[1024];
    std::cin.getline(line, sizeof line);
}

// The database evaluation leaves its result file behind; a run must not leave it to the next.
void removeModelOutputFile() {
    FILE *file = std::fopen(modelOutputFile, "r");
    if (!file) return;
    std::fclose(file);
    if (std::remove(modelOutputFile) != 0) std::cerr << "Error deleting file " << modelOutputFile << '\n';
}

}  // namespace

void SafeExit(int code) {
    if (code == 0 && (OptionFrontend == FRONTEND_BRAVE || OptionFrontend == FRONTEND_CAUTIOUS) &&
        !QueryAnswered)
        printClosingQueryAnswer();
    if (OptionWait) waitForReturn();
    if (DatabaseSupport) removeModelOutputFile();
    ExitImmediately(code);
}
