#pragma once

#include <QtGlobal>

#include <cstdint>
#include <vector>

namespace data {

// A hash from 64-bit integers to row numbers, held in one flat array: a
// look-up reads one place of memory where a node-based hash follows a chain
// of pointers, and adding a key allocates nothing until the array grows.
// Keys are only ever added; clear() forgets them all.
class IntegerMap
{
public:
    // The number held for `key`, or -1.
    qint64 find(qint64 key) const
    {
        if (m_size == 0)
            return -1;
        for (std::size_t i = slotOf(key);; i = (i + 1) & mask()) {
            const Slot& s = m_slots[i];
            if (!s.used)
                return -1;
            if (s.key == key)
                return s.value;
        }
    }
    bool contains(qint64 key) const { return find(key) >= 0; }

    // Holds `value` for `key` unless a number is held for it already; returns
    // whether it was added.
    bool insert(qint64 key, std::uint32_t value);

    // Room for `count` keys without growing.
    void reserve(std::size_t count);
    // Forgets every key and gives the array back.
    void clear();

    std::size_t size() const { return m_size; }
    std::size_t memoryUsed() const { return m_slots.capacity() * sizeof(Slot); }

private:
    struct Slot
    {
        qint64 key = 0;
        std::uint32_t value = 0;
        bool used = false;
    };

    std::size_t mask() const { return m_slots.size() - 1; }
    // Fibonacci hashing: keys that follow one another (a table's IDs) spread
    // over the whole array.
    std::size_t slotOf(qint64 key) const
    {
        return std::size_t((std::uint64_t(key) * 0x9E3779B97F4A7C15ull) >> m_shift);
    }
    // Moves every key into an array of `slots` places, a power of two.
    void rehash(std::size_t slots);

    std::vector<Slot> m_slots;
    std::size_t m_size = 0;
    unsigned m_shift = 64;
};

} // namespace data
