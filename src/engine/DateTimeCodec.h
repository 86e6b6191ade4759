#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace engine {

// Date-times are held as seconds from 1970-01-01 00:00:00 in the calendar of
// the values themselves (no time zone), and stored in the file as the text
// "YYYY-MM-DD HH:MM:SS", which round-trips exactly to the second.

// Reads "YYYY-MM-DD", "YYYY-MM-DD HH:MM", "YYYY-MM-DD HH:MM:SS" (a "T" may stand
// for the blank, fractions of a second are dropped) or "HH:MM[:SS]" (a time on
// 1899-12-30). Returns nothing for any other text.
std::optional<std::int64_t> parseStoredDateTime(std::string_view text);

std::string formatStoredDateTime(std::int64_t seconds);

std::int64_t daysFromCivil(int year, unsigned month, unsigned day);
void civilFromDays(std::int64_t days, int& year, unsigned& month, unsigned& day);

// Seconds since the epoch of the stored form split into the calendar day and
// the seconds of that day (0 to 86,399), also before the epoch.
struct CivilTime
{
    int year;
    unsigned month;
    unsigned day;
    unsigned secondOfDay;
};
CivilTime civilFromSeconds(std::int64_t seconds);
// The reverse: the seconds of a calendar day and a time of that day.
std::int64_t secondsFromCivil(const CivilTime& time);

} // namespace engine
