// One fuzz input, run in a forked child. Kesp keeps its tables in globals and ends every
// run through exit(), so each input gets the process state of a freshly started kesp: the
// libFuzzer process forks, the child runs the input and exits, and the child's coverage
// counters are copied back so that libFuzzer still learns what the input reached.
#pragma once

#include <cstddef>
#include <cstdint>

// Runs in the child with the input also readable on standard input; its result is the
// child's exit status unless the code under test exits first.
using ForkedBody = int (*)(const uint8_t *data, size_t size);

// Returns when the child ended with status 0, 1 or 255 (kesp's -1); any other ending (a
// signal, a sanitizer report, status 99 for an internal error, a hang, too much memory)
// is described on standard error and turned into a crash of this process, so that
// libFuzzer keeps the input.
//
// Environment: KESP_FUZZ_VERBOSE=1 keeps the child's standard output and error;
// KESP_FUZZ_HANG_SECONDS (default 10) and KESP_FUZZ_RSS_MB (default 2048) set the limits.
void runForked(const uint8_t *data, size_t size, ForkedBody body);
