#pragma once

#include "RowReader.h"

#include <QString>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace reports {

// The rows of a statement for a list of keys, read a run of keys at a time.
//
// A report that lists students in the order of their names reads each
// student's row by its key. One read per key costs the engine a lock, a look
// at the file and an unlock every time, several times what reading the row
// costs; one read for a run of keys shares that among them, and still holds
// no lock between runs. The rows of the last run are kept (as text) until
// another run is read.
class RowsByKey
{
public:
    static constexpr std::size_t kRun = 256;

    // `select` yields the key as its first column and has "%1" where the
    // keys' placeholders go: "SELECT ID, ... FROM Student WHERE ID IN (%1)".
    // Raises what preparing raises.
    RowsByKey(engine::RowReader& reader, const QString& select);

    // The rows of one key, in the order the statement gives them.
    class Rows
    {
    public:
        std::size_t size() const { return m_count; }
        bool isEmpty() const { return m_count == 0; }
        // Cell `column` of row `row` (0 <= row < size()); empty when null.
        std::string_view text(std::size_t row, int column) const;
        bool isNull(std::size_t row, int column) const;

    private:
        friend class RowsByKey;
        const RowsByKey* m_owner = nullptr;
        std::size_t m_first = 0;
        std::size_t m_count = 0;
    };

    // The rows whose key is keys[index]. Reads the run keys[index] to
    // keys[index + kRun - 1] first, unless keys[index] was in the run read
    // last. Raises what the read raises.
    Rows rowsOf(const std::vector<std::int64_t>& keys, std::size_t index);

private:
    struct Cell
    {
        std::uint32_t offset;
        std::int32_t length; // -1 for null
    };

    void readRun(const std::vector<std::int64_t>& keys, std::size_t first);

    engine::RowReader::Query m_query;
    int m_columns = 0;
    // The run read last: which keys, and their rows.
    const std::vector<std::int64_t>* m_keys = nullptr;
    std::size_t m_runFirst = 0, m_runEnd = 0;
    std::string m_text;                 // every cell's text, one after the other
    std::vector<Cell> m_cells;          // m_columns per row, in the order read
    std::vector<std::uint32_t> m_byKey; // rows ordered by key, read order kept
    std::vector<std::int64_t> m_rowKeys;
};

} // namespace reports
