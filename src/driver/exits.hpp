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
[[noreturn]] void ExitImmediately(int code);
// Under brave or cautious reasoning, prints the answer to a query that no answer set decided.
void printClosingQueryAnswer();
