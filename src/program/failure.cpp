#include "program/failure.hpp"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>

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

void InternalError(const char *message) {
    std::cerr << "\nAn internal error occurred (" << message << ").\n"
              << "Please report this error to the Kesp maintainers <kesp-bugs@kesp.invalid>.\n";
    ExitImmediately(99);
}

void checkStandardOutput() {
    if (reportFailedOutput()) leave(1);
}

void ExitImmediately(int code) {
    errno = 0;
    std::cout.flush();
    if (reportFailedOutput() && code == 0) code = 1;
    leave(code);
}
