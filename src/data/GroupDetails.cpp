/*
 * Reads and writes the single row of group details, keyed 1, through the engine's connection. Both
 * directions first check that the file's version has the table. A read fills two parallel arrays,
 * the texts to show and the values they came from; a save compares its texts with the first to
 * find what changed and passes the second on as the values expected in the row. Element i of
 * either array belongs to column i of engine::kGroupColumns.
 */
#include "GroupDetails.h"

#include "Connection.h"
#include "DatabaseFormat.h"
#include "EngineError.h"

namespace data {

namespace {

constexpr int kFirstVersion = 3;
constexpr const char* kTable = "Group_details";
constexpr qint64 kKey = 1;

void requireDetails(const engine::Connection& conn)
{
    if (!keepsGroupDetails(conn))
        throw engine::EngineError(QStringLiteral("The file '%1' is of version %2 and keeps no "
                                                 "group's details: they come with version %3 "
                                                 "of velmora's files")
                                      .arg(conn.fileName())
                                      .arg(conn.schemaVersion())
                                      .arg(kFirstVersion));
}

} // namespace

QStringList GroupDetails::lines() const
{
    QStringList out;
    // A text of blanks alone gets no line here, though a save stores it as typed: only the empty
    // text becomes a missing value.
    for (std::size_t i = 0; i < texts.size(); ++i)
        if (!texts[i].trimmed().isEmpty())
            out << QString::fromUtf8(engine::kGroupColumns[i].caption) + QStringLiteral(": ") +
                       texts[i].trimmed();
    return out;
}

bool keepsGroupDetails(const engine::Connection& conn)
{
    // Stops the build if the engine's own version ever falls below the one that brought the
    // details.
    static_assert(engine::kSchemaVersion >= kFirstVersion);
    return conn.schemaVersion() >= kFirstVersion;
}

GroupDetails readGroupDetails(engine::Connection& conn)
{
    requireDetails(conn);
    // As text, whatever another program stored: what a change compares the
    // row with before it writes (engine::Connection::updateRow).
    QStringList columns;
    // The order of the columns here fixes the index that the cells, stored and texts share below.
    for (const engine::GroupColumn& column : engine::kGroupColumns)
        columns << QStringLiteral("CAST(%1 AS TEXT)")
                       .arg(engine::quoteIdentifier(QString::fromLatin1(column.name)));
    const engine::ResultSet rs =
        conn.runQuery(QStringLiteral("SELECT %1 FROM %2 WHERE ID = ?")
                          .arg(columns.join(QStringLiteral(", ")), QString::fromLatin1(kTable)),
                      {engine::Value::integer(kKey)});
    GroupDetails details;
    if (rs.rowCount == 0)
        return details;
    details.rowExists = true;
    for (std::size_t i = 0; i < details.texts.size(); ++i) {
        details.stored[i] = rs.cells[i].value(0);
        // The cast leaves NULL as NULL, which is not text: the detail then stays empty while
        // stored keeps the missing value.
        if (details.stored[i].isText())
            details.texts[i] = QString::fromStdString(details.stored[i].toText());
    }
    return details;
}

void saveGroupDetails(engine::Connection& conn, const GroupDetails& asRead,
                      const std::array<QString, engine::kGroupColumns.size()>& texts)
{
    requireDetails(conn);
    const auto stored = [&](std::size_t i) {
        return texts[i].isEmpty() ? engine::Value() : engine::Value::text(texts[i]);
    };
    if (!asRead.rowExists) {
        // Another program deleted the row: it is made again, in its place.
        std::vector<QString> columns{QStringLiteral("ID")};
        std::vector<engine::Value> values{engine::Value::integer(kKey)};
        for (std::size_t i = 0; i < texts.size(); ++i) {
            columns.push_back(QString::fromLatin1(engine::kGroupColumns[i].name));
            values.push_back(stored(i));
        }
        conn.insertRow(QString::fromLatin1(kTable), columns, values);
        return;
    }
    // A missing value and a stored empty text both read as the empty text, so a field left empty
    // makes no change and neither form is rewritten as the other.
    std::vector<engine::ColumnChange> changes;
    for (std::size_t i = 0; i < texts.size(); ++i)
        if (texts[i] != asRead.texts[i])
            changes.push_back({QString::fromLatin1(engine::kGroupColumns[i].name),
                               engine::FieldKind::WideString, asRead.stored[i], stored(i)});
    conn.updateRow(QString::fromLatin1(kTable), QStringLiteral("ID"), kKey, changes);
}

} // namespace data
