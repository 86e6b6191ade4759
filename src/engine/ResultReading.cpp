#include "ResultReading.h"

#include "DateTimeCodec.h"

#include <sqlite3.h>

#include <new>
#include <optional>

namespace engine {

namespace {

Storage storageForValueType(int type)
{
    switch (type) {
    case SQLITE_INTEGER:
        return Storage::Integer;
    case SQLITE_FLOAT:
        return Storage::Float;
    default:
        return Storage::Text;
    }
}

FieldKind kindForValueType(int type)
{
    switch (type) {
    case SQLITE_INTEGER:
        return FieldKind::LargeInt;
    case SQLITE_FLOAT:
        return FieldKind::Float;
    case SQLITE_BLOB:
        return FieldKind::Blob;
    default:
        return FieldKind::WideMemo;
    }
}

// A date-time cell as the engine reads it: an integer is seconds, a text is
// one of the stored forms; anything else has no date-time value.
std::optional<std::int64_t> dateTimeOfCell(int type, std::int64_t integer, const char* text,
                                           int bytes)
{
    if (type == SQLITE_INTEGER)
        return integer;
    if (type == SQLITE_NULL || !text)
        return std::nullopt;
    return parseStoredDateTime(std::string_view(text, size_t(bytes)));
}

// The SQL function stored_datetime(x): a stored date-time cell as the engine
// reads it, in the stored form, or NULL. A check against a value read from
// the file compares through it, so that a cell read as no date (a text that
// is not a date) or stored in another form compares as it was read.
void storedDateTime(sqlite3_context* context, int, sqlite3_value** args)
{
    sqlite3_value* v = args[0];
    const int type = sqlite3_value_type(v);
    const std::int64_t integer = type == SQLITE_INTEGER ? sqlite3_value_int64(v) : 0;
    const char* text = type == SQLITE_INTEGER || type == SQLITE_NULL
                           ? nullptr
                           : reinterpret_cast<const char*>(sqlite3_value_text(v));
    const auto seconds = dateTimeOfCell(type, integer, text, sqlite3_value_bytes(v));
    if (!seconds) {
        sqlite3_result_null(context);
        return;
    }
    const std::string stored = formatStoredDateTime(*seconds);
    sqlite3_result_text(context, stored.data(), int(stored.size()), SQLITE_TRANSIENT);
}

void readCell(sqlite3_stmt* stmt, int col, ColumnStore& store)
{
    if (store.storage() == Storage::Text) {
        // Text needs no look at the type first: a null cell is the only one
        // without a pointer, short of running out of memory.
        const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(stmt, col));
        if (p)
            store.appendText(std::string_view(p, size_t(sqlite3_column_bytes(stmt, col))));
        else if (sqlite3_errcode(sqlite3_db_handle(stmt)) == SQLITE_NOMEM)
            throw std::bad_alloc();
        else
            store.appendNull();
        return;
    }
    const int type = sqlite3_column_type(stmt, col);
    if (type == SQLITE_NULL) {
        store.appendNull();
        return;
    }
    switch (store.storage()) {
    case Storage::Integer:
        store.appendInteger(sqlite3_column_int64(stmt, col));
        break;
    case Storage::Float:
        store.appendReal(sqlite3_column_double(stmt, col));
        break;
    case Storage::Text:
        break;
    case Storage::DateTime: {
        const std::int64_t integer = type == SQLITE_INTEGER ? sqlite3_column_int64(stmt, col) : 0;
        const char* text = type == SQLITE_INTEGER
                               ? nullptr
                               : reinterpret_cast<const char*>(sqlite3_column_text(stmt, col));
        const auto secs = dateTimeOfCell(type, integer, text, sqlite3_column_bytes(stmt, col));
        if (secs)
            store.appendInteger(*secs);
        else
            store.appendNull(); // not a date the engine can read
        break;
    }
    }
}

// SQLite reads a parenthesised join as a subquery and makes the repeated
// names among that subquery's columns unique as "ID:1", "ID:2", ...; a column
// taken from it then carries such a name in the result. The result wants the
// column's own name (repeats are told apart afterwards as "ID_1", "ID_2").
QString nameOfColumnReference(const QString& name, const char* origin)
{
    const qsizetype colon = name.lastIndexOf(u':');
    if (colon <= 0 || colon + 1 == name.size())
        return name;
    for (qsizetype i = colon + 1; i < name.size(); ++i)
        if (!name.at(i).isDigit())
            return name;
    const QString base = name.left(colon);
    return base.compare(QString::fromUtf8(origin), Qt::CaseInsensitive) == 0 ? base : name;
}

} // namespace

