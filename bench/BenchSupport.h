#pragma once

#include <chrono>
#include <cstdio>
#include <string>

// What the benchmarks share: their clock, and what the kernel tells of the
// process's memory.
namespace bench {

using Clock = std::chrono::steady_clock;

inline double seconds(Clock::duration d)
{
    return std::chrono::duration<double>(d).count();
}

// A field of /proc/self/status in bytes ("VmHWM", "VmRSS"); -1 where it is
// missing.
inline long statusBytes(const char* field)
{
    long kb = -1;
    if (FILE* f = std::fopen("/proc/self/status", "r")) {
        const std::string pattern = std::string(field) + ": %ld";
        char line[256];
        while (std::fgets(line, sizeof line, f))
            if (std::sscanf(line, pattern.c_str(), &kb) == 1)
                break;
        std::fclose(f);
    }
    return kb < 0 ? -1 : kb * 1024;
}

} // namespace bench
