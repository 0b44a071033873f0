// Makes the program's large allocations fail, as they do when the process
// runs out of address space: every operator new of at least `bytes` throws
// std::bad_alloc until the guard ends.
#pragma once

#include <cstddef>

class FailingAllocations {
public:
    explicit FailingAllocations(size_t bytes);
    ~FailingAllocations();
    FailingAllocations(const FailingAllocations&) = delete;
    FailingAllocations& operator=(const FailingAllocations&) = delete;
};
