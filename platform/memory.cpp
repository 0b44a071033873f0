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
// and taking them 2 MB at a time spares the kernel thousands of page
// faults. Only where expect_use() asks for them with madvise(), as an
// import does: at start-up the kernel's clearing of large pages made the
// load slower than small pages did, and far less steady. A phone book of a
// few thousand records never takes them.
constexpr uintptr_t kLargePage = 2 << 20;
// A block worth large pages: more than one of them.
constexpr size_t kLargeBlock = 2 * kLargePage;

// `at` rounded up to a multiple of `unit`, a power of two.
constexpr uintptr_t round_up(uintptr_t at, uintptr_t unit) {
    return (at + unit - 1) & ~(unit - 1);
}

// Large pages for the whole ones between `from` and `to`. Only a hint: where
// the kernel has none, small ones serve.
void use_large_pages(uintptr_t from, uintptr_t to) {
    from = round_up(from, kLargePage);
    to &= ~(kLargePage - 1);
    if (from < to) ::madvise(reinterpret_cast<void*>(from), to - from, MADV_HUGEPAGE);
}

void* map(size_t bytes) {
    return ::mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
}

// A block large enough for large pages starts on one's boundary, so that
// every one of its large pages can be one: the mapping is made a large
// page longer and trimmed to the boundary. Where the longer one cannot be
// mapped, the block starts where the kernel puts it.
void* map_on_boundary(size_t bytes) {
    if (bytes < kLargeBlock) return map(bytes);
    size_t length = round_up(bytes, kSmallestMapping);
    void* wide = map(length + kLargePage);
    if (wide == MAP_FAILED) return map(bytes);
    auto wide_start = reinterpret_cast<uintptr_t>(wide);
    uintptr_t start = round_up(wide_start, kLargePage);
    size_t head = start - wide_start;
    if (head > 0) ::munmap(wide, head);
    if (head < kLargePage) ::munmap(reinterpret_cast<void*>(start + length), kLargePage - head);
    return reinterpret_cast<void*>(start);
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
    void* block = map_on_boundary(bytes);
    if (block == MAP_FAILED) throw std::bad_alloc();
    return block;
}

void expect_use(void* block, size_t bytes) {
    // A large page only for a use well past one: less would take more
    // memory than it uses.
    if (bytes < kLargeBlock) return;
    auto start = reinterpret_cast<uintptr_t>(block);
    use_large_pages(start, start + bytes);
}

void prepare_pages(void* from, size_t bytes) {
    if (bytes == 0) return;
    // Whole pages only; a kernel without the request leaves the pages to
    // their faults.
    auto start = reinterpret_cast<uintptr_t>(from) & ~(kSmallestMapping - 1);
    uintptr_t end = round_up(reinterpret_cast<uintptr_t>(from) + bytes, kSmallestMapping);
    ::madvise(reinterpret_cast<void*>(start), end - start, MADV_POPULATE_WRITE);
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
