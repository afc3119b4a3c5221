// Fuzz target over the whole pipeline (read, rewrite, ground, search, print) on small
// programs: every input is a run of kesp's own main on the program given on standard
// input, in a fresh process (see forked_run.hpp).
//
// A first line "%@" followed by letters chooses options, one letter each (see flags); the
// line is a comment, so an input is also a program that `kesp <options> -- < input` runs.
// Without it, or with letters that choose none, a run looks for up to 16 answer sets.
#include <cstddef>
#include <cstdint>
#include <iostream>
#include <vector>

#include "driver/dl.hpp"
#include "forked_run.hpp"

namespace {

struct Flag {
    char letter;
    const char *option;
};

// Options that change which stages run or how they print. Options that read further files
// or wait on a terminal are left out.
constexpr Flag flags[] = {
    {'a', "-n=all"},
    {'1', "-n=1"},
    {'b', "-brave"},
    {'c', "-cautious"},
    {'i', "-instantiate"},
    {'d', "-det"},
    {'N', "-N=20"},
    {'0', "-O0"},
    {'o', "-OGo0"},
    {'O', "-OGo2"},
    {'s', "-OGs-"},
    {'h', "-OH-"},
    {'m', "-OM-"},
    {'M', "-OMm=1"},
    {'g', "--GUS"},
    {'p', "--complpt"},
    {'P', "--canchoosecomplpt"},
    {'n', "--negpts"},
    {'H', "--heuristic=1,3,5,6,12"},
    {'t', "-stats"},
    {'G', "--depgraph"},
    {'e', "--print-edb"},
    {'I', "--print-idb"},
    {'r', "--print-gidb"},
    {'k', "--print-constraints"},
    {'K', "--print-gconstraints"},
    {'w', "--print-wconstraints"},
    {'W', "--print-gwconstraints"},
    {'x', "--print-interpret"},
    {'T', "-wctrace"},
    {'B', "-costbound=2,_"},
    {'f', "-facts"},
    {'F', "-filter=p,q,a"},
    {'q', "-pfilter=p,b"},
    {'S', "-satlike"},
    {'v', "-v"},
};

constexpr size_t maxFlags = 8;

const char *optionOf(char letter) {
    for (const Flag &flag : flags)
        if (flag.letter == letter) return flag.option;
    return nullptr;
}

// The options that the input's first line chooses.
std::vector<const char *> chosenOptions(const uint8_t *data, size_t size) {
    std::vector<const char *> options;
    if (size < 2 || data[0] != '%' || data[1] != '@') return options;
    for (size_t i = 2; i < size && data[i] != '\n' && options.size() < maxFlags; ++i)
        if (const char *option = optionOf(static_cast<char>(data[i]))) options.push_back(option);
    return options;
}

int runKesp(const uint8_t *data, size_t size) {
    std::vector<const char *> arguments{"kesp", "-silent", "-n=16"};
    for (const char *option : chosenOptions(data, size)) arguments.push_back(option);
    arguments.push_back("--");
    std::cerr << "==kesp-fuzz== the run:";
    for (const char *argument : arguments) std::cerr << ' ' << argument;
    std::cerr << " < input" << std::endl;
    arguments.push_back(nullptr);
    return kespMain(static_cast<int>(arguments.size() - 1), const_cast<char **>(arguments.data()));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    runForked(data, size, runKesp);
    return 0;
}
