// The one error and exit paths of the driver.
#pragma once

#include "program/failure.hpp"

// --- error and exit paths ---
// The one exit path of a run: closing query answer, -wait, clean-up, then exit(code).
[[noreturn]] void SafeExit(int code);
// Under brave or cautious reasoning, prints the answer to a query that no answer set decided.
void printClosingQueryAnswer();
