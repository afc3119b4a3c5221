// Which variables the theory reads at all: most literals of a program (body variables,
// atoms in no aggregate, weak constraint or positive cycle) would only cost a call each.
#include "generate/learn.hpp"

bool LEARNING_SEARCH::theoryReads(uint32_t var) const {
    if (!weak_.empty()) return true;  // the bound's front moves by trail position
    bool element =
        var < atomCount_ && !occurrenceStart_.empty() && occurrenceStart_[var] != occurrenceStart_[var + 1];
    bool cyclic = var < cyclic_.size() && cyclic_[var];
    auto wakes = [&](LIT l) {
        return l + 1 < sourceWatchStart_.size() && sourceWatchStart_[l] != sourceWatchStart_[l + 1];
    };
    return element || isAggregate(var) || cyclic || wakes(literal(var, false)) || wakes(literal(var, true));
}

void LEARNING_SEARCH::ignoreUnreadVariables() {
    for (uint32_t var = 0; var < solver_.varCount(); ++var)
        if (!theoryReads(var)) solver_.theoryIgnores(var);
}
