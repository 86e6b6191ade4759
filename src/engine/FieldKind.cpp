/*
 * Maps a column's declared SQL type to a field kind, and a kind to its display name and its
 * storage in a snapshot. parseDeclaredType() tries prefixes and substrings in a fixed order and
 * the first match wins, so the order of its tests is part of the result. Types it does not
 * recognise become Unknown, which storageOf() holds as text.
 */
#include "FieldKind.h"

#include <QRegularExpression>

namespace engine {

QString fieldKindName(FieldKind kind)
{
    switch (kind) {
    case FieldKind::Unknown:
        return QStringLiteral("Unknown");
    case FieldKind::AutoInc:
        return QStringLiteral("AutoInc");
    case FieldKind::SmallInt:
        return QStringLiteral("SmallInt");
    case FieldKind::Integer:
        return QStringLiteral("Integer");
    case FieldKind::LargeInt:
        return QStringLiteral("LargeInt");
    case FieldKind::Boolean:
        return QStringLiteral("Boolean");
    case FieldKind::Float:
        return QStringLiteral("Float");
    case FieldKind::Currency:
        return QStringLiteral("Currency");
    case FieldKind::Date:
        return QStringLiteral("Date");
    case FieldKind::Time:
        return QStringLiteral("Time");
    case FieldKind::DateTime:
        return QStringLiteral("DateTime");
    case FieldKind::WideString:
        return QStringLiteral("WideString");
    case FieldKind::FixedWideChar:
        return QStringLiteral("FixedWideChar");
    case FieldKind::WideMemo:
        return QStringLiteral("WideMemo");
    case FieldKind::Blob:
        return QStringLiteral("Blob");
    }
    // Reached only by a value outside the enumeration. The switch has no default, so compilers can
    // warn when a new kind lacks a name.
    return QStringLiteral("Unknown");
}

Storage storageOf(FieldKind kind)
{
    if (isIntegerKind(kind))
        return Storage::Integer;
    if (isDateTimeKind(kind))
        return Storage::DateTime;
    if (kind == FieldKind::Float || kind == FieldKind::Currency)
        return Storage::Float;
    // Blob and Unknown land here along with the text kinds.
    return Storage::Text;
}

DeclaredType parseDeclaredType(const QString& declared, bool autoIncrement)
{
    const QString t = declared.trimmed().toUpper();
    static const QRegularExpression sizeRe(QStringLiteral("\\(\\s*(\\d+)"));
    const auto m = sizeRe.match(t);
    // Takes the first number after a parenthesis: 50 for "NVARCHAR(50)", 10 for "DECIMAL(10,2)".
    // Without a number, or with one too large for int, the size is 0. Only the sized text kinds
    // pass it on.
    const int size = m.hasMatch() ? m.captured(1).toInt() : 0;

    // The flag outranks the declared text, even an empty one.
    if (autoIncrement)
        return {FieldKind::AutoInc, 0};
    if (t.isEmpty())
        return {FieldKind::Unknown, 0};
    // The wide and narrow integer names, and BOOL and BIT, are tested before the general "INT"
    // search below, which would otherwise report "BIGINT" and "SMALLINT" as Integer.
    if (t.startsWith(u"BIGINT") || t.startsWith(u"INT8") || t.startsWith(u"LARGEINT"))
        return {FieldKind::LargeInt, 0};
    if (t.startsWith(u"SMALLINT") || t.startsWith(u"INT2") || t.startsWith(u"TINYINT"))
        return {FieldKind::SmallInt, 0};
    if (t.startsWith(u"BOOL") || t == u"BIT")
        return {FieldKind::Boolean, 0};
    if (t.contains(u"INT"))
        return {FieldKind::Integer, 0};
    // DATETIME must come before DATE and TIMESTAMP before TIME, because the shorter names are
    // prefixes of the longer ones.
    if (t.startsWith(u"DATETIME") || t.startsWith(u"TIMESTAMP"))
        return {FieldKind::DateTime, 0};
    if (t.startsWith(u"DATE"))
        return {FieldKind::Date, 0};
    if (t.startsWith(u"TIME"))
        return {FieldKind::Time, 0};
    if (t.startsWith(u"CURRENCY") || t.startsWith(u"MONEY"))
        return {FieldKind::Currency, 0};
    if (t.contains(u"REAL") || t.contains(u"FLOA") || t.contains(u"DOUB") ||
        t.startsWith(u"NUMERIC") || t.startsWith(u"DECIMAL"))
        return {FieldKind::Float, 0};
    if (t.contains(u"CHAR") || t.contains(u"TEXT") || t.contains(u"CLOB") ||
        t.contains(u"STRING")) {
        // Text without a usable size counts as a memo, so "TEXT" is WideMemo while "TEXT(20)" is
        // WideString with size 20.
        if (size <= 0 || t.contains(u"CLOB") || t.startsWith(u"LONG") || t.startsWith(u"MEMO"))
            return {FieldKind::WideMemo, 0};
        // Only a leading CHAR or NCHAR means fixed width: "NCHAR(10)" is FixedWideChar,
        // "VARCHAR(10)" is WideString.
        const bool fixed = (t.startsWith(u"CHAR") || t.startsWith(u"NCHAR"));
        return {fixed ? FieldKind::FixedWideChar : FieldKind::WideString, size};
    }
    // A plain "MEMO" contains none of the words searched for above, so it needs its own test.
    if (t.startsWith(u"MEMO"))
        return {FieldKind::WideMemo, 0};
    if (t.contains(u"BLOB") || t.startsWith(u"BINARY") || t.startsWith(u"VARBINARY"))
        return {FieldKind::Blob, 0};
    return {FieldKind::Unknown, 0};
}

} // namespace engine
