// The two ways a run ends below the driver: a fault of the system itself, and the few
// fatal conditions after which the run cannot go on (documented with each). Every other
// failure is returned to the caller, and the driver decides how the run ends.
#pragma once

// Ends the process with status 99 after the internal-error text.
[[noreturn]] void InternalError(const char *message);
// Ends the process at once with everything written so far, skipping the driver's closing
// steps. Output that could not be written turns a success into status 1.
[[noreturn]] void ExitImmediately(int code);
// Once a write to standard output has failed, nobody receives the answers: the run ends
// with status 1 after saying so. Clear errno before the writes, so that the cause is named.
void checkStandardOutput();
