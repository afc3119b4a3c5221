// Sanitizer defaults of the fuzz targets; ASAN_OPTIONS and UBSAN_OPTIONS still override them.
// A failed assert() aborts, and the report should show where. Leaks are not looked for: a
// run ends through exit() with its tables alive, and the reader abandons a read midway when
// kesp would have ended. A small quarantine keeps the fuzzing process small, which keeps
// every fork of the pipeline target cheap.
extern "C" const char *__asan_default_options() {
    return "handle_abort=1:detect_leaks=0:quarantine_size_mb=16";
}
extern "C" const char *__ubsan_default_options() { return "print_stacktrace=1:halt_on_error=1"; }
