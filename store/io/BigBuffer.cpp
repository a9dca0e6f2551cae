#include "store/io/BigBuffer.h"

#include <new>

#ifdef __linux__
#include <sys/mman.h>
#include <unistd.h>
#endif

namespace {
// Below this, a buffer is an ordinary heap block: a huge page would waste more than it saves.
constexpr std::size_t HugeThreshold = std::size_t(4) << 20;
constexpr std::size_t HugePage = std::size_t(2) << 20;
} // namespace

void BigRelease::operator()(char* data) const noexcept {
#ifdef __linux__
    if (region) {
        ::munmap(region, mappedBytes);
        return;
    }
#endif
    delete[] data;
}

#ifdef __linux__
namespace {
std::size_t hugeLength(std::size_t bytes) {
    // Rounded up to whole huge pages, so that the last one is not left to small pages.
    return (bytes + HugePage - 1) & ~(HugePage - 1);
}
} // namespace
#endif

void* allocateBigBlock(std::size_t bytes) {
#ifdef __linux__
    if (bytes >= HugeThreshold) {
        const std::size_t length = hugeLength(bytes);
        void* p =
            ::mmap(nullptr, length, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (p == MAP_FAILED)
            throw std::bad_alloc();
        // Only advice: without transparent huge pages the memory is what new[] would give.
        ::madvise(p, length, MADV_HUGEPAGE);
        return p;
    }
#endif
    return ::operator new(bytes);
}

void releaseBigBlock(void* block, [[maybe_unused]] std::size_t bytes) noexcept {
#ifdef __linux__
    if (bytes >= HugeThreshold) {
        ::munmap(block, hugeLength(bytes));
        return;
    }
#endif
    ::operator delete(block);
}

BigBuffer allocateBig(std::size_t bytes) {
#ifdef __linux__
    if (bytes >= HugeThreshold) {
        void* p = allocateBigBlock(bytes);
        return BigBuffer(static_cast<char*>(p), BigRelease{p, hugeLength(bytes), false});
    }
#endif
    return BigBuffer(new char[bytes]);
}

void ownPages(const BigBuffer& buffer) {
    const BigRelease& r = buffer.get_deleter();
    if (!r.fileBacked)
        return;
#ifdef __linux__
    // Writing a page of a private mapping gives the process its own copy of it.
    const std::size_t page = std::size_t(::sysconf(_SC_PAGESIZE));
    auto* bytes = static_cast<volatile char*>(r.region);
    for (std::size_t at = 0; at < r.mappedBytes; at += page)
        bytes[at] = bytes[at];
#endif
}
