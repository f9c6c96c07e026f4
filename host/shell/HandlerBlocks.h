// An allocator for small posted handlers that keeps their blocks for the
// next ones on a free list of the thread. asio keeps one freed block per
// thread; a widget event posts a score of lines before the first one runs,
// so all but one would be a trip to the heap and back.
#pragma once

#include <cstddef>
#include <new>
#include <utility>

namespace kx::host {

namespace handler_blocks {

constexpr std::size_t kBlockSize = 128;
// Enough for the bursts of a busy loop; blocks beyond go back to the heap.
constexpr std::size_t kMostKept = 256;

struct FreeBlock {
    FreeBlock* next;
};

// Gives the kept blocks back to the heap when the thread ends.
struct FreeList {
    FreeBlock* head = nullptr;
    std::size_t count = 0;
    FreeList() = default;
    FreeList(const FreeList&) = delete;
    FreeList& operator=(const FreeList&) = delete;
    ~FreeList() {
        while (head != nullptr)
            ::operator delete(std::exchange(head, head->next));
    }
};

inline FreeList& freeList() {
    thread_local FreeList list;
    return list;
}

inline void* take(std::size_t bytes) {
    if (bytes > kBlockSize)
        return ::operator new(bytes);
    FreeList& list = freeList();
    if (list.head == nullptr)
        return ::operator new(kBlockSize);
    --list.count;
    return std::exchange(list.head, list.head->next);
}

inline void give(void* block, std::size_t bytes) {
    FreeList& list = freeList();
    if (bytes > kBlockSize || list.count == kMostKept) {
        ::operator delete(block);
        return;
    }
    list.head = new (block) FreeBlock{list.head};
    ++list.count;
}

} // namespace handler_blocks

template <class T> struct HandlerBlocks {
    using value_type = T;
    HandlerBlocks() = default;
    template <class U> HandlerBlocks(const HandlerBlocks<U>&) {} // NOLINT: rebinding converts
    T* allocate(std::size_t n) { return static_cast<T*>(handler_blocks::take(n * sizeof(T))); }
    void deallocate(T* block, std::size_t n) { handler_blocks::give(block, n * sizeof(T)); }
    template <class U> bool operator==(const HandlerBlocks<U>&) const { return true; }
    template <class U> bool operator!=(const HandlerBlocks<U>&) const { return false; }
};

} // namespace kx::host
