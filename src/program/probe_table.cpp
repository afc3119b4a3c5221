#include "program/probe_table.hpp"

size_t PROBE_TABLE::freeSlot(size_t from) const {
    size_t mask = slots_.size() - 1, s = from & mask;
    while (slots_[s] != 0) s = (s + 1) & mask;
    return s;
}

void PROBE_TABLE::rebuild(size_t size) {
    decltype(slots_) old(size, 0);
    old.swap(slots_);
    for (uint64_t slot : old)
        if (slot) slots_[freeSlot(home(slot, slots_.size() - 1))] = slot;
}

void PROBE_TABLE::insert(uint32_t entry, uint32_t hash) {
    if (2 * (count_ + 1) > slots_.size()) rebuild(slots_.empty() ? 16 : 2 * slots_.size());
    slots_[freeSlot(hash)] = static_cast<uint64_t>(hash) << 32 | (entry + 1);
    ++count_;
}

void PROBE_TABLE::reserve(uint32_t entries) {
    size_t size = slots_.empty() ? 16 : slots_.size();
    while (2 * static_cast<size_t>(entries) > size) size *= 2;
    if (size > slots_.size()) rebuild(size);
}

// Empties the entry's slot and shifts later entries of its probe run back into the hole.
void PROBE_TABLE::erase(uint32_t entry, uint32_t hash) {
    size_t mask = slots_.size() - 1, hole = hash & mask;
    while (entryOf(slots_[hole]) != entry) hole = (hole + 1) & mask;
    for (size_t s = (hole + 1) & mask; slots_[s] != 0; s = (s + 1) & mask) {
        // The entry at s stays when its home lies cyclically in (hole, s].
        size_t h = home(slots_[s], mask);
        if (hole <= s ? (hole < h && h <= s) : (hole < h || h <= s)) continue;
        slots_[hole] = slots_[s];
        hole = s;
    }
    slots_[hole] = 0;
    --count_;
}

void PROBE_TABLE::clear() {
    if (count_ == 0) return;
    // A table left large by an earlier fill is given back rather than swept on every clear.
    if (slots_.size() > 16 * static_cast<size_t>(count_) + 16)
        decltype(slots_)().swap(slots_);
    else
        std::fill(slots_.begin(), slots_.end(), 0);
    count_ = 0;
}
