#pragma once

#include <string>

namespace newdb {

// "INSERT INTO Student (Surnames, ...) VALUES (?1, ...)": every column but
// ID, in the file's order, each bound by its number.
std::string studentInsert();

} // namespace newdb
