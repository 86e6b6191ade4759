/*
 * Converts between the stored date-time text and a count of seconds, by way of day numbers
 * relative to 1970-01-01. Reading checks the shape and ranges of the text first and only then does
 * arithmetic; writing splits the seconds into day and time of day and prints the parts. The two
 * civil-day functions are each other's inverse and do not check their arguments, so callers must
 * pass a real month and day.
 */
#include "DateTimeCodec.h"

#include <cstdio>

namespace engine {

// Howard Hinnant's days_from_civil / civil_from_days, proleptic Gregorian.
std::int64_t daysFromCivil(int y, unsigned m, unsigned d)
{
    // Years are counted from March, which puts the leap day last; January and February belong to
    // the year before. 1970-01-01 gives y 1969, era 4, yoe 369, doy 306 and doe 135080, and 4 *
    // 146097 + 135080 - 719468 is 0.
    y -= m <= 2;
    // Division truncates toward zero, so negative years are shifted to round down: -1 gives era -1
    // and yoe 399, keeping yoe within 0 to 399.
    const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = static_cast<unsigned>(y - era * 400);
    const unsigned doy = (153 * (m > 2 ? m - 3 : m + 9) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + static_cast<std::int64_t>(doe) - 719468;
}

void civilFromDays(std::int64_t z, int& year, unsigned& month, unsigned& day)
{
    z += 719468;
    const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const unsigned doe = static_cast<unsigned>(z - era * 146097);
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const std::int64_t y = static_cast<std::int64_t>(yoe) + era * 400;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    day = doy - (153 * mp + 2) / 5 + 1;
    // mp counts from March as 0, so 10 and 11 are January and February, whose calendar year is one
    // later than y.
    month = mp < 10 ? mp + 3 : mp - 9;
    year = static_cast<int>(y + (month <= 2));
}

namespace {

bool digits(std::string_view s, size_t pos, size_t n, unsigned& out)
{
    // `out` is written only on success.
    if (pos + n > s.size())
        return false;
    unsigned v = 0;
    for (size_t i = pos; i < pos + n; ++i) {
        const char c = s[i];
        if (c < '0' || c > '9')
            return false;
        v = v * 10 + unsigned(c - '0');
    }
    out = v;
    return true;
}

unsigned daysInMonth(int y, unsigned m)
{
    static const unsigned len[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (m == 2 && ((y % 4 == 0 && y % 100 != 0) || y % 400 == 0))
        return 29;
    return len[m - 1];
}

// Reads "HH:MM[:SS[.fff]]" at pos to the end of s.
bool parseTime(std::string_view s, size_t pos, std::int64_t& secs)
{
    unsigned hh, mm, ss = 0;
    // The length test must precede s[pos + 2], as digits() has checked only the two characters
    // before it.
    if (!digits(s, pos, 2, hh) || pos + 2 >= s.size() || s[pos + 2] != ':' ||
        !digits(s, pos + 3, 2, mm))
        return false;
    size_t p = pos + 5;
    if (p < s.size() && s[p] == ':') {
        if (!digits(s, p + 1, 2, ss))
            return false;
        p += 3;
        if (p < s.size() && s[p] == '.') {
            ++p;
            while (p < s.size() && s[p] >= '0' && s[p] <= '9')
                ++p;
        }
    }
    // Any text left over after the time fails here, as does a second of 60.
    if (p != s.size() || hh > 23 || mm > 59 || ss > 59)
        return false;
    secs = hh * 3600 + mm * 60 + ss;
    return true;
}

} // namespace

std::optional<std::int64_t> parseStoredDateTime(std::string_view s)
{
    while (!s.empty() && s.back() == ' ')
        s.remove_suffix(1);
    std::int64_t tod = 0;
    // A colon at index 2 marks a time alone, since a date has a digit there. "06:00" becomes
    // -25569 * 86400 + 21600.
    if (s.size() >= 5 && s[2] == ':') {
        if (!parseTime(s, 0, tod))
            return std::nullopt;
        return daysFromCivil(1899, 12, 30) * 86400 + tod;
    }
    unsigned y, m, d;
    if (!digits(s, 0, 4, y) || s.size() < 10 || s[4] != '-' || !digits(s, 5, 2, m) || s[7] != '-' ||
        !digits(s, 8, 2, d))
        return std::nullopt;
    // The month range is tested first because daysInMonth() uses m - 1 as an index.
    if (m < 1 || m > 12 || d < 1 || d > daysInMonth(int(y), m))
        return std::nullopt;
    if (s.size() > 10) {
        if ((s[10] != ' ' && s[10] != 'T') || !parseTime(s, 11, tod))
            return std::nullopt;
    }
    return daysFromCivil(int(y), m, d) * 86400 + tod;
}

CivilTime civilFromSeconds(std::int64_t seconds)
{
    std::int64_t days = seconds / 86400;
    std::int64_t tod = seconds % 86400;
    // The remainder takes the sign of `seconds`: -1 gives day 0 and -1, corrected to day -1 and
    // 86399, which is 1969-12-31 23:59:59.
    if (tod < 0) {
        tod += 86400;
        --days;
    }
    CivilTime t{};
    civilFromDays(days, t.year, t.month, t.day);
    t.secondOfDay = unsigned(tod);
    return t;
}

std::int64_t secondsFromCivil(const CivilTime& time)
{
    return daysFromCivil(time.year, time.month, time.day) * 86400 + time.secondOfDay;
}

std::string formatStoredDateTime(std::int64_t seconds)
{
    const CivilTime t = civilFromSeconds(seconds);
    char buf[40];
    // A secondOfDay of 45296 prints as 12:34:56.
    std::snprintf(buf, sizeof buf, "%04d-%02u-%02u %02u:%02u:%02u", t.year, t.month, t.day,
                  t.secondOfDay / 3600, t.secondOfDay / 60 % 60, t.secondOfDay % 60);
    return buf;
}

} // namespace engine
