#pragma once

#include <QDate>
#include <QDateTime>
#include <QString>

#include <optional>
#include <vector>

namespace engine {
class Connection;
}

namespace data {

// One changed column of a recorded change, in the user's words.
struct HistoryField
{
    QString caption; // as the windows call the column (columnCaption)
    // The values' texts, a lookup's text in place of its code; empty for a
    // missing value, and `before` of an insert and `after` of a deletion.
    QString before;
    QString after;
};

// One recorded change of one row, in the user's words.
struct HistoryEntry
{
    enum class Action
    {
        Insert,
        Update,
        Delete
    };
    qint64 id = 0;        // the entry's key: later entries have greater ones
    QDateTime changedAt;  // local time, to the millisecond
    QString table;        // as the file names it ("Parents")
    qint64 rowId = 0;     // the row's key
    qint64 studentId = 0; // the student the row belongs to; 0 for none
    Action action = Action::Update;
    QString what; // "Родитель Иванова Ольга (студент Иванова Мария)"
    QString actionText; // "добавлен", "изменена", "удалено"
    // An insert's values, a deletion's values, or a change's changed ones,
    // in the order of the table's columns, the key left out.
    std::vector<HistoryField> fields;
};

// Which entries to read.
struct HistoryFilter
{
    qint64 student = 0; // his row and every row of his; 0 for the whole file
    QDate from, to;     // the days of the changes, both included; a null date bounds nothing
};

// The history of changes the file keeps (its table History, written by the
// file's own triggers in the transaction of each change): read in the user's
// words, one change undone, old entries removed. Everything goes through the
// engine's connection, which must outlive this; raises what the connection
// raises (EngineError).
class History
{
public:
    explicit History(engine::Connection& connection);

    // Whether the file keeps a history: a file of schema version 2 or later.
    // Every other request raises EngineError saying that the history is off
    // when it does not.
    bool isKept() const;

    // At most `limit` entries that the filter lets through, newest first,
    // all older than the entry `before` (0: from the newest on): the next
    // piece of a list begins before the last entry of the one before.
    std::vector<HistoryEntry> read(const HistoryFilter& filter, qint64 before = 0, int limit = 200);

    // Why the entry `id` cannot be undone, in words for the user naming the
    // later change that stands in the way (its time and what it changed); the
    // empty text when it can be. A change can be undone when no later entry
    // touched the same row's same columns (a change of one of them, or the
    // row's deletion); an insert when no later entry touched the row (for a
    // student: any row of his); a deletion when no later entry touched the
    // rows it deleted.
    QString undoRefusal(qint64 id);

    // Undoes the entry `id` in one transaction: a change's old values are put
    // back, an inserted row is deleted, a deleted row comes back with its key
    // and values; a deleted student comes back first, then everything deleted
    // with him (his parents, visits and participations). The undo is itself
    // recorded. Raises EngineError with undoRefusal() when refused, and what
    // the write raises; nothing is written then.
    void undo(qint64 id);

    // The moment before which entries are removed when the history keeps
    // `schoolYears` school years (1 or more) on `today`: 1 September of the
    // school year `schoolYears - 1` before the current one, which begins on
    // 1 September.
    static QDateTime pruningCut(const QDate& today, int schoolYears);

    // Removes the entries older than `cut`, in one deletion by key, when the
    // oldest entry is: returns whether it did. Nothing is written, and
    // false returned, when nothing is older or the file keeps no history or
    // can only be read.
    bool prune(const QDateTime& cut);

    // How many school years the user's configuration keeps (1 to 10,
    // kDefaultSchoolYears when unset).
    static int keptSchoolYears();
    // Keeps `years` (1 to 10) in the user's configuration. Raises EngineError
    // when it cannot be written.
    static void setKeptSchoolYears(int years);
    static constexpr int kDefaultSchoolYears = 2;
    static constexpr int kMostSchoolYears = 10;

private:
    engine::Connection& m_conn;
};

} // namespace data
