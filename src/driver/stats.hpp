// The statistics of -stats and -stats++: the size of the program before and after
// grounding, and the timings of the run. Everything goes to standard error.
#pragma once

#include <vector>

#include "program/rule.hpp"
#include "program/timer.hpp"

class MODEL_GENERATOR;

// The driver's stopwatches, one per pipeline stage.
enum DRIVER_TIMER {
    TIMER_PARSING,
    TIMER_BASIC_REWRITING,
    TIMER_PROJECTION_REWRITING,
    TIMER_SUBSUMPTION_CHECKING,
    TIMER_INSTANTIATION,
    TIMER_DEPGRAPH,
    TIMER_POSTPROCESSING,
    TIMER_CONSTRAINTS,
    TIMER_TOTAL,  // up to the start of the search
    TIMER_COUNT
};
extern TIMER timer[TIMER_COUNT];

// Upper bounds of the full grounding by n constants, in 32-bit arithmetic that wraps:
// the ground atoms of the predicates of a type (built-ins left out), and the ground
// instances of rules and constraints by their distinct variables.
unsigned tallyGroundAtoms(PREDICATE_NAMES::TYPE type, unsigned n);
unsigned tallyGroundRules(const std::vector<RULE> &rules, unsigned n);
unsigned tallyGroundConstraints(const std::vector<CONSTRAINT> &constraints, unsigned n);
// The literals of the ground program, with the elements of every aggregate's ground set.
unsigned tallyStructuralSize(const std::vector<GRULE> &rules, const std::vector<GCONSTRAINT> &constraints,
                             const std::vector<GWEAKCONSTRAINT> &weakConstraints);

// The options in force and the size of the program, right after grounding.
void PrintStatisticsAfterGrounding();
// The search statistics of generator (null when no search ran) and the timings.
void PrintFinalStatistics(const MODEL_GENERATOR *generator);
