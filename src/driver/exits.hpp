// The one error and exit paths of the driver.
#pragma once

// --- error and exit paths ---
// Reports an input error in the file:line form; the caller counts it in parser_errors.
void yyerror(const char *message);
// Reports that arithmetic needs #maxint when it has not been set, counting a parser error.
void checkMaxintDefined();
// Ends the process with status 99 after the internal-error text.
[[noreturn]] void InternalError(const char *message);
// The one exit path of a run: closing query answer, -wait, clean-up, then exit(code).
[[noreturn]] void SafeExit(int code);
// Ends the process at once with everything written so far, skipping SafeExit's closing steps.
// Output that could not be written turns a success into status 1.
[[noreturn]] void ExitImmediately(int code);
// Once a write to standard output has failed, nobody receives the answers: the run ends
// with status 1 after saying so. Clear errno before the writes, so that the cause is named.
void checkStandardOutput();
// Under brave or cautious reasoning, prints the answer to a query that no answer set decided.
void printClosingQueryAnswer();
