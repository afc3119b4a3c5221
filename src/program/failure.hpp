// The two ways a run ends below the driver: a fault of the system itself, and the few
// fatal conditions after which the run cannot go on (documented with each). Every other
// failure is returned to the caller, and the driver decides how the run ends.
#pragma once

// Ends the process with status 99 after the internal-error text.
[[noreturn]] void InternalError(const char *message);
// Ends the process at once with everything written so far, skipping the driver's closing
// steps.
[[noreturn]] void ExitImmediately(int code);
