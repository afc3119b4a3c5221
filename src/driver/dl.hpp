// The driver: option variables, the one error and exit paths, and the run sequence.
// Every stage reads the option variables declared in options.hpp; only the option pass in
// options.cpp sets them from the command line.
#pragma once

#include "driver/exits.hpp"
#include "driver/options.hpp"
#include "driver/usage.hpp"

// The whole run; returns main's status (-1 for a bad command line).
int kespMain(int argc, char **argv);
