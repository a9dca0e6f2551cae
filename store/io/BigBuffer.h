#pragma once

#include <cstddef>
#include <memory>

// Memory for the buffers of whole files and the tables built from them, hundreds of MB that are
// filled once, front to back. Large ones come from the system in huge pages where it gives them:
// filling 300 MB of ordinary pages costs some 75,000 page faults, each a trip into the kernel
// that zeroes 4 KiB, and on a busy virtual machine those faults, not the copy, are the cost of
// reading a file. Small ones come from the heap.
struct BigRelease {
    void* region = nullptr; // what was mapped; nullptr: the memory came from new[]
    std::size_t mappedBytes = 0;
    bool fileBacked = false; // some pages are a file's, shared with it until written
    void operator()(char* data) const noexcept;
};
using BigBuffer = std::unique_ptr<char[], BigRelease>;

// Uninitialised memory of that many bytes; throws std::bad_alloc when there is none.
BigBuffer allocateBig(std::size_t bytes);

// Makes the file's pages of a buffer the process's own, so that another program (or a save in
// place) that changes or shortens the file no longer changes or takes away its bytes.
void ownPages(const BigBuffer& buffer);

// Raw memory as allocateBig gives it, for containers that grow to hundreds of MB (the per-row
// vectors of a table): large blocks in huge pages, small ones from the heap.
void* allocateBigBlock(std::size_t bytes);
void releaseBigBlock(void* block, std::size_t bytes) noexcept;

template <class T> struct BigAllocator {
    using value_type = T;
    BigAllocator() = default;
    template <class U> BigAllocator(const BigAllocator<U>&) noexcept {}
    T* allocate(std::size_t n) { return static_cast<T*>(allocateBigBlock(n * sizeof(T))); }
    void deallocate(T* p, std::size_t n) noexcept { releaseBigBlock(p, n * sizeof(T)); }
    template <class U> bool operator==(const BigAllocator<U>&) const noexcept { return true; }
};
