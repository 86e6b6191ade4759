#pragma once

// The history's entries as the file holds them, and their wording for the
// user: a part of History (History.h), not used elsewhere.

#include "History.h"
#include "Value.h"

#include <QJsonObject>
#include <QString>
#include <QStringList>

#include <map>
#include <utility>
#include <vector>

namespace engine {
class Connection;
struct ResultSet;
} // namespace engine

namespace data {

// The entries' time as the file's triggers write it (local time).
inline constexpr const char* kStoredTime = "yyyy-MM-dd HH:mm:ss.zzz";
// The head of a read of whole entries, which storedEntries() takes.
inline constexpr const char* kEntryColumns =
    "SELECT ID, Changed_at, Table_name, Row_ID, Student_ID, Action, Old_values, New_values "
    "FROM History";

// An entry as the file holds it: the values as the JSON objects recorded.
struct StoredEntry
{
    qint64 id = 0;
    QString changedAt;
    QString table;
    qint64 rowId = 0;
    qint64 studentId = 0;
    HistoryEntry::Action action = HistoryEntry::Action::Update;
    QJsonObject before, after;
};

// The entries of a read that begins with kEntryColumns, in its order.
std::vector<StoredEntry> storedEntries(const engine::ResultSet& rs);

// A recorded value as the engine binds it: JSON keeps a value's type, so a
// value put back is stored as it was.
engine::Value recordedValue(const QJsonValue& json);

// Puts stored entries into the user's words, reading the rows and lookups
// they need once each (the rows as they are when first read). Raises what
// the connection's reads raise.
class HistoryWords
{
public:
    explicit HistoryWords(engine::Connection& conn);

    HistoryEntry entry(const StoredEntry& e);

private:
    // "Студент Иванова Мария", as the row reads after the change (before a
    // deletion).
    QString what(const StoredEntry& e);
    // The row's columns in the file's order.
    const QStringList& columns(const QString& table);
    // The row as the file holds it now, or an empty object when it is gone.
    QJsonObject currentRow(const QString& table, qint64 id);
    // The row as it is now or, deleted, as it was when its student's
    // deletion took it (found through the entries' index by student).
    QJsonObject knownRow(const QString& table, qint64 id, qint64 studentId);
    QJsonObject rowAfter(const StoredEntry& e);
    QString studentName(qint64 id);
    // What a lookup column's code stands for, or the code itself when its
    // row is gone.
    QString lookupText(const QString& column, const QJsonValue& code);
    QString valueText(const QString& table, const QString& column, const QJsonValue& value);

    engine::Connection& m_conn;
    std::map<QString, QStringList> m_columns;
    std::map<std::pair<QString, qint64>, QJsonObject> m_rows;
};

} // namespace data
