#include "LargeArrayAllocator.h"

#include <cstdint>

#if defined(__linux__)
#include <sys/mman.h>
#endif

namespace engine {

namespace {

// Segments are filled from start to end right after they are taken, so their
// pages are all touched soon. Asking the kernel for them in one call costs far
// less than taking one page fault per 4 KiB page, most of all in a virtual
// machine. Only advice: an older kernel refuses it and nothing changes.
void populate([[maybe_unused]] void* p, [[maybe_unused]] std::size_t bytes)
{
#if defined(__linux__) && defined(MADV_POPULATE_WRITE)
    constexpr std::size_t kPage = 4096;
    constexpr std::size_t kWorthIt = 16 * kPage;
    if (bytes < kWorthIt)
        return;
    // madvise wants a page-aligned start; the partial first page is left to
    // fault on its own.
    const auto start = (reinterpret_cast<std::uintptr_t>(p) + kPage - 1) & ~(kPage - 1);
    const auto end = (reinterpret_cast<std::uintptr_t>(p) + bytes) & ~(kPage - 1);
    if (end > start)
        madvise(reinterpret_cast<void*>(start), end - start, MADV_POPULATE_WRITE);
#endif
}

} // namespace

void* allocateLarge(std::size_t bytes)
{
    if (bytes == 0)
        bytes = 1;
#if defined(__linux__) && defined(MADV_HUGEPAGE)
    constexpr std::size_t kHugePage = std::size_t(2) << 20;
    if (bytes >= kHugePage) {
        // Whole huge pages, so that the last one is not shared with a block
        // that would keep it from being given back.
        bytes = (bytes + kHugePage - 1) & ~(kHugePage - 1);
        void* p = nullptr;
        if (posix_memalign(&p, kHugePage, bytes) != 0)
            throw std::bad_alloc();
        // Only advice: where huge pages are off, nothing changes.
        madvise(p, bytes, MADV_HUGEPAGE);
        return p;
    }
#endif
    void* p = std::malloc(bytes);
    if (!p)
        throw std::bad_alloc();
    populate(p, bytes);
    return p;
}

} // namespace engine
