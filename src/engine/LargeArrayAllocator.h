#pragma once

#include <cstddef>
#include <cstdlib>
#include <new>

namespace engine {

// Memory for a large block that is filled from start to end soon after it is
// taken (a segment of a snapshot column, a dataset's row order), to be
// released with std::free. Blocks of 2 MiB and more start on a 2 MiB boundary
// and are offered to the kernel for huge pages: filling one then takes a few
// hundred page faults instead of tens of thousands, and a search that jumps
// across it a cache miss per step instead of a cache miss and a page-table
// walk. The pages of smaller ones are asked for in one call. Where the kernel
// offers neither, only the alignment differs. Raises std::bad_alloc.
void* allocateLarge(std::size_t bytes);

// A standard allocator over allocateLarge(), for the arrays a dataset keeps
// per row.
template <typename T> class LargeArrayAllocator
{
public:
    using value_type = T;

    LargeArrayAllocator() = default;
    template <typename U> LargeArrayAllocator(const LargeArrayAllocator<U>&) noexcept {}

    T* allocate(std::size_t n) { return static_cast<T*>(allocateLarge(n * sizeof(T))); }
    void deallocate(T* p, std::size_t) noexcept { std::free(p); }

    template <typename U> bool operator==(const LargeArrayAllocator<U>&) const noexcept
    {
        return true;
    }
};

} // namespace engine
