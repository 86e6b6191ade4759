#pragma once

#include "NameOrder.h"
#include "RowsByKey.h"
#include "TableWriter.h"

#include "ClassColumns.h"

#include <QString>

#include <cstdint>
#include <optional>
#include <vector>

namespace engine {
class RowReader;
}

namespace reports {

// The whole class as one table in the columns of a class spreadsheet
// (data::classHeader), so that importing it again gives the same students
// and parents: a row per student, in the order of their names, his ten
// fields, then his parents, each in the group of his status in the order
// they were entered (a second mother in "… матери 2"). The groups are those
// the class needs: a status nobody has gets none.
//
// Reads through the reader given to the constructor, which must outlive the
// export; reads raise engine::EngineError with the engine's message.
class ClassExport
{
public:
    // Reads the order of the students and the groups their parents need. A
    // parent of no status, or of one the table has no words for, goes in the
    // groups of the last kind ("ФИО родителя"), imported again as a parent
    // of no status.
    explicit ClassExport(engine::RowReader& reader);

    // The sheet's name and the file's suggested one: "Класс".
    static QString title();
    const std::vector<data::ParentGroup>& groups() const { return m_groups; }

    // The header, then a row per student; each student field by its kind
    // (the enrolment date as a date), every other cell text. Raises what the
    // reads and the writer raise.
    void write(TableWriter& out);

private:
    NameOrder m_order;
    std::vector<std::int64_t> m_students;
    std::vector<data::ParentGroup> m_groups;
    std::optional<RowsByKey> m_rows;
};

} // namespace reports
