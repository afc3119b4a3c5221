// Undo stacks and work queues of the model generator. All of them keep their storage when
// emptied, so that the search allocates nothing once they have grown to their working size.
#pragma once

#include <cassert>
#include <cstdint>
#include <vector>

#include "program/ginterpret.hpp"

// The undo record of the values of one array (the arena): every change of arena[slot] at
// search level l is preceded by push(l, slot), which keeps the old value. undo(d) writes
// back, newest first, every value pushed at a level above d. Level 0 holds what is true
// for the whole search (the well-founded pass) and is never taken back, so it records
// nothing.
//
// Entries of one level are contiguous; levelStart_[k] is where level k begins, and level_
// is the highest level that has been opened (0 when none). Example: push(1, s) with
// arena[s] = 5, set arena[s] = 4; push(3, s), set 3: levels 1, 2 and 3 start at 0, 1, 1.
// undo(1) pops the second entry (arena[s] = 4 again) and leaves levels up to 1 open.
template <class T>
class STACK {
  public:
    explicit STACK(std::vector<T> &arena) : arena_(&arena) {}

    void push(int level, uint32_t slot) {
        if (level == 0) return;
        assert(level >= level_);
        for (; level_ < level; ++level_) levelStart_.push_back(static_cast<uint32_t>(entries_.size()));
        entries_.push_back({slot, (*arena_)[slot]});
    }
    void undo(int level) {
        if (level >= level_) return;
        assert(level >= 0);
        uint32_t start = levelStart_[level];
        for (size_t i = entries_.size(); i-- > start;) (*arena_)[entries_[i].slot] = entries_[i].old;
        entries_.resize(start);
        levelStart_.resize(level);
        level_ = level;
    }
    size_t size() const { return entries_.size(); }
    // Forgets every entry without writing anything back, and frees the storage.
    void release() {
        std::vector<ENTRY>().swap(entries_);
        std::vector<uint32_t>().swap(levelStart_);
        level_ = 0;
    }

  private:
    struct ENTRY {
        uint32_t slot;
        T old;
    };
    std::vector<T> *arena_;
    std::vector<ENTRY> entries_;
    std::vector<uint32_t> levelStart_;  // levelStart_[k - 1]: where level k begins
    int level_ = 0;
};

// A first-in first-out queue of (value, atom) pairs: an atom that has just received the
// value and whose consequences are still to be drawn. It is emptied completely before it
// is refilled, so one vector with a read position serves without wrapping around.
class QUEUE {
  public:
    struct ITEM {
        TruthValue value;
        uint32_t atom;
    };

    bool empty() const { return head_ == items_.size(); }
    void push(TruthValue value, uint32_t atom) { items_.push_back({value, atom}); }
    ITEM pop() {
        ITEM item = items_[head_++];
        if (empty()) clear();
        return item;
    }
    void clear() {
        items_.clear();
        head_ = 0;
    }

  private:
    std::vector<ITEM> items_;
    size_t head_ = 0;
};

// A first-in first-out queue of component numbers that holds each component at most once.
class NoDupComponentQueue {
  public:
    void resize(unsigned components) { queued_.assign(components, 0); }
    bool empty() const { return head_ == items_.size(); }
    void push(unsigned component) {
        if (queued_[component]) return;
        queued_[component] = 1;
        items_.push_back(component);
    }
    unsigned front() const { return items_[head_]; }
    // Removes the front component; it may be pushed again afterwards.
    void pop() {
        queued_[items_[head_++]] = 0;
        if (empty()) {
            items_.clear();
            head_ = 0;
        }
    }
    void clear() {
        while (!empty()) pop();
    }

  private:
    std::vector<uint8_t> queued_;
    std::vector<unsigned> items_;
    size_t head_ = 0;
};
