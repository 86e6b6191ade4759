#pragma once

#include "FieldKind.h"
#include "Value.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace engine {

// The cells of one column of a snapshot, held compactly: integers and
// date-times as 64-bit numbers, fractions as doubles, text as UTF-8 in one
// buffer per column, and one null bit per cell. Rows are only ever appended or
// overwritten; a row's number never changes.
class ColumnStore
{
public:
    explicit ColumnStore(Storage storage = Storage::Text) : m_storage(storage) {}

    Storage storage() const { return m_storage; }
    std::size_t size() const { return m_rows; }
    void reserve(std::size_t rows);

    bool isNull(std::size_t row) const { return (m_null[row >> 6] >> (row & 63)) & 1u; }
    std::int64_t integer(std::size_t row) const { return m_numbers[row]; }
    double real(std::size_t row) const { return m_reals[row]; }
    std::string_view text(std::size_t row) const
    {
        const Span s = m_spans[row];
        return std::string_view(m_bytes.data() + s.offset, s.length);
    }

    // The cell as a value (null, integer, real, date-time or text).
    Value value(std::size_t row) const;

    void appendNull();
    void appendInteger(std::int64_t v);
    void appendReal(double v);
    void appendText(std::string_view utf8);
    void append(const Value& v);

    // Overwrites a cell. The value must suit the storage (an integer for
    // integer storage, and so on) or be null.
    void set(std::size_t row, const Value& v);

    // Gives back the room that growing left unused; called once a read is done.
    void squeeze();

    // Bytes held, for the memory figures of the benchmarks.
    std::size_t memoryUsed() const;

private:
    struct Span
    {
        std::uint32_t offset;
        std::uint32_t length;
    };
    void pushNullBit(bool null);
    void setNullBit(std::size_t row, bool null);
    Span storeText(std::string_view utf8);

    Storage m_storage;
    std::size_t m_rows = 0;
    std::vector<std::uint64_t> m_null;
    std::vector<std::int64_t> m_numbers;
    std::vector<double> m_reals;
    std::vector<Span> m_spans;
    std::string m_bytes;
};

} // namespace engine
