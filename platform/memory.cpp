// Memory for the large tables, shared by both backends.
#include <sys/mman.h>

#include <cstdint>
#include <cstdlib>
#include <new>

#include "platform/platform.h"

namespace platform {
namespace {

// Smaller blocks come from the heap: a mapping of their own would take a
// whole page of address space each.
constexpr size_t kSmallestMapping = 4096;

// The kernel's large pages: a full phone book's records fill some 9.5 MB,
// and taking them 2 MB at a time spares the kernel some 2,300 page faults
// (about 1.5 ms). The first 2 MB and more of a block stay in small pages, so
// a phone book of a few thousand records takes no more memory than it uses.
constexpr uintptr_t kLargePage = 2 << 20;

void use_large_pages_past_the_first(void* block, size_t bytes) {
    auto start = reinterpret_cast<uintptr_t>(block);
    uintptr_t from = (start + 2 * kLargePage - 1) & ~(kLargePage - 1);
    uintptr_t to = (start + bytes) & ~(kLargePage - 1);
    // Only a hint: where the kernel has no large pages, small ones serve.
    if (from < to) ::madvise(reinterpret_cast<void*>(from), to - from, MADV_HUGEPAGE);
}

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
    use_large_pages_past_the_first(block, bytes);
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
