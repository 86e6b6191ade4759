#pragma once

#include <QDate>
#include <QString>
#include <QStringList>
#include <QTime>

#include <optional>

namespace data {

// The kinds of copies kept in the folder of the copies of a database.
enum class CopyKind
{
    DayStart,        // the file before the first change of a day
    DayEnd,          // the day's last state, at the end of a run
    BeforeDeletion,  // just before a deletion
    BeforeImport,    // just before an import of a class
    BeforeRestoring, // the file as it was just before a copy took its place
};

// The names of the copies of one database: its base name, then what tells
// the copy, then its suffix:
// - "velmora-2026-12-16.mdb", the start of a day;
// - "velmora-2026-12-16-end.mdb", the end of a day;
// - "velmora-2026-12-16-15.42.07-before-deleting-student-17.mdb",
//   "velmora-2026-12-16-15.42.07-before-import.mdb" and
//   "velmora-2026-12-16-15.42.07-before-restoring.mdb", by the time, with
//   "-2", "-3", ... after them when that name is taken.
// The one place that knows these shapes: what makes copies names them here,
// what lists them reads them here. Names sort by day and time within a kind.
class CopyNames
{
public:
    // The names of the copies of the database at `databasePath`, in its
    // folder of copies (DailyBackup::folderFor).
    explicit CopyNames(const QString& databasePath);

    const QString& folder() const { return m_folder; }
    QString path(const QString& name) const;

    // The name of the copy of the start of `day`, or of its end.
    QString dayStart(const QDate& day) const;
    QString dayEnd(const QDate& day) const;
    // The name of a copy made at `when` before a change of `kind` (one of
    // the three "before" kinds); `what` follows "before-deleting-" ("student-17")
    // and is ignored for the others. The first of those names not taken in
    // the folder.
    QString before(CopyKind kind, const QDateTime& when, const QString& what = {}) const;

    // What a name of a copy of this database tells; nothing for any other
    // name (a partial copy's ".part" included). `time` is null for the kinds
    // of a day, whose names carry none.
    struct Reading
    {
        CopyKind kind;
        QDate day;
        QTime time;
    };
    std::optional<Reading> read(const QString& name) const;

    // The names of the copies of `kind` in the folder, oldest first.
    QStringList copiesOf(CopyKind kind) const;
    // Removes the oldest copies of `kind` beyond the newest `kept`.
    void keepNewest(CopyKind kind, int kept) const;
    // Makes the folder of the copies if it is not there; raises EngineError
    // saying why it cannot be had.
    void makeFolder() const;
    // Removes what a copy cut short left in the folder (the program ended in
    // the middle of one, of any kind, on any day): its partial file
    // (".part") and the journal beside it.
    void removeLeftovers() const;

private:
    QString name(const QString& stamp) const;

    QString m_base;   // "velmora"
    QString m_suffix; // "mdb"
    QString m_folder;
};

// Syncs the entries of `folder` to the disk, so that a file renamed into it
// keeps its name through a power cut. Returns 0 when done, or when the
// folder's file system syncs no folder (EINVAL, ENOTSUP) and so keeps names
// as it can; otherwise the system's error number.
int syncFolder(const QString& folder);

} // namespace data
