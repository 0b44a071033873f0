// Makes the program's large allocations fail, as they do when the process
// runs out of address space: every operator new of at least `bytes`, after
// the first `allowed` of them, throws std::bad_alloc until the guard ends.
#pragma once

#include <cstddef>

class FailingAllocations {
public:
    explicit FailingAllocations(size_t bytes, size_t allowed = 0);
    // The allocations of at least `bytes` asked for since the guard began.
    static size_t asked();
    ~FailingAllocations();
    FailingAllocations(const FailingAllocations&) = delete;
    FailingAllocations& operator=(const FailingAllocations&) = delete;
};
