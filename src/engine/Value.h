/*
 * Carries one cell between the program and the engine as a tagged value: null, integer, real,
 * date-time or text. Values are made through the named factories, and a reader asks for the type
 * before taking the content, as sql::bind does.
 */
#pragma once

#include <QString>

#include <cstdint>
#include <string>
#include <variant>

namespace engine {

// A date-time as seconds from 1970-01-01 00:00:00, without a time zone.
struct DateTime
{
    std::int64_t seconds = 0;
    friend bool operator==(const DateTime&, const DateTime&) = default;
};

// One cell value on its way to or from the engine. Text is UTF-8.
class Value
{
public:
    Value() = default;
    static Value integer(std::int64_t v) { return Value(v); }
    static Value real(double v) { return Value(v); }
    static Value dateTime(std::int64_t seconds) { return Value(DateTime{seconds}); }
    static Value text(std::string utf8) { return Value(std::move(utf8)); }
    static Value text(const QString& s) { return Value(s.toStdString()); }

    bool isNull() const { return std::holds_alternative<std::monostate>(m_v); }
    bool isInteger() const { return std::holds_alternative<std::int64_t>(m_v); }
    bool isReal() const { return std::holds_alternative<double>(m_v); }
    bool isDateTime() const { return std::holds_alternative<DateTime>(m_v); }
    bool isText() const { return std::holds_alternative<std::string>(m_v); }

    // Nothing is converted: asking for a type the value does not hold raises
    // std::bad_variant_access, so integer(1).toReal() raises too.
    std::int64_t toInteger() const { return std::get<std::int64_t>(m_v); }
    double toReal() const { return std::get<double>(m_v); }
    std::int64_t toDateTime() const { return std::get<DateTime>(m_v).seconds; }
    const std::string& toText() const { return std::get<std::string>(m_v); }

    // Type and content must both match: integer(1) differs from real(1.0) and from dateTime(1),
    // while two nulls are equal.
    friend bool operator==(const Value&, const Value&) = default;

private:
    using Variant = std::variant<std::monostate, std::int64_t, double, DateTime, std::string>;
    template <typename T> explicit Value(T v) : m_v(std::move(v)) {}
    // The empty alternative comes first, so a default-made Value is null.
    Variant m_v;
};

} // namespace engine
