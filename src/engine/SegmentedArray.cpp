/*
 * Allocates raw memory for array segments, aligning blocks of 2 MiB or more to that size so that
 * huge pages can back them; std::free() releases either kind.
 */
#include "SegmentedArray.h"

#if defined(__linux__)
#include <sys/mman.h>
#endif

namespace engine::detail {

void* allocateSegment(std::size_t bytes)
{
#if defined(__linux__) && defined(MADV_HUGEPAGE)
    constexpr std::size_t kHugePage = std::size_t(2) << 20;
    if (bytes >= kHugePage) {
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
    return p;
}

} // namespace engine::detail