ResultSet describeResult(sqlite3* db, sqlite3_stmt* stmt, bool fileWritable)
{
    const int ncol = sqlite3_column_count(stmt);
    ResultSet rs;
    rs.columns.resize(size_t(ncol));
    QString commonTable;
    bool oneTable = true;
    for (int c = 0; c < ncol; ++c) {
        ColumnInfo& info = rs.columns[size_t(c)];
        info.name = QString::fromUtf8(sqlite3_column_name(stmt, c));
        const char* tableName = sqlite3_column_table_name(stmt, c);
        const char* origin = sqlite3_column_origin_name(stmt, c);
        if (tableName && origin) {
            info.name = nameOfColumnReference(info.name, origin);
            info.table = QString::fromUtf8(tableName);
            info.column = QString::fromUtf8(origin);
            const char* decl = nullptr;
            int notNull = 0, primaryKey = 0, autoInc = 0;
            sqlite3_table_column_metadata(db, sqlite3_column_database_name(stmt, c), tableName,
                                          origin, &decl, nullptr, &notNull, &primaryKey, &autoInc);
            const DeclaredType type = parseDeclaredType(QString::fromUtf8(decl), autoInc != 0);
            info.kind = type.kind == FieldKind::Unknown ? FieldKind::WideMemo : type.kind;
            info.size = type.size;
            info.autoIncrement = autoInc != 0;
            info.writable = fileWritable && !info.autoIncrement;
            if (primaryKey && rs.keyColumn < 0)
                rs.keyColumn = c;
            if (commonTable.isEmpty())
                commonTable = info.table;
            else if (commonTable.compare(info.table, Qt::CaseInsensitive) != 0)
                oneTable = false;
        } else {
            oneTable = false;
            const DeclaredType type =
                parseDeclaredType(QString::fromUtf8(sqlite3_column_decltype(stmt, c)), false);
            info.kind = type.kind;
            info.size = type.size;
        }
    }
    if (oneTable && rs.keyColumn >= 0 && !commonTable.isEmpty())
        rs.baseTable = commonTable;
    else
        rs.keyColumn = -1;

    // Later columns of a name already taken get "_1", "_2", ...
    for (size_t c = 1; c < rs.columns.size(); ++c) {
        const QString base = rs.columns[c].name;
        auto taken = [&](const QString& name) {
            for (size_t k = 0; k < c; ++k)
                if (rs.columns[k].name.compare(name, Qt::CaseInsensitive) == 0)
                    return true;
            return false;
        };
        if (!taken(base))
            continue;
        int n = 1;
        while (taken(base + u'_' + QString::number(n)))
            ++n;
        rs.columns[c].name = base + u'_' + QString::number(n);
    }

    return rs;
}

void readRows(sqlite3_stmt* stmt, ResultSet& rs, const std::function<bool()>& step, Cells cells)
{
    const std::size_t ncol = rs.columns.size();
    bool row = step();
    if (cells == Cells::Fresh)
        rs.cells.clear();
    rs.cells.resize(ncol);
    rs.rowCount = 0;
    for (std::size_t c = 0; c < ncol; ++c) {
        ColumnInfo& info = rs.columns[c];
        Storage storage = storageOf(info.kind);
        // Computed columns take their kind from the first row's values, so
        // a reused one may need another storage than in the last read.
        if (info.kind == FieldKind::Unknown) {
            const int type = row ? sqlite3_column_type(stmt, int(c)) : SQLITE_NULL;
            info.kind = kindForValueType(type);
            storage = storageForValueType(type);
        }
        if (rs.cells[c].storage() == storage)
            rs.cells[c].clear();
        else
            rs.cells[c] = ColumnStore(storage);
    }
    while (row) {
        for (std::size_t c = 0; c < ncol; ++c)
            readCell(stmt, int(c), rs.cells[c]);
        ++rs.rowCount;
        row = step();
    }
    if (cells == Cells::Fresh)
        for (ColumnStore& store : rs.cells)
            store.squeeze();
}

int addStoredDateTimeFunction(sqlite3* db)
{
    return sqlite3_create_function_v2(db, "stored_datetime", 1,
                                      SQLITE_UTF8 | SQLITE_DETERMINISTIC | SQLITE_DIRECTONLY,
                                      nullptr, &storedDateTime, nullptr, nullptr, nullptr);
}

} // namespace engine
