// The test program's operator new and delete: the C library's allocator, and
// a size from which allocations fail while a FailingAllocations is alive.
// Every plain form is replaced, so new and delete always pair up.
#include "tests/failing_allocations.h"

#include <cstdlib>
#include <new>

namespace {

size_t failing_from = 0;  // 0: nothing fails
size_t allowed_count = 0, asked_count = 0;

void* allocate(size_t bytes) {
    if (failing_from != 0 && bytes >= failing_from && ++asked_count > allowed_count)
        throw std::bad_alloc();
    if (void* block = std::malloc(bytes == 0 ? 1 : bytes)) return block;
    throw std::bad_alloc();
}

}  // namespace

FailingAllocations::FailingAllocations(size_t bytes, size_t allowed) {
    failing_from = bytes;
    allowed_count = allowed;
    asked_count = 0;
}

size_t FailingAllocations::asked() {
    return asked_count;
}

FailingAllocations::~FailingAllocations() {
    failing_from = 0;
}

void* operator new(size_t bytes) {
    return allocate(bytes);
}
void* operator new[](size_t bytes) {
    return allocate(bytes);
}
void* operator new(size_t bytes, const std::nothrow_t&) noexcept {
    try {
        return allocate(bytes);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}
void* operator new[](size_t bytes, const std::nothrow_t& tag) noexcept {
    return operator new(bytes, tag);
}
void operator delete(void* block) noexcept {
    std::free(block);
}
void operator delete[](void* block) noexcept {
    std::free(block);
}
void operator delete(void* block, size_t) noexcept {
    std::free(block);
}
void operator delete[](void* block, size_t) noexcept {
    std::free(block);
}
void operator delete(void* block, const std::nothrow_t&) noexcept {
    std::free(block);
}
void operator delete[](void* block, const std::nothrow_t&) noexcept {
    std::free(block);
}
