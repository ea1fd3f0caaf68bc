// The counting allocator: this module's global operator new and delete count
// live blocks and bytes atomically and fill new blocks with 0x99. Compiled into
// every module with local binding, so each keeps its own counters, and into
// every program, whose copy is the process's operator new (the C++ runtime and
// Qt allocate through it). Every copy takes its blocks from malloc and gives
// them back with free, so a block may be freed by any copy.
#include "module_state.h"

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <malloc.h>
#include <new>

namespace {

std::atomic<std::int32_t> g_blocks{0};
std::atomic<std::int32_t> g_bytes{0};

// The C run-time heap is asked for the block's size at release, so both sides
// use the usable size and the byte total returns exactly to its start.
void* countedAlloc(std::size_t size, std::size_t align) {
    void* p = align > alignof(std::max_align_t) ? std::aligned_alloc(align, (size + align - 1) / align * align)
                                                : std::malloc(size ? size : 1);
    if (!p) return nullptr;
    std::size_t usable = malloc_usable_size(p);
    std::memset(p, 0x99, usable);
    g_blocks.fetch_add(1, std::memory_order_relaxed);
    g_bytes.fetch_add(std::int32_t(usable), std::memory_order_relaxed);
    return p;
}

void countedFree(void* p) {
    if (!p) return;
    std::size_t usable = malloc_usable_size(p);
    g_blocks.fetch_sub(1, std::memory_order_relaxed);
    g_bytes.fetch_sub(std::int32_t(usable), std::memory_order_relaxed);
    std::free(p);
}

void* allocOrThrow(std::size_t size, std::size_t align) {
    void* p = countedAlloc(size, align);
    if (!p) throw std::bad_alloc();
    return p;
}

} // namespace

namespace kuv::module {
std::int32_t allocBlocks() { return g_blocks.load(); }
std::int32_t allocBytes() { return g_bytes.load(); }
} // namespace kuv::module

void* operator new(std::size_t n) { return allocOrThrow(n, 0); }
void* operator new[](std::size_t n) { return allocOrThrow(n, 0); }
void* operator new(std::size_t n, const std::nothrow_t&) noexcept { return countedAlloc(n, 0); }
void* operator new[](std::size_t n, const std::nothrow_t&) noexcept { return countedAlloc(n, 0); }
void* operator new(std::size_t n, std::align_val_t a) { return allocOrThrow(n, std::size_t(a)); }
void* operator new[](std::size_t n, std::align_val_t a) { return allocOrThrow(n, std::size_t(a)); }
void* operator new(std::size_t n, std::align_val_t a, const std::nothrow_t&) noexcept { return countedAlloc(n, std::size_t(a)); }
void* operator new[](std::size_t n, std::align_val_t a, const std::nothrow_t&) noexcept { return countedAlloc(n, std::size_t(a)); }

void operator delete(void* p) noexcept { countedFree(p); }
void operator delete[](void* p) noexcept { countedFree(p); }
void operator delete(void* p, std::size_t) noexcept { countedFree(p); }
void operator delete[](void* p, std::size_t) noexcept { countedFree(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { countedFree(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { countedFree(p); }
void operator delete(void* p, std::align_val_t) noexcept { countedFree(p); }
void operator delete[](void* p, std::align_val_t) noexcept { countedFree(p); }
void operator delete(void* p, std::size_t, std::align_val_t) noexcept { countedFree(p); }
void operator delete[](void* p, std::size_t, std::align_val_t) noexcept { countedFree(p); }
void operator delete(void* p, std::align_val_t, const std::nothrow_t&) noexcept { countedFree(p); }
void operator delete[](void* p, std::align_val_t, const std::nothrow_t&) noexcept { countedFree(p); }
