#pragma once

#include "Value.h"

#include <cstddef>
#include <vector>

namespace data {

// The values of the row being edited or inserted, one per snapshot column,
// kept beside the stored row: which columns were written since editing
// began, and whether the user changed anything (the changed mark). Setting a
// new row's link key is a write that is no change of the user's.
class EditBuffer
{
public:
    // Sizes the buffer for `columns` columns, all empty and unwritten.
    void reset(std::size_t columns);

    // Starts editing a stored row: `stored(c)` gives column c's value.
    template <typename Stored> void load(Stored&& stored)
    {
        for (std::size_t c = 0; c < m_values.size(); ++c)
            m_values[c] = stored(c);
        clearMarks();
    }
    // Starts a new row: every value empty.
    void loadEmpty();
    // Forgets the written marks and the changed mark; values stay.
    void clearMarks();

    std::size_t columns() const { return m_values.size(); }
    const engine::Value& value(std::size_t column) const { return m_values[column]; }
    bool isWritten(std::size_t column) const { return m_written[column] != 0; }
    bool isModified() const { return m_modified; }

    // A change of the user's: written and marked changed.
    void write(std::size_t column, engine::Value v);
    // Written without the changed mark (a new row's link to its master).
    void preset(std::size_t column, engine::Value v);
    // The key the database gave a new row; neither written nor a change.
    void setKey(std::size_t column, engine::Value v) { m_values[column] = std::move(v); }

private:
    std::vector<engine::Value> m_values;
    std::vector<char> m_written;
    bool m_modified = false;
};

} // namespace data
