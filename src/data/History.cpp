/*
 * Reads, undoes and prunes the entries of the History table. Reading builds one query from the
 * filter and passes the raw entries to HistoryWords for wording. Undoing gathers the entries that
 * belong together, looks for a later entry that stands in the way, then writes the reverse of each
 * through the connection; undoRefusal() and undo() share the gathering and the search, so both
 * follow the same rule. Later means a greater ID, not a later time. Pruning compares times but
 * deletes by key, and the number of school years to keep lives in the user's configuration.
 */
#include "History.h"

#include "Connection.h"
#include "EngineError.h"
#include "HistoryWords.h"
#include "UserConfiguration.h"

#include <QJsonDocument>
#include <QSettings>

#include <algorithm>
#include <utility>

namespace data {

namespace {

using engine::ResultSet;
using engine::Value;
using Action = HistoryEntry::Action;
using Stored = StoredEntry;

// The kind the engine compares a column's stored value as, for a value of
// this type.
engine::FieldKind kindOf(const Value& v)
{
    // The type follows the recorded value and not the column's declaration; a missing value falls
    // through to WideString.
    if (v.isInteger())
        return engine::FieldKind::LargeInt;
    if (v.isReal())
        return engine::FieldKind::Float;
    return engine::FieldKind::WideString;
}

} // namespace

History::History(engine::Connection& connection) : m_conn(connection)
{
}

bool History::isKept() const
{
    return m_conn.schemaVersion() >= 2;
}

namespace {

void requireKept(const engine::Connection& conn)
{
    if (conn.schemaVersion() < 2)
        throw engine::EngineError(
            QStringLiteral("The file '%1' is of version %2 and keeps no history of changes: the "
                           "history of changes is off")
                .arg(conn.fileName())
                .arg(conn.schemaVersion()));
}

std::optional<Stored> storedEntry(engine::Connection& conn, qint64 id)
{
    std::vector<Stored> found = storedEntries(
        conn.runQuery(QString::fromLatin1(kEntryColumns) + QStringLiteral(" WHERE ID = ?"),
                      {Value::integer(id)}));
    if (found.empty())
        return std::nullopt;
    return std::move(found.front());
}

Stored existingEntry(engine::Connection& conn, qint64 id)
{
    // The id may come from a list read earlier, and prune() may have removed the entry since,
    // hence the wording of the error.
    std::optional<Stored> e = storedEntry(conn, id);
    if (!e)
        throw engine::EngineError(
            QStringLiteral("Этой записи истории изменений больше нет: она удалена как устаревшая"));
    return std::move(*e);
}

// The entries one undo puts back: for a deletion that took a student, the
// student and everything deleted with him, the student first; else the entry
// alone.
std::vector<Stored> undoneTogether(engine::Connection& conn, const Stored& e)
{
    // Any entry of a student's deletion leads to the whole group: undoing the deletion of a parent
    // that went with his student brings back the student too. An entry that belongs to no student
    // stands alone.
    if (e.action != Action::Delete || e.studentId == 0)
        return {e};
    // Entries count as one deletion when they carry the same student and exactly the same
    // Changed_at text.
    std::vector<Stored> group = storedEntries(conn.runQuery(
        QString::fromLatin1(kEntryColumns) +
            QStringLiteral(" WHERE Student_ID = ? AND Changed_at = ? AND Action = 'delete' "
                           "ORDER BY ID"),
        {Value::integer(e.studentId), Value::text(e.changedAt)}));
    const auto student = std::find_if(group.begin(), group.end(), [&e](const Stored& g) {
        return g.table == u"Student" && g.rowId == e.studentId;
    });
    // Without the student's own deletion in the group, the row was deleted by itself while the
    // student stayed, so only this entry is undone.
    if (student == group.end())
        return {e};
    // Moves the student to the front and keeps the others in ID order: parent, visit, student
    // becomes student, parent, visit. The rows inserted after him refer to him by key.
    std::rotate(group.begin(), student, student + 1);
    return group;
}

// The first entry after `e` that stands in the way of undoing it.
std::optional<Stored> blockerOf(engine::Connection& conn, const Stored& e)
{
    const QString head = QString::fromLatin1(kEntryColumns);
    ResultSet rs;
    // For an inserted student the row's key is also the student's key, so a later entry for any
    // row of his blocks the undo, not just one for the Student row.
    if (e.action == Action::Insert && e.table == u"Student") {
        rs = conn.runQuery(head + QStringLiteral(" WHERE Student_ID = ? AND ID > ? ORDER BY ID "
                                                 "LIMIT 1"),
                           {Value::integer(e.rowId), Value::integer(e.id)});
    } else if (e.action == Action::Update) {
        // json_each() lists the keys of both objects, so two updates collide only when they share
        // a column. After a change of NameP, a later change of SurnameP does not block, a later
        // change of NameP does, and a later entry that is not an update blocks whatever its
        // columns.
        rs = conn.runQuery(
            head + QStringLiteral(
                       " WHERE ID > ? AND Table_name = ? AND Row_ID = ? AND (Action <> 'update' "
                       "OR EXISTS (SELECT 1 FROM json_each(New_values) AS later "
                       "WHERE later.key IN (SELECT key FROM json_each(?)))) ORDER BY ID LIMIT 1"),
            {Value::integer(e.id), Value::text(e.table), Value::integer(e.rowId),
             Value::text(
                 QString::fromUtf8(QJsonDocument(e.after).toJson(QJsonDocument::Compact)))});
    } else {
        // Covers deletions and inserts outside Student. As an undo is recorded too, a deletion
        // already undone has a later insert of the same row and is refused the second time.
        rs = conn.runQuery(head + QStringLiteral(" WHERE ID > ? AND Table_name = ? AND Row_ID = ? "
                                                 "ORDER BY ID LIMIT 1"),
                           {Value::integer(e.id), Value::text(e.table), Value::integer(e.rowId)});
    }
    std::vector<Stored> found = storedEntries(rs);
    if (found.empty())
        return std::nullopt;
    return std::move(found.front());
}

QString refusalFor(engine::Connection& conn, const std::vector<Stored>& undone)
{
    std::optional<Stored> first;
    // Of all the blockers in the group, the one with the smallest ID is named.
    for (const Stored& e : undone) {
        std::optional<Stored> blocker = blockerOf(conn, e);
        if (blocker && (!first || blocker->id < first->id))
            first = std::move(blocker);
    }
    if (!first)
        return {};
    HistoryWords words(conn);
    const HistoryEntry later = words.entry(*first);
    return QStringLiteral("Это изменение нельзя отменить: после него, %1, %2 — %3. Сначала "
                          "отмените то изменение")
        .arg(later.changedAt.toString(QStringLiteral("dd.MM.yyyy HH:mm:ss")), later.what,
             later.actionText);
}

// The columns and values of a recorded row.
void rowValues(const QJsonObject& row, std::vector<QString>& columns, std::vector<Value>& values)
{
    // Every recorded column is copied, the key included when it was recorded; this is how a
    // restored row gets its old ID back.
    for (auto it = row.begin(); it != row.end(); ++it) {
        columns.push_back(it.key());
        values.push_back(recordedValue(it.value()));
    }
}

} // namespace

std::vector<HistoryEntry> History::read(const HistoryFilter& filter, qint64 before, int limit)
{
    requireKept(m_conn);
    QStringList where;
    std::vector<Value> parameters;
    if (filter.student != 0) {
        where << QStringLiteral("Student_ID = ?");
        parameters.push_back(Value::integer(filter.student));
    }
    if (before > 0) {
        where << QStringLiteral("ID < ?");
        parameters.push_back(Value::integer(before));
    }
    // A bare date sorts before any longer text that begins with it, so the first day is included
    // from its start.
    if (filter.from.isValid()) {
        where << QStringLiteral("Changed_at >= ?");
        parameters.push_back(Value::text(filter.from.toString(Qt::ISODate)));
    }
    if (filter.to.isValid()) {
        where << QStringLiteral("Changed_at < ?");
        // The bound is the day after, exclusive: with 31 May as the last day, everything below the
        // text of 1 June passes, whatever its time.
        parameters.push_back(Value::text(filter.to.addDays(1).toString(Qt::ISODate)));
    }
    QString sql = QString::fromLatin1(kEntryColumns);
    if (!where.isEmpty())
        sql += QStringLiteral(" WHERE ") + where.join(QStringLiteral(" AND "));
    // The limit is at least 1, because SQLite takes a negative LIMIT as no limit at all.
    sql += QStringLiteral(" ORDER BY ID DESC LIMIT %1").arg(std::max(limit, 1));

    std::vector<HistoryEntry> entries;
    m_conn.readTogether([&] {
        const std::vector<Stored> stored = storedEntries(m_conn.runQuery(sql, parameters));
        // Made anew for each read, since it remembers the rows it has looked up and would show old
        // ones after a change.
        HistoryWords words(m_conn);
        for (const Stored& e : stored)
            entries.push_back(words.entry(e));
    });
    return entries;
}

QString History::undoRefusal(qint64 id)
{
    requireKept(m_conn);
    QString refusal;
    m_conn.readTogether([&] {
        const Stored e = existingEntry(m_conn, id);
        refusal = refusalFor(m_conn, undoneTogether(m_conn, e));
    });
    return refusal;
}

void History::undo(qint64 id)
{
    requireKept(m_conn);
    m_conn.transaction([&] {
        const Stored e = existingEntry(m_conn, id);
        const std::vector<Stored> undone = undoneTogether(m_conn, e);
        // Checked again inside the transaction: the file may have changed since undoRefusal() was
        // asked. Throwing here comes before the first write.
        if (const QString refusal = refusalFor(m_conn, undone); !refusal.isEmpty())
            throw engine::EngineError(refusal);
        for (const Stored& u : undone) {
            switch (u.action) {
            case Action::Insert:
                m_conn.deleteRow(u.table, QStringLiteral("ID"), u.rowId);
                break;
            case Action::Delete: {
                std::vector<QString> columns;
                std::vector<Value> values;
                rowValues(u.before, columns, values);
                m_conn.insertRow(u.table, columns, values);
                break;
            }
            case Action::Update: {
                // The row must still hold what the change wrote: the check
                // compares it, as any write of a row read before.
                std::vector<engine::ColumnChange> changes;
                for (auto it = u.before.begin(); it != u.before.end(); ++it) {
                    // The value after the change is what the row is expected to hold now; the one
                    // before it is what gets written back.
                    const Value now = recordedValue(u.after.value(it.key()));
                    changes.push_back({it.key(), kindOf(now), now, recordedValue(it.value())});
                }
                m_conn.updateRow(u.table, QStringLiteral("ID"), u.rowId, changes);
                break;
            }
            }
        }
    });
}

QDateTime History::pruningCut(const QDate& today, int schoolYears)
{
    // A school year is named by the year it begins in. In March 2025 the current one is 2024, so
    // keeping 2 cuts at 1 September 2023; from September 2025 the same setting cuts at 1 September
    // 2024. Fewer than 1 counts as 1.
    const int current = today.month() >= 9 ? today.year() : today.year() - 1;
    return QDateTime(QDate(current - (std::max(schoolYears, 1) - 1), 9, 1), QTime(0, 0));
}

bool History::prune(const QDateTime& cut)
{
    if (!isKept() || m_conn.isReadOnly())
        return false;
    const QString cutText = cut.toString(QString::fromLatin1(kStoredTime));
    // The oldest entry comes first by key: no scan finds it.
    const ResultSet oldest =
        m_conn.runQuery(QStringLiteral("SELECT Changed_at FROM History ORDER BY ID LIMIT 1"));
    const Value first = oldest.rowCount > 0 ? oldest.cells[0].value(0) : Value();
    // Both times are text in the stored format and compare as text. An empty table gives no text
    // and ends here as well.
    if (!first.isText() || QString::fromStdString(first.toText()) >= cutText)
        return false;
    // Finds the first entry to keep and deletes everything with a smaller key. If the first one
    // recent enough has ID 4, entries 1 to 3 go; an entry with a greater ID stays even if its time
    // is older than the cut, as after a clock set back. When no entry is recent enough, the whole
    // table is emptied.
    const ResultSet kept = m_conn.runQuery(
        QStringLiteral("SELECT ID FROM History WHERE Changed_at >= ? ORDER BY ID LIMIT 1"),
        {Value::text(cutText)});
    m_conn.execute(kept.rowCount == 0 ? QStringLiteral("DELETE FROM History")
                                      : QStringLiteral("DELETE FROM History WHERE ID < %1")
                                            .arg(kept.cells[0].value(0).toInteger()));
    return true;
}

namespace {

constexpr const char* kSettingsKey = "history/schoolYears";

} // namespace

int History::keptSchoolYears()
{
    bool ok = false;
    const int years =
        userConfiguration().value(QLatin1String(kSettingsKey), kDefaultSchoolYears).toInt(&ok);
    // A setting that is no number or lies outside 1 to 10 gives the default, not the nearest
    // bound, whereas setKeptSchoolYears() clamps: 15 is saved as 10.
    return ok && years >= 1 && years <= kMostSchoolYears ? years : kDefaultSchoolYears;
}

void History::setKeptSchoolYears(int years)
{
    QSettings settings = userConfiguration();
    settings.setValue(QLatin1String(kSettingsKey), std::clamp(years, 1, kMostSchoolYears));
    // QSettings may put off writing; sync() forces it, so that status() can report a failure here.
    settings.sync();
    if (settings.status() != QSettings::NoError)
        throw engine::EngineError(
            QStringLiteral("The period the history of changes is kept for could not be saved "
                           "in '%1'; it stays as it was")
                .arg(settings.fileName()));
}

} // namespace data
