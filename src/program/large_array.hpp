// An allocator for the arrays of the atom sets and their hash tables.
#pragma once

#include <cstddef>
#include <new>

// Blocks of at least a huge page are mapped on their own and asked to be backed by huge
// pages: the arrays that hold millions of atoms are read at random, and with small pages
// every 4 KB filled costs a page fault and most reads a TLB miss. Smaller blocks come from
// the heap as usual.
constexpr size_t kHugePage = size_t{2} << 20;
void *mapLargeArray(size_t bytes);
void unmapLargeArray(void *block, size_t bytes);

template <class T>
struct LARGE_ARRAY_ALLOCATOR {
    using value_type = T;
    LARGE_ARRAY_ALLOCATOR() = default;
    template <class U>
    LARGE_ARRAY_ALLOCATOR(const LARGE_ARRAY_ALLOCATOR<U> &) {}

    T *allocate(size_t n) {
        size_t bytes = n * sizeof(T);
        return static_cast<T *>(bytes < kHugePage ? ::operator new(bytes) : mapLargeArray(bytes));
    }
    void deallocate(T *block, size_t n) {
        size_t bytes = n * sizeof(T);
        if (bytes < kHugePage)
            ::operator delete(block);
        else
            unmapLargeArray(block, bytes);
    }
    template <class U>
    bool operator==(const LARGE_ARRAY_ALLOCATOR<U> &) const {
        return true;
    }
};
