#pragma once

#include <array>

namespace engine {

// One of the columns of the table Parents that hold what is known of a
// parent, with the spelling the add-student insert gives it (names are
// matched without regard to case, so both are one column).
struct ParentColumn
{
    const char* name;
    const char* insertName;
};

// The parent's surname, name, middle name, phone and information, in the
// order of the file; his student and his status follow them in the file.
inline constexpr std::array<ParentColumn, 5> kParentColumns = {{
    {"SurnameP", "SurnameP"},
    {"NameP", "NameP"},
    {"Middle_NameP", "Middle_nameP"},
    {"Phohe", "Phohe"},
    {"Data", "Data"},
}};

} // namespace engine
