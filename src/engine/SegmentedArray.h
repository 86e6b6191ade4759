#pragma once

#include "LargeArrayAllocator.h"

#include <bit>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <new>
#include <type_traits>
#include <vector>

namespace engine {

// An array that grows in segments of doubling length, so that what it holds
// never moves while it grows: filling it writes each element once, with none
// of the copying (and none of the second set of fresh pages) that a growing
// vector costs. Segment k holds 2^(Shift+k) elements and starts at element
// (2^k - 1) << Shift. A segment is allocated whole and left untouched, so the
// pages of its unused tail cost nothing until trim() gives them back.
//
// The array does not count its elements: the owner says which index it
// appends at (always one past the last one appended) and how many it holds
// when it trims.
template <typename T, unsigned Shift> class SegmentedArray
{
    static_assert(std::is_trivially_copyable_v<T>);

public:
    SegmentedArray() = default;
    ~SegmentedArray() { clear(); }
    SegmentedArray(const SegmentedArray& other) { copyFrom(other); }
    SegmentedArray& operator=(const SegmentedArray& other)
    {
        if (this != &other) {
            clear();
            copyFrom(other);
        }
        return *this;
    }
    SegmentedArray(SegmentedArray&& other) noexcept
        : m_seg(std::move(other.m_seg)), m_next(other.m_next), m_limit(other.m_limit)
    {
        other.m_seg.clear();
        other.m_next = other.m_limit = nullptr;
    }
    SegmentedArray& operator=(SegmentedArray&& other) noexcept
    {
        if (this != &other) {
            clear();
            m_seg = std::move(other.m_seg);
            m_next = other.m_next;
            m_limit = other.m_limit;
            other.m_seg.clear();
            other.m_next = other.m_limit = nullptr;
        }
        return *this;
    }

    static unsigned segmentOf(std::size_t i)
    {
        return unsigned(std::bit_width((i >> Shift) + 1)) - 1;
    }
    static std::size_t segmentStart(unsigned k) { return ((std::size_t(1) << k) - 1) << Shift; }
    static std::size_t segmentLength(unsigned k) { return std::size_t(1) << (Shift + k); }

    // Element i, which must have been appended.
    T* at(std::size_t i) const
    {
        const unsigned k = segmentOf(i);
        return m_seg[k].data + (i - segmentStart(k));
    }

    // Room for the n elements [i, i + n), which must lie in one segment, i
    // being one past the last element appended; returns the first. Raises
    // std::bad_alloc.
    T* append(std::size_t i, std::size_t n = 1)
    {
        if (n <= std::size_t(m_limit - m_next)) [[likely]] {
            T* p = m_next;
            m_next += n;
            return p;
        }
        return appendInNewRoom(i, n);
    }

    // Forgets every element appended, keeping the segments: appending starts
    // again at element 0 and allocates nothing until it goes past them.
    void rewind() { forgetCursor(); }

    // How many elements the next append() takes without allocating.
    std::size_t spare() const { return std::size_t(m_limit - m_next); }

    // Gives back the room of segment k beyond its first `used` elements.
    void trimSegment(unsigned k, std::size_t used)
    {
        if (k >= m_seg.size() || m_seg[k].capacity <= used)
            return;
        Segment& s = m_seg[k];
        forgetCursor();
        if (used == 0) {
            std::free(s.data);
            s = Segment{};
            return;
        }
        // Shrinking never fails in practice; keep the larger block if it does.
        if (T* p = static_cast<T*>(std::realloc(s.data, used * sizeof(T)))) {
            s.data = p;
            s.capacity = used;
        }
    }

    // Gives back everything beyond the first `used` elements.
    void trim(std::size_t used)
    {
        const unsigned last = used ? segmentOf(used - 1) : 0;
        for (unsigned k = last + 1; k < m_seg.size(); ++k)
            trimSegment(k, 0);
        if (m_seg.size() > last + 1)
            m_seg.resize(last + 1);
        if (!m_seg.empty())
            trimSegment(last, used ? used - segmentStart(last) : 0);
        m_seg.shrink_to_fit();
        forgetCursor();
    }

    std::size_t bytes() const
    {
        std::size_t total = m_seg.capacity() * sizeof(Segment);
        for (const Segment& s : m_seg)
            total += s.capacity * sizeof(T);
        return total;
    }

    void clear()
    {
        for (Segment& s : m_seg)
            std::free(s.data);
        m_seg.clear();
        forgetCursor();
    }

private:
    struct Segment
    {
        T* data = nullptr;
        std::size_t capacity = 0;
    };

    void forgetCursor() { m_next = m_limit = nullptr; }

    T* appendInNewRoom(std::size_t i, std::size_t n)
    {
        const unsigned k = segmentOf(i);
        const std::size_t offset = i - segmentStart(k);
        if (k >= m_seg.size())
            m_seg.resize(k + 1);
        Segment& s = m_seg[k];
        if (offset + n > s.capacity)
            grow(s, k, offset + n);
        m_next = s.data + offset + n;
        m_limit = s.data + s.capacity;
        return s.data + offset;
    }

    static void grow(Segment& s, unsigned k, std::size_t needed)
    {
        std::size_t capacity = segmentLength(k);
        if (!s.data) {
            s.data = static_cast<T*>(allocateLarge(capacity * sizeof(T)));
            s.capacity = capacity;
            return;
        }
        // A trimmed segment that is written again grows by doubling, as a
        // vector would.
        if (s.capacity * 2 < capacity)
            capacity = s.capacity * 2 < needed ? needed : s.capacity * 2;
        T* p = static_cast<T*>(std::realloc(s.data, capacity * sizeof(T)));
        if (!p)
            throw std::bad_alloc();
        s.data = p;
        s.capacity = capacity;
    }

    void copyFrom(const SegmentedArray& other)
    {
        m_seg.resize(other.m_seg.size());
        for (std::size_t k = 0; k < m_seg.size(); ++k) {
            const Segment& from = other.m_seg[k];
            if (!from.capacity)
                continue;
            m_seg[k].data = static_cast<T*>(std::malloc(from.capacity * sizeof(T)));
            if (!m_seg[k].data) {
                clear();
                throw std::bad_alloc();
            }
            m_seg[k].capacity = from.capacity;
            std::memcpy(m_seg[k].data, from.data, from.capacity * sizeof(T));
        }
    }

    std::vector<Segment> m_seg;
    // Where the next element goes and where its segment's room ends: appending
    // within a segment costs a comparison and a store.
    T* m_next = nullptr;
    T* m_limit = nullptr;
};

} // namespace engine
