#include "program/large_array.hpp"

#include <sys/mman.h>

namespace {

// Whole huge pages, so that the kernel can back all of the block with them.
size_t mappedSize(size_t bytes) { return (bytes + kHugePage - 1) & ~(kHugePage - 1); }

}  // namespace

void *mapLargeArray(size_t bytes) {
    void *block =
        mmap(nullptr, mappedSize(bytes), PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (block == MAP_FAILED) throw std::bad_alloc();
    madvise(block, mappedSize(bytes), MADV_HUGEPAGE);
    return block;
}

void unmapLargeArray(void *block, size_t bytes) { munmap(block, mappedSize(bytes)); }
