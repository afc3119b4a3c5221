// An open-addressing hash table over entry numbers, for tables whose entries live elsewhere.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "program/large_array.hpp"

// Open addressing over entry numbers: linear probing, power-of-two size, at most half
// full. A slot holds an entry's hash in its high word and entry + 1 in its low word (0
// when empty), so that probing past other entries and growing never touch them.
class PROBE_TABLE {
  public:
    static constexpr uint32_t NONE = ~0u;

    // The entry with this hash for which same(entry) holds, or NONE.
    template <class SAME>
    uint32_t find(uint32_t hash, SAME &&same) const {
        if (slots_.empty()) return NONE;
        size_t mask = slots_.size() - 1;
        for (size_t s = hash & mask;; s = (s + 1) & mask) {
            uint64_t slot = slots_[s];
            if (slot == 0) return NONE;
            if (static_cast<uint32_t>(slot >> 32) == hash && same(entryOf(slot))) return entryOf(slot);
        }
    }
    // Starts loading the slot where the search for hash begins, so that the searches of
    // several large tables wait for memory at the same time instead of one after another.
    void prefetch(uint32_t hash) const {
        if (!slots_.empty()) __builtin_prefetch(&slots_[hash & (slots_.size() - 1)]);
    }
    // Enters an entry that is not present.
    void insert(uint32_t entry, uint32_t hash);
    // Makes room for entries in all, so that filling up to them never rebuilds the table.
    void reserve(uint32_t entries);
    // Removes a present entry.
    void erase(uint32_t entry, uint32_t hash);
    void clear();

  private:
    static uint32_t entryOf(uint64_t slot) { return static_cast<uint32_t>(slot) - 1; }
    static size_t home(uint64_t slot, size_t mask) { return (slot >> 32) & mask; }
    size_t freeSlot(size_t from) const;
    // Moves the entries to a table of size slots.
    void rebuild(size_t size);

    std::vector<uint64_t, LARGE_ARRAY_ALLOCATOR<uint64_t>> slots_;
    uint32_t count_ = 0;
};
