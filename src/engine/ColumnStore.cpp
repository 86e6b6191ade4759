/*
 * Handles a column's cells beyond the inline appends: nulls, typed values, overwriting, trimming
 * and text that needs a new segment. The storage picks the one array that holds a row's value,
 * while m_null tells whether it counts. Text rows hold spans into m_bytes, where texts are only
 * added until clear().
 */
#include "ColumnStore.h"

#include "EngineError.h"

#include <cstring>

namespace engine {

void ColumnStore::setNullBit(std::size_t row, bool null)
{
    // Row 70 is bit 6 of word 1.
    const std::uint64_t bit = std::uint64_t(1) << (row & 63);
    if (null)
        *m_null.at(row >> 6) |= bit;
    else
        *m_null.at(row >> 6) &= ~bit;
}

ColumnStore::Span ColumnStore::storeTextInNewRoom(std::string_view utf8)
{
    using Bytes = decltype(m_bytes);
    const std::size_t length = utf8.size();
    std::uint64_t start = m_textEnd;
    unsigned k = Bytes::segmentOf(start);
    if (start - Bytes::segmentStart(k) + length > Bytes::segmentLength(k)) {
        // The rest of this segment is too short: give it back and start the
        // first later segment that can hold the text whole.
        m_bytes.trimSegment(k, start - Bytes::segmentStart(k));
        do
            ++k;
        while (Bytes::segmentLength(k) < length);
        start = Bytes::segmentStart(k);
    }
    // Checked after the skip, since bytes passed over use up the 32-bit offsets too.
    if (start + length >= kTextLimit)
        throw EngineError(QStringLiteral("The result is too large to be held in memory"));
    std::memcpy(m_bytes.append(start, length), utf8.data(), length);
    m_textEnd = start + length;
    return {std::uint32_t(start), std::uint32_t(length)};
}

void ColumnStore::appendNull()
{
    // A null fills a slot as well, so that one row number serves values and null bits.
    switch (m_storage) {
    case Storage::Integer:
    case Storage::DateTime:
        *m_numbers.append(m_rows) = 0;
        break;
    case Storage::Float:
        *m_reals.append(m_rows) = 0;
        break;
    case Storage::Text:
        *m_spans.append(m_rows) = {0, 0};
        break;
    }
    // Last, as it raises m_rows, the index used above.
    pushNullBit(true);
}

void ColumnStore::append(const Value& v)
{
    // If set() raises for want of text room, the row stays, as null.
    appendNull();
    set(m_rows - 1, v);
}

void ColumnStore::clear()
{
    m_rows = 0;
    m_textEnd = 0;
    m_null.rewind();
    m_numbers.rewind();
    m_reals.rewind();
    m_spans.rewind();
    m_bytes.rewind();
}

Value ColumnStore::value(std::size_t row) const
{
    if (isNull(row))
        return {};
    switch (m_storage) {
    case Storage::Integer:
        return Value::integer(integer(row));
    case Storage::DateTime:
        return Value::dateTime(integer(row));
    case Storage::Float:
        return Value::real(real(row));
    case Storage::Text:
        return Value::text(std::string(text(row)));
    }
    return {};
}

void ColumnStore::set(std::size_t row, const Value& v)
{
    if (v.isNull()) {
        // The old value stays in its slot, but value() stops at the bit.
        setNullBit(row, true);
        return;
    }
    switch (m_storage) {
    case Storage::Integer:
        *m_numbers.at(row) = v.toInteger();
        break;
    case Storage::DateTime:
        *m_numbers.at(row) = v.toDateTime();
        break;
    case Storage::Float:
        *m_reals.at(row) = v.isInteger() ? double(v.toInteger()) : v.toReal();
        break;
    // A text is stored anew even over a longer one; the old bytes stay unused until clear().
    case Storage::Text:
        *m_spans.at(row) = storeText(v.toText());
        break;
    }
    // After the store, so that a null cell stays null when storeText() raises.
    setNullBit(row, false);
}

void ColumnStore::squeeze()
{
    // Rounded up to whole words: 64 rows take 1, 65 take 2.
    m_null.trim((m_rows + 63) / 64);
    m_numbers.trim(m_storage == Storage::Integer || m_storage == Storage::DateTime ? m_rows : 0);
    m_reals.trim(m_storage == Storage::Float ? m_rows : 0);
    m_spans.trim(m_storage == Storage::Text ? m_rows : 0);
    m_bytes.trim(m_textEnd);
}

std::size_t ColumnStore::memoryUsed() const
{
    return m_null.bytes() + m_numbers.bytes() + m_reals.bytes() + m_spans.bytes() + m_bytes.bytes();
}

} // namespace engine
