#pragma once

#include <array>

namespace engine {

// One column of the table Group_details (from version 3 of the file), with
// what the program calls it.
struct GroupColumn
{
    const char* name;    // as the file declares it ("Tutor")
    int size;            // the most characters it holds
    const char* caption; // the group's window's label and the history's word (UTF-8)
};

// The group's details, one row of the table Group_details (its key ID is 1),
// in the order of the file, of the group's window and of a report's first
// page.
inline constexpr std::array<GroupColumn, 4> kGroupColumns{{
    {"Group_name", 100, "Группа"},
    {"Tutor", 100, "Куратор"},
    {"School", 255, "Учебное заведение"},
    {"School_year", 20, "Учебный год"},
}};

} // namespace engine
