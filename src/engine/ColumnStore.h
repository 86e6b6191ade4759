#pragma once

#include "FieldKind.h"
#include "SegmentedArray.h"
#include "Value.h"

#include <cstdint>
#include <cstring>
#include <string_view>

namespace engine {

// The cells of one column of a snapshot, held compactly: integers and
// date-times as 64-bit numbers, fractions as doubles, text as UTF-8 in one
// segmented buffer per column, and one null bit per cell. Rows are only ever
// appended or overwritten; a row's number never changes. Growing never moves
// cells already held, but a view returned by text() may end with the next
// set() or append() of the store.
class ColumnStore
{
public:
    explicit ColumnStore(Storage storage = Storage::Text) : m_storage(storage) {}

    Storage storage() const { return m_storage; }
    std::size_t size() const { return m_rows; }

    bool isNull(std::size_t row) const { return (*m_null.at(row >> 6) >> (row & 63)) & 1u; }
    std::int64_t integer(std::size_t row) const { return *m_numbers.at(row); }
    double real(std::size_t row) const { return *m_reals.at(row); }
    std::string_view text(std::size_t row) const
    {
        const Span s = *m_spans.at(row);
        if (s.length == 0)
            return {};
        return std::string_view(m_bytes.at(s.offset), s.length);
    }

    // The cell as a value (null, integer, real, date-time or text).
    Value value(std::size_t row) const;

    // Appending is what a read does for every cell, so it stays inline: in the
    // usual case a few comparisons, stores and one copy of the text.
    void appendNull();
    void appendInteger(std::int64_t v)
    {
        *m_numbers.append(m_rows) = v;
        pushNullBit(false);
    }
    void appendReal(double v)
    {
        *m_reals.append(m_rows) = v;
        pushNullBit(false);
    }
    void appendText(std::string_view utf8)
    {
        const Span s = storeText(utf8);
        *m_spans.append(m_rows) = s;
        pushNullBit(false);
    }
    void append(const Value& v);
    // Appends the cell `row` of `from`, a store of the same storage.
    void appendFrom(const ColumnStore& from, std::size_t row)
    {
        if (from.isNull(row)) {
            appendNull();
            return;
        }
        switch (m_storage) {
        case Storage::Integer:
        case Storage::DateTime:
            appendInteger(from.integer(row));
            return;
        case Storage::Float:
            appendReal(from.real(row));
            return;
        case Storage::Text:
            appendText(from.text(row));
            return;
        }
    }

    // Empties the store, keeping its memory for the rows appended next.
    void clear();

    // Overwrites a cell. The value must suit the storage (an integer for
    // integer storage, and so on) or be null.
    void set(std::size_t row, const Value& v);

    // Gives back the room that growing left unused; called once a read is done.
    // Appending afterwards is allowed.
    void squeeze();

    // Bytes held, for the memory figures of the benchmarks.
    std::size_t memoryUsed() const;

private:
    struct Span
    {
        std::uint32_t offset;
        std::uint32_t length;
    };
    // Texts end below 4 GiB in a column's buffer, so that spans stay small.
    static constexpr std::uint64_t kTextLimit = std::uint64_t(1) << 32;

    void pushNullBit(bool null)
    {
        if ((m_rows & 63) == 0)
            *m_null.append(m_rows >> 6) = 0;
        if (null)
            *m_null.at(m_rows >> 6) |= std::uint64_t(1) << (m_rows & 63);
        ++m_rows;
    }
    void setNullBit(std::size_t row, bool null);
    Span storeText(std::string_view utf8)
    {
        const std::size_t length = utf8.size();
        if (length == 0)
            return {0, 0};
        if (length <= m_bytes.spare() && m_textEnd + length < kTextLimit) [[likely]] {
            std::memcpy(m_bytes.append(m_textEnd, length), utf8.data(), length);
            const Span s{std::uint32_t(m_textEnd), std::uint32_t(length)};
            m_textEnd += length;
            return s;
        }
        return storeTextInNewRoom(utf8);
    }
    Span storeTextInNewRoom(std::string_view utf8);

    Storage m_storage;
    std::size_t m_rows = 0;
    std::uint64_t m_textEnd = 0; // where the next text goes in m_bytes
    SegmentedArray<std::uint64_t, 4> m_null;
    SegmentedArray<std::int64_t, 7> m_numbers;
    SegmentedArray<double, 7> m_reals;
    SegmentedArray<Span, 7> m_spans;
    // A text never straddles two segments: one that does not fit in the rest
    // of a segment starts the next one that can hold it.
    SegmentedArray<char, 12> m_bytes;
};

} // namespace engine
