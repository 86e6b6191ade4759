#pragma once

#include <cstdint>
#include <span>

namespace newdb {

// A small pseudo-random generator (SplitMix64) whose sequence depends on the
// seed alone, so that the same seed gives the same database on every platform
// and standard library.
class Random
{
public:
    explicit Random(std::uint64_t seed) : m_state(seed) {}

    std::uint64_t next()
    {
        std::uint64_t z = (m_state += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }

    // A number from 0 to n - 1; n must be positive.
    int below(int n) { return int(next() % std::uint64_t(n)); }

    // A number from low to high, both included.
    int between(int low, int high) { return low + below(high - low + 1); }

    // True with a probability of percent / 100.
    bool chance(int percent) { return below(100) < percent; }

    template <typename T> const T& pick(std::span<const T> items)
    {
        return items[std::size_t(below(int(items.size())))];
    }

private:
    std::uint64_t m_state;
};

} // namespace newdb
