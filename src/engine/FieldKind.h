#pragma once

#include <QString>

namespace engine {

// The kinds of column the engine reports, named as the program's messages name
// them ("Integer", "WideString", ...).
enum class FieldKind
{
    Unknown,
    AutoInc,
    SmallInt,
    Integer,
    LargeInt,
    Boolean,
    Float,
    Currency,
    Date,
    Time,
    DateTime,
    WideString,
    FixedWideChar,
    WideMemo,
    Blob,
};

QString fieldKindName(FieldKind kind);

// How the cells of a kind are held in a snapshot.
enum class Storage
{
    Integer,
    Float,
    DateTime,
    Text
};

Storage storageOf(FieldKind kind);

inline bool isIntegerKind(FieldKind k)
{
    return k == FieldKind::AutoInc || k == FieldKind::SmallInt || k == FieldKind::Integer ||
           k == FieldKind::LargeInt || k == FieldKind::Boolean;
}
inline bool isTextKind(FieldKind k)
{
    return k == FieldKind::WideString || k == FieldKind::FixedWideChar || k == FieldKind::WideMemo;
}
inline bool isDateTimeKind(FieldKind k)
{
    return k == FieldKind::Date || k == FieldKind::Time || k == FieldKind::DateTime;
}

// Reads a column's declared type ("NVARCHAR(50)", "INTEGER", "DATETIME", ...)
// into a kind and a size in characters (0 where a size does not apply).
struct DeclaredType
{
    FieldKind kind = FieldKind::Unknown;
    int size = 0;
};
DeclaredType parseDeclaredType(const QString& declared, bool autoIncrement);

} // namespace engine
