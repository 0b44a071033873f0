// One column of the record table: positions 0 to size() - 1 of one value.
// The table is sized for the whole capacity at start-up, but a phone book
// mostly uses a small part of it: the storage is reserved untouched, and a
// position is made empty (a value-initialised T) when it is first reached.
// Memory and time so grow with the positions in use, not with the capacity;
// a position not reached yet reads as empty.
#pragma once

#include <algorithm>
#include <cstddef>
#include <new>
#include <utility>

#include "platform/platform.h"

template <typename T>
class TableColumn {
public:
    TableColumn() = default;
    explicit TableColumn(size_t positions)
        : values_(static_cast<T*>(platform::reserve_zeroed(positions * sizeof(T)))),
          size_(positions) {}
    TableColumn(const TableColumn& other) : TableColumn(other.size_) {
        for (; reached_ < other.reached_; ++reached_)
            new (values_ + reached_) T(other.values_[reached_]);
    }
    TableColumn(TableColumn&& other) noexcept { swap(other); }
    TableColumn& operator=(TableColumn other) noexcept {
        swap(other);
        return *this;
    }
    ~TableColumn() {
        while (reached_ > 0)
            values_[--reached_].~T();
        platform::release_reserved(values_, size_ * sizeof(T));
    }

    T& operator[](size_t position) {
        if (position >= reached_) reach(position);
        return values_[position];
    }
    const T& operator[](size_t position) const {
        return position < reached_ ? values_[position] : empty();
    }
    size_t size() const { return size_; }
    // Positions 0 to `positions` - 1 are about to be used. Their memory is
    // not made ahead but left to the kernel, which may give it in large
    // pages, a fault for each.
    void expect(size_t positions) {
        positions = std::min(positions, size_);
        platform::expect_use(values_, positions * sizeof(T));
        prepared_ = std::max(prepared_, positions);
    }
    // Positions 0 to reached() - 1 have been in use; the others are empty.
    size_t reached() const { return reached_; }

private:
    // Out of line: the common case, a position in use, stays one compare.
    // Each position is a copy of the empty value: one block copy, where
    // building a record from its members' initialisers fills field by field.
    [[gnu::noinline]] void reach(size_t position) {
        if (position >= prepared_) prepare(position);
        for (; reached_ <= position; ++reached_)
            new (values_ + reached_) T(empty());
    }
    // The memory of the positions up to some way past `position` is made
    // in one go: a page fault for each page cost more than the records
    // read into it.
    void prepare(size_t position) {
        constexpr size_t kPreparedBytes = 64 * 1024;
        size_t to = std::min(size_, position + 1 + kPreparedBytes / sizeof(T));
        platform::prepare_pages(values_ + prepared_, (to - prepared_) * sizeof(T));
        prepared_ = to;
    }
    static const T& empty() {
        static const T value{};
        return value;
    }
    void swap(TableColumn& other) noexcept {
        std::swap(values_, other.values_);
        std::swap(size_, other.size_);
        std::swap(reached_, other.reached_);
        std::swap(prepared_, other.prepared_);
    }

    T* values_ = nullptr;
    size_t size_ = 0;
    size_t reached_ = 0;
    size_t prepared_ = 0;  // positions whose memory is made
};
