#pragma once

#include <cstddef>
#include <cstdlib>
#include <new>

#if defined(__linux__)
#include <sys/mman.h>
#endif

namespace data {

// An allocator for the arrays a dataset keeps per row (its row order and the
// order values beside it). Arrays of 2 MiB and more start on a 2 MiB boundary
// and are offered to the kernel for huge pages: a search that jumps across
// tens of megabytes then costs a cache miss per step instead of a cache miss
// and a page-table walk. Where huge pages are off, only the alignment differs.
template <typename T> class LargeArrayAllocator
{
public:
    using value_type = T;

    LargeArrayAllocator() = default;
    template <typename U> LargeArrayAllocator(const LargeArrayAllocator<U>&) noexcept {}

    T* allocate(std::size_t n)
    {
        const std::size_t bytes = n * sizeof(T);
#if defined(__linux__) && defined(MADV_HUGEPAGE)
        constexpr std::size_t kHugePage = std::size_t(2) << 20;
        if (bytes >= kHugePage) {
            const std::size_t rounded = (bytes + kHugePage - 1) & ~(kHugePage - 1);
            void* p = nullptr;
            if (posix_memalign(&p, kHugePage, rounded) != 0)
                throw std::bad_alloc();
            madvise(p, rounded, MADV_HUGEPAGE);
            return static_cast<T*>(p);
        }
#endif
        void* p = std::malloc(bytes ? bytes : 1);
        if (!p)
            throw std::bad_alloc();
        return static_cast<T*>(p);
    }

    void deallocate(T* p, std::size_t) noexcept
    {
        std::free(p);
    }

    template <typename U> bool operator==(const LargeArrayAllocator<U>&) const noexcept
    {
        return true;
    }
};

} // namespace data
