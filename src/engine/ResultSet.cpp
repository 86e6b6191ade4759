/*
 * Finds a result's column by name and totals the memory of its cells; the column descriptions are
 * left out of that total.
 */
#include "ResultSet.h"

namespace engine {

int ResultSet::indexOf(const QString& name) const
{
    for (std::size_t i = 0; i < columns.size(); ++i)
        if (columns[i].name.compare(name, Qt::CaseInsensitive) == 0)
            return int(i);
    return -1;
}

std::size_t ResultSet::memoryUsed() const
{
    std::size_t total = 0;
    for (const auto& c : cells)
        total += c.memoryUsed() + sizeof(ColumnStore);
    return total;
}

} // namespace engine
