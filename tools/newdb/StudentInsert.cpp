/*
 * Derives the Student insert's text from engine::kStudentColumns, whose order fixes each
 * parameter's number.
 */
#include "StudentInsert.h"

#include "StudentColumns.h"

namespace newdb {

std::string studentInsert()
{
    std::string columns, values;
    for (std::size_t i = 0; i < engine::kStudentColumns.size(); ++i) {
        columns += (i ? ", " : "") + std::string(engine::kStudentColumns[i].name);
        // SQLite numbers parameters from 1, so entry 0 becomes ?1.
        values += (i ? ", ?" : "?") + std::to_string(i + 1);
    }
    return "INSERT INTO Student (" + columns + ") VALUES (" + values + ")";
}

} // namespace newdb
