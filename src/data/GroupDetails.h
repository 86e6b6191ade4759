#pragma once

#include "GroupColumns.h"
#include "Value.h"

#include <QString>
#include <QStringList>

#include <array>

namespace engine {
class Connection;
}

namespace data {

// The group's details the file keeps (the one row of Group_details, from
// version 3 of the file): its texts in the order of engine::kGroupColumns,
// and the values they were read from, to tell another program's change made
// meanwhile from none.
struct GroupDetails
{
    std::array<QString, engine::kGroupColumns.size()> texts;
    std::array<engine::Value, engine::kGroupColumns.size()> stored;
    bool rowExists = false; // another program may have deleted the row

    // "Группа: 11 «А»", a line for each detail that is not empty, in order.
    QStringList lines() const;
};

// Whether the file at `conn` keeps the group's details: it is of version 3 or
// later.
bool keepsGroupDetails(const engine::Connection& conn);

// The group's details as the file holds them; a missing value reads as the
// empty text. Raises EngineError for a file that keeps none, saying so, and
// as every read does.
GroupDetails readGroupDetails(engine::Connection& conn);

// Stores `texts` as the group's details in one write (the empty text as a
// missing value), over `asRead` as readGroupDetails() gave them; nothing when
// nothing changed. Raises EngineError for a file that keeps none, and as
// every write does: for a file that can only be read, and when another
// program changed a detail being changed since `asRead` was read; nothing is
// written then.
void saveGroupDetails(engine::Connection& conn, const GroupDetails& asRead,
                      const std::array<QString, engine::kGroupColumns.size()>& texts);

} // namespace data
