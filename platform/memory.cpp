// Memory for the large tables, shared by both backends.
#include <sys/mman.h>

#include <cstdlib>
#include <new>

#include "platform/platform.h"

namespace platform {
namespace {

// Smaller blocks come from the heap: a mapping of their own would take a
// whole page of address space each.
constexpr size_t kSmallestMapping = 4096;

}  // namespace

void* reserve_zeroed(size_t bytes) {
    if (bytes == 0) return nullptr;
    if (bytes < kSmallestMapping) {
        if (void* block = std::calloc(1, bytes)) return block;
        throw std::bad_alloc();
    }
    // An anonymous mapping: the kernel hands out each page zeroed when it is
    // first written, so the block costs nothing until it is used.
    void* block =
        ::mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (block == MAP_FAILED) throw std::bad_alloc();
    return block;
}

void release_reserved(void* block, size_t bytes) {
    if (!block) return;
    if (bytes < kSmallestMapping) {
        std::free(block);
    } else {
        ::munmap(block, bytes);
    }
}

}  // namespace platform
