/*
 * Fills and marks the buffer; write() and preset() index the vectors directly, so reset() has to
 * size them for the column first.
 */
#include "EditBuffer.h"

#include <algorithm>

namespace data {

void EditBuffer::reset(std::size_t columns)
{
    m_values.assign(columns, engine::Value());
    m_written.assign(columns, 0);
    m_modified = false;
}

void EditBuffer::loadEmpty()
{
    // Keeps the column count, so a new row needs no further reset().
    std::fill(m_values.begin(), m_values.end(), engine::Value());
    clearMarks();
}

void EditBuffer::clearMarks()
{
    std::fill(m_written.begin(), m_written.end(), 0);
    m_modified = false;
}

void EditBuffer::write(std::size_t column, engine::Value v)
{
    m_values[column] = std::move(v);
    m_written[column] = 1;
    m_modified = true;
}

void EditBuffer::preset(std::size_t column, engine::Value v)
{
    m_values[column] = std::move(v);
    m_written[column] = 1;
}

} // namespace data
