#include "ColumnStore.h"

#include "EngineError.h"

#include <limits>

namespace engine {

void ColumnStore::reserve(std::size_t rows)
{
    m_null.reserve((rows + 63) / 64);
    switch (m_storage) {
    case Storage::Integer:
    case Storage::DateTime: m_numbers.reserve(rows); break;
    case Storage::Float: m_reals.reserve(rows); break;
    case Storage::Text: m_spans.reserve(rows); break;
    }
}

void ColumnStore::pushNullBit(bool null)
{
    if ((m_rows & 63) == 0)
        m_null.push_back(0);
    if (null)
        m_null.back() |= std::uint64_t(1) << (m_rows & 63);
    ++m_rows;
}

void ColumnStore::setNullBit(std::size_t row, bool null)
{
    const std::uint64_t bit = std::uint64_t(1) << (row & 63);
    if (null)
        m_null[row >> 6] |= bit;
    else
        m_null[row >> 6] &= ~bit;
}

ColumnStore::Span ColumnStore::storeText(std::string_view utf8)
{
    if (m_bytes.size() + utf8.size() > std::numeric_limits<std::uint32_t>::max())
        throw EngineError(QStringLiteral("The result is too large to be held in memory"));
    const Span s{std::uint32_t(m_bytes.size()), std::uint32_t(utf8.size())};
    m_bytes.append(utf8);
    return s;
}

void ColumnStore::appendNull()
{
    switch (m_storage) {
    case Storage::Integer:
    case Storage::DateTime: m_numbers.push_back(0); break;
    case Storage::Float: m_reals.push_back(0); break;
    case Storage::Text: m_spans.push_back({0, 0}); break;
    }
    pushNullBit(true);
}

void ColumnStore::appendInteger(std::int64_t v)
{
    m_numbers.push_back(v);
    pushNullBit(false);
}

void ColumnStore::appendReal(double v)
{
    m_reals.push_back(v);
    pushNullBit(false);
}

void ColumnStore::appendText(std::string_view utf8)
{
    m_spans.push_back(storeText(utf8));
    pushNullBit(false);
}

void ColumnStore::append(const Value& v)
{
    appendNull();
    set(m_rows - 1, v);
}

Value ColumnStore::value(std::size_t row) const
{
    if (isNull(row))
        return {};
    switch (m_storage) {
    case Storage::Integer: return Value::integer(m_numbers[row]);
    case Storage::DateTime: return Value::dateTime(m_numbers[row]);
    case Storage::Float: return Value::real(m_reals[row]);
    case Storage::Text: return Value::text(std::string(text(row)));
    }
    return {};
}

void ColumnStore::set(std::size_t row, const Value& v)
{
    if (v.isNull()) {
        setNullBit(row, true);
        return;
    }
    switch (m_storage) {
    case Storage::Integer: m_numbers[row] = v.toInteger(); break;
    case Storage::DateTime: m_numbers[row] = v.toDateTime(); break;
    case Storage::Float: m_reals[row] = v.isInteger() ? double(v.toInteger()) : v.toReal(); break;
    case Storage::Text: m_spans[row] = storeText(v.toText()); break;
    }
    setNullBit(row, false);
}

void ColumnStore::squeeze()
{
    m_null.shrink_to_fit();
    m_numbers.shrink_to_fit();
    m_reals.shrink_to_fit();
    m_spans.shrink_to_fit();
    m_bytes.shrink_to_fit();
}

std::size_t ColumnStore::memoryUsed() const
{
    return m_null.capacity() * sizeof(std::uint64_t) + m_numbers.capacity() * sizeof(std::int64_t) +
           m_reals.capacity() * sizeof(double) + m_spans.capacity() * sizeof(Span) +
           m_bytes.capacity();
}

} // namespace engine
