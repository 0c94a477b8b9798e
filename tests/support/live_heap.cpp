/*
 * Replaces every global operator new and delete form with ones that use malloc and free and keep a
 * running total of live bytes in one atomic counter, which liveHeapBytes reads. Each allocation
 * adds malloc_usable_size of its block and each release subtracts the same measure, so the two
 * balance even where delete is given no size.
 */
#include "tests/support/live_heap.h"

#include <malloc.h>

#include <atomic>
#include <cstdlib>
#include <new>

// The allocator's own size of each block is counted, so that delete needs no size and a block
// that some library frees with free() rather than delete only goes uncounted.

namespace {

// Relaxed ordering is enough because only the total is read, never its order against other memory.
std::atomic<long long> gLive{0};

void* allocate(std::size_t size) noexcept {
    // A zero-size request still needs a distinct pointer, so one byte is asked for; the count is
    // the usable size, which can exceed the request.
    void* block = std::malloc(size == 0 ? 1 : size);
    if (block != nullptr)
        gLive.fetch_add(static_cast<long long>(malloc_usable_size(block)),
                        std::memory_order_relaxed);
    return block;
}

void release(void* block) noexcept {
    if (block == nullptr)
        return;
    // Measured before free, because a freed block can no longer be asked its size.
    gLive.fetch_sub(static_cast<long long>(malloc_usable_size(block)), std::memory_order_relaxed);
    std::free(block);
}

void* allocateOrThrow(std::size_t size) {
    void* block = allocate(size);
    if (block == nullptr)
        throw std::bad_alloc();
    return block;
}

}  // namespace

long long liveHeapBytes() {
    return gLive.load(std::memory_order_relaxed);
}

void* operator new(std::size_t size) {
    return allocateOrThrow(size);
}
void* operator new[](std::size_t size) {
    return allocateOrThrow(size);
}
// The nothrow forms give null on failure instead of throwing, and a null block adds nothing.
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
    return allocate(size);
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
    return allocate(size);
}
void operator delete(void* block) noexcept {
    release(block);
}
void operator delete[](void* block) noexcept {
    release(block);
}
void operator delete(void* block, std::size_t) noexcept {
    release(block);
}
void operator delete[](void* block, std::size_t) noexcept {
    release(block);
}
void operator delete(void* block, const std::nothrow_t&) noexcept {
    release(block);
}
void operator delete[](void* block, const std::nothrow_t&) noexcept {
    release(block);
}
