/*
 * Reads rows for up to 256 keys with one prepared statement and serves each key's rows from that
 * buffer. rowsOf() calls readRun() when the key is outside the buffered run, then finds the key's
 * rows by binary search. The Rows it returns refers back to this object, so reading another run
 * invalidates earlier Rows and their text.
 */
#include "RowsByKey.h"

#include <QStringList>

#include <algorithm>

namespace reports {

namespace {

QString withPlaceholders(const QString& select)
{
    QStringList marks;
    for (std::size_t i = 0; i < RowsByKey::kRun; ++i)
        marks << QStringLiteral("?");
    return select.arg(marks.join(u','));
}

} // namespace

RowsByKey::RowsByKey(engine::RowReader& reader, const QString& select)
    : m_query(reader.prepare(withPlaceholders(select)))
{
}

std::string_view RowsByKey::Rows::text(std::size_t row, int column) const
{
    // m_byKey turns a position in key order into a row in read order. With 10 columns, read row 3
    // and column 5 give cell 3 * 10 + 5 = 35.
    const Cell& cell =
        m_owner->m_cells[m_owner->m_byKey[m_first + row] * std::size_t(m_owner->m_columns) +
                         std::size_t(column)];
    if (cell.length <= 0)
        return {};
    return std::string_view(m_owner->m_text).substr(cell.offset, std::size_t(cell.length));
}

bool RowsByKey::Rows::isNull(std::size_t row, int column) const
{
    return m_owner
               ->m_cells[m_owner->m_byKey[m_first + row] * std::size_t(m_owner->m_columns) +
                         std::size_t(column)]
               .length < 0;
}

void RowsByKey::readRun(const std::vector<std::int64_t>& keys, std::size_t first)
{
    // Forgets the old run first, so that if the read raises, the next rowsOf() reads again instead
    // of using a half-filled buffer.
    m_keys = nullptr;
    m_text.clear();
    m_cells.clear();
    m_rowKeys.clear();
    const std::size_t end = std::min(keys.size(), first + kRun);
    std::vector<engine::Value> parameters;
    parameters.reserve(kRun);
    for (std::size_t i = first; i < end; ++i)
        parameters.push_back(engine::Value::integer(keys[i]));
    // The statement has kRun placeholders, so a short last run is padded.
    parameters.resize(kRun); // null matches no key
    m_query.forEach(parameters, [&](const engine::RowView& row) {
        m_columns = row.columnCount();
        m_rowKeys.push_back(row.integer(0));
        for (int c = 0; c < m_columns; ++c) {
            if (row.isNull(c)) {
                m_cells.push_back({0, -1});
                continue;
            }
            const std::string_view t = row.text(c);
            // An offset stays right when m_text reallocates as it grows; a pointer would not.
            m_cells.push_back({std::uint32_t(m_text.size()), std::int32_t(t.size())});
            m_text.append(t);
        }
    });
    m_byKey.resize(m_rowKeys.size());
    for (std::size_t i = 0; i < m_byKey.size(); ++i)
        m_byKey[i] = std::uint32_t(i);
    std::stable_sort(m_byKey.begin(), m_byKey.end(),
                     [&](std::uint32_t a, std::uint32_t b) { return m_rowKeys[a] < m_rowKeys[b]; });
    m_keys = &keys;
    m_runFirst = first;
    m_runEnd = end;
}

RowsByKey::Rows RowsByKey::rowsOf(const std::vector<std::int64_t>& keys, std::size_t index)
{
    // The list is recognised by its address, so it must not change between calls. A run starts at
    // the index asked for: index 300 reads 300 to 555.
    if (m_keys != &keys || index < m_runFirst || index >= m_runEnd)
        readRun(keys, index);
    const std::int64_t key = keys[index];
    // m_byKey is in the order of the rows' keys.
    struct ByKey
    {
        const std::vector<std::int64_t>& keys;
        bool operator()(std::uint32_t row, std::int64_t key) const { return keys[row] < key; }
        bool operator()(std::int64_t key, std::uint32_t row) const { return key < keys[row]; }
    };
    const auto [from, to] = std::equal_range(m_byKey.begin(), m_byKey.end(), key, ByKey{m_rowKeys});
    Rows rows;
    rows.m_owner = this;
    rows.m_first = std::size_t(from - m_byKey.begin());
    rows.m_count = std::size_t(to - from);
    return rows;
}

} // namespace reports
