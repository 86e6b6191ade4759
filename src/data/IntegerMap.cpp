#include "IntegerMap.h"

#include <algorithm>
#include <bit>

namespace data {

namespace {

// The array is kept at most three quarters full, so that a search of a key
// that is not held meets an empty place soon.
constexpr std::size_t kSmallest = 16;

std::size_t slotsFor(std::size_t count)
{
    return std::bit_ceil(std::max(kSmallest, count + count / 3 + 1));
}

} // namespace

bool IntegerMap::insert(qint64 key, std::uint32_t value)
{
    if ((m_size + 1) * 4 > m_slots.size() * 3)
        rehash(slotsFor(std::max(m_size + 1, m_slots.size())));
    for (std::size_t i = slotOf(key);; i = (i + 1) & mask()) {
        Slot& s = m_slots[i];
        if (s.used) {
            if (s.key == key)
                return false;
            continue;
        }
        s = {key, value, true};
        ++m_size;
        return true;
    }
}

void IntegerMap::reserve(std::size_t count)
{
    if (count * 4 > m_slots.size() * 3)
        rehash(slotsFor(count));
}

void IntegerMap::clear()
{
    m_slots = std::vector<Slot>();
    m_size = 0;
    m_shift = 64;
}

void IntegerMap::rehash(std::size_t slots)
{
    std::vector<Slot> old(slots);
    old.swap(m_slots);
    m_shift = unsigned(64 - std::countr_zero(slots));
    for (const Slot& s : old) {
        if (!s.used)
            continue;
        std::size_t i = slotOf(s.key);
        while (m_slots[i].used)
            i = (i + 1) & mask();
        m_slots[i] = s;
    }
}

} // namespace data
