#include "forked_run.hpp"

#include <fcntl.h>
#include <poll.h>
#include <sanitizer/common_interface_defs.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>

// The inline 8-bit coverage counters of every instrumented source lie in this section;
// the linker marks its bounds.
extern "C" {
extern uint8_t __start___sancov_cntrs[] __attribute__((weak));
extern uint8_t __stop___sancov_cntrs[] __attribute__((weak));
}

namespace {

// What the child leaves for the parent: set just before it ends.
struct SharedState {
    volatile int coverageCopied;
    volatile int sanitizerReport;
};

struct Setup {
    SharedState *shared = nullptr;
    uint8_t *counters = nullptr;  // the child's copy of its coverage counters
    size_t counterBytes = 0;
    int inputFd = -1;
    int errorsFd = -1;  // the child's standard error, shown when its run failed
    int reportFd = -1;  // the original standard error, for sanitizer reports
    int nullFd = -1;
    bool verbose = false;
    unsigned hangSeconds = 10;
    unsigned long rssLimitMb = 2048;
};

Setup setup;

// Status of a child stopped for a hang or for memory, after it printed its stack.
constexpr int stoppedStatus = 86;

[[noreturn]] void fail(const char *what) {
    perror(what);
    std::abort();
}

unsigned long environmentNumber(const char *name, unsigned long fallback) {
    const char *text = std::getenv(name);
    return text && *text ? std::strtoul(text, nullptr, 10) : fallback;
}

void initialise() {
    if (setup.shared) return;
    if (__start___sancov_cntrs && __stop___sancov_cntrs)
        setup.counterBytes = static_cast<size_t>(__stop___sancov_cntrs - __start___sancov_cntrs);
    void *area = mmap(nullptr, sizeof(SharedState) + setup.counterBytes, PROT_READ | PROT_WRITE,
                      MAP_SHARED | MAP_ANONYMOUS, -1, 0);
    if (area == MAP_FAILED) fail("mmap");
    setup.shared = static_cast<SharedState *>(area);
    setup.counters = static_cast<uint8_t *>(area) + sizeof(SharedState);
    setup.inputFd = memfd_create("kesp-fuzz-input", 0);
    setup.errorsFd = memfd_create("kesp-fuzz-errors", 0);
    setup.reportFd = dup(2);
    setup.nullFd = open("/dev/null", O_RDWR);
    if (setup.inputFd < 0 || setup.errorsFd < 0 || setup.reportFd < 0 || setup.nullFd < 0)
        fail("kesp-fuzz set-up");
    setup.verbose = environmentNumber("KESP_FUZZ_VERBOSE", 0) != 0;
    setup.hangSeconds = static_cast<unsigned>(environmentNumber("KESP_FUZZ_HANG_SECONDS", setup.hangSeconds));
    setup.rssLimitMb = environmentNumber("KESP_FUZZ_RSS_MB", setup.rssLimitMb);
}

// Empties the file of fd and writes data to it, read and written from its start.
void refill(int fd, const uint8_t *data, size_t size) {
    if (ftruncate(fd, 0) != 0) fail("ftruncate");
    for (size_t done = 0; done < size;) {
        ssize_t n = pwrite(fd, data + done, size - done, static_cast<off_t>(done));
        if (n <= 0) fail("pwrite");
        done += static_cast<size_t>(n);
    }
    if (lseek(fd, 0, SEEK_SET) != 0) fail("lseek");
}

// The end of what the child wrote to its standard error.
void showErrors() {
    constexpr off_t shown = 4096;
    off_t size = lseek(setup.errorsFd, 0, SEEK_END);
    off_t from = size > shown ? size - shown : 0;
    char text[shown];
    ssize_t n = pread(setup.errorsFd, text, sizeof text, from);
    if (n <= 0) return;
    std::fprintf(stderr, "==kesp-fuzz== the child's standard error%s:\n", from ? " (its end)" : "");
    std::fwrite(text, 1, static_cast<size_t>(n), stderr);
}

// --- the child ---

void noteSanitizerReport() { setup.shared->sanitizerReport = 1; }

// Runs before every other exit handler (they were registered earlier), so that neither
// libFuzzer's nor the leak checker's handlers, inherited from the parent, run in the child.
void passCoverageAndExit(int status, void *) {
    std::cout.flush();
    std::cerr.flush();
    std::fflush(nullptr);
    std::memcpy(setup.counters, __start___sancov_cntrs, setup.counterBytes);
    setup.shared->coverageCopied = 1;
    _exit(status);
}

void printStackAndStop(int) {
    __sanitizer_print_stack_trace();
    _exit(stoppedStatus);
}

[[noreturn]] void runChild(pid_t parent, const uint8_t *data, size_t size, ForkedBody body) {
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (getppid() != parent) _exit(0);
    for (int signal : {SIGINT, SIGTERM, SIGALRM, SIGUSR2, SIGXFSZ}) std::signal(signal, SIG_DFL);
    std::signal(SIGUSR1, printStackAndStop);
    __sanitizer_set_report_fd(reinterpret_cast<void *>(static_cast<intptr_t>(setup.reportFd)));
    __sanitizer_set_death_callback(noteSanitizerReport);
    dup2(setup.inputFd, 0);
    if (!setup.verbose) {
        dup2(setup.nullFd, 1);
        dup2(setup.errorsFd, 2);
    }
    on_exit(passCoverageAndExit, nullptr);
    std::exit(body(data, size));
}

// --- the parent ---

enum class Stop { None, Hang, Memory };

unsigned long residentMb(pid_t pid) {
    char path[64], text[128];
    std::snprintf(path, sizeof path, "/proc/%d/statm", static_cast<int>(pid));
    int fd = open(path, O_RDONLY);
    if (fd < 0) return 0;
    ssize_t n = read(fd, text, sizeof text - 1);
    close(fd);
    if (n <= 0) return 0;
    text[n] = '\0';
    unsigned long size = 0, resident = 0;
    std::sscanf(text, "%lu %lu", &size, &resident);
    return resident * static_cast<unsigned long>(sysconf(_SC_PAGESIZE)) >> 20;
}

// True when the child ended within milliseconds.
bool awaitEnd(int pidfd, int milliseconds) {
    pollfd end{pidfd, POLLIN, 0};
    int ready = poll(&end, 1, milliseconds);
    return ready > 0;
}

// Waits for the child's end; a child over the time or memory limit first prints its stack.
Stop waitForChild(pid_t pid, int &status) {
    int pidfd = static_cast<int>(syscall(SYS_pidfd_open, pid, 0));
    Stop stop = Stop::None;
    if (pidfd >= 0) {
        auto start = std::chrono::steady_clock::now();
        while (!awaitEnd(pidfd, 100)) {
            if (std::chrono::steady_clock::now() - start > std::chrono::seconds(setup.hangSeconds))
                stop = Stop::Hang;
            else if (residentMb(pid) > setup.rssLimitMb)
                stop = Stop::Memory;
            if (stop == Stop::None) continue;
            kill(pid, SIGUSR1);
            if (!awaitEnd(pidfd, 5000)) kill(pid, SIGKILL);
            break;
        }
        close(pidfd);
    }
    while (waitpid(pid, &status, 0) < 0)
        if (errno != EINTR) fail("waitpid");
    return stop;
}

// Names what went wrong, or returns null when the run ended as kesp runs may end.
const char *fault(Stop stop, int status, char *buffer, size_t size) {
    if (stop == Stop::Hang) {
        std::snprintf(buffer, size, "no result after %u s (the child's stack is above)", setup.hangSeconds);
    } else if (stop == Stop::Memory) {
        std::snprintf(buffer, size, "more than %lu MB resident (the child's stack is above)",
                      setup.rssLimitMb);
    } else if (setup.shared->sanitizerReport) {
        std::snprintf(buffer, size, "sanitizer report (above)");
    } else if (WIFSIGNALED(status)) {
        int signal = WTERMSIG(status);
        if (signal == SIGINT || signal == SIGTERM) return nullptr;  // the user stops the fuzzer
        std::snprintf(buffer, size, "killed by signal %d (%s)", signal, strsignal(signal));
    } else {
        int code = WEXITSTATUS(status);
        if (code == 0 || code == 1 || code == 255) return nullptr;
        std::snprintf(buffer, size, "exit status %d%s", code, code == 99 ? " (internal error)" : "");
    }
    return buffer;
}

}  // namespace

void runForked(const uint8_t *data, size_t size, ForkedBody body) {
    initialise();
    refill(setup.inputFd, data, size);
    refill(setup.errorsFd, nullptr, 0);
    setup.shared->coverageCopied = 0;
    setup.shared->sanitizerReport = 0;
    std::fflush(nullptr);
    pid_t parent = getpid();
    pid_t pid = fork();
    if (pid < 0) fail("fork");
    if (pid == 0) runChild(parent, data, size, body);
    int status = 0;
    Stop stop = waitForChild(pid, status);
    if (setup.shared->coverageCopied && setup.counterBytes)
        std::memcpy(__start___sancov_cntrs, setup.counters, setup.counterBytes);
    char description[160];
    if (const char *what = fault(stop, status, description, sizeof description)) {
        showErrors();
        std::fprintf(stderr, "==kesp-fuzz== the run of this input failed: %s\n", what);
        std::fflush(stderr);
        __builtin_trap();
    }
}
