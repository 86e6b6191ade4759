#pragma once

#include "CopyNames.h"

#include <QDate>
#include <QString>

#include <functional>
#include <future>

namespace engine {
class Connection;
}

namespace data {

// Writes a whole copy of the database of `conn` at `path`, as
// Connection::copyTo makes it, outside any transaction of `conn`: under `path`
// and ".part" first, checked there with SQLite's quick check, then renamed to
// `path` (in one step, in place of a file of that name, when `replace`;
// otherwise a file at `path` is kept and the copy fails), the rename synced to
// the disk with its folder. Raises EngineError saying why when no whole copy
// can be had (LockedFileError for another program's lock), and then neither
// `path` nor the ".part" file was left by it. `write` writes the ".part"
// file; null for Connection::copyTo. A copy on the disk of the file is
// checked through a map of it in memory, one on another disk (a stick) page
// by page (engine::quickCheckFinding).
using CopyWriter = std::function<void(engine::Connection& conn, const QString& path)>;
void writeCheckedCopy(engine::Connection& conn, const QString& path, bool replace,
                      const CopyWriter& write = {});

// Keeps copies of the database in the folder "velmora-backups" beside the
// file, named by the day (CopyNames), of four kinds (a fifth, the copy before
// restoring, is made by restoreCopy()):
// - the copy of the day, as the file was before the first change of each day
//   ("velmora-2026-12-16.mdb");
// - the copy of the day's last state, made at the end of a run in which
//   changes took effect, one per day, the latest end replacing an earlier one
//   ("velmora-2026-12-16-end.mdb");
// - the copy before a deletion, as the file was just before it, named by the
//   time and what was deleted
//   ("velmora-2026-12-16-15.42.07-before-deleting-student-17.mdb");
// - the copy before an import of a class, as the file was just before it,
//   named by the time ("velmora-2026-12-16-15.42.07-before-import.mdb").
// Of each kind the newest kKept copies are kept. A copy is written under a
// name of its own (its name and ".part"), checked and renamed when whole
// (writeCheckedCopy); what an interrupted copy left is removed before the
// next one. The copy of the day is checked and renamed on a thread of its
// own while the change it came before goes ahead (its bytes are written
// before the change); its answer is taken at the next call into the backup,
// and at its end. Every other copy is checked before it is named, and waits
// first for the check of the day's copy.
class DailyBackup
{
public:
    static constexpr int kKept = 14; // of each kind

    using Today = std::function<QDate()>;
    // `today` tells the date; null for the system's. The time of day in the
    // names of the copies before a deletion is the system's.
    explicit DailyBackup(Today today = {});
    // Waits for the check of the day's copy and tells its failure as atEnd()
    // does.
    ~DailyBackup();
    DailyBackup(DailyBackup&&) = default;
    // Waits for the check of this backup's day copy, telling its failure,
    // before it takes the other's state (a check of the other's included).
    DailyBackup& operator=(DailyBackup&& other);

    // Told once a run, of the first copy of the day that could not be made,
    // after the change it came before has taken effect all the same: at
    // afterChange() when its bytes could not be written, at the first call
    // into the backup after its check found it damaged (or at the end, see
    // atEnd()). Told on the thread that called.
    void setFailureHandler(std::function<void(const QString& message)> handler)
    {
        m_onFailure = std::move(handler);
    }
    // Told when the copy at the end (atEnd()) could not be made, at once.
    void setEndFailureHandler(std::function<void(const QString& message)> handler)
    {
        m_onEndFailure = std::move(handler);
    }

    // For tests: what writes each copy before it is checked; null for
    // Connection::copyTo.
    void setCopyWriter(CopyWriter write) { m_write = std::move(write); }

    // Whether beforeChange() would try to make a copy: none made or being
    // checked today.
    bool isDue() const;
    // Before a change of the file of `conn`: makes today's copy unless there
    // is one already, or one being checked. The copy's bytes are written
    // before this returns, the file as it was before the change; their check
    // and the copy's name follow on a thread of their own (a check of an
    // earlier day's copy still running is waited for first). Returns false,
    // the copy still due, when another program's lock kept the file from
    // being read: the change would meet the same lock. Another failure is kept
    // for afterChange(). Raises nothing.
    bool beforeChange(engine::Connection& conn);
    // After the change beforeChange() came before: `done` tells whether it
    // took effect. A copy that failed is told then (or, when its check found
    // it damaged, at the first call into the backup after the check ended),
    // and not tried again that day; when no change took effect since the
    // copy nothing is told and the copy stays due, to be tried again before
    // the next change. Waits for nothing.
    void afterChange(bool done);

    // Waits for the check of the day's copy when one runs: the copy is then
    // named and whole, or removed and its failure told as afterChange()
    // tells it. For what looks at the copies in the folder.
    void finishDayCopy() { takeDayCheck(true); }

    // Just before a deletion, outside any transaction of `conn` (SQLite
    // copies no file its connection is writing): copies the file as it is
    // now, named by the day, the time and `what` (ASCII, such as
    // "student-17"; "-2", "-3", ... after it when that name is taken). Raises
    // EngineError saying why when no copy can be made (another program's lock
    // that kept the file from being read included); the deletion must not go
    // ahead then. Waits first for the check of the day's copy (as all that
    // follows), telling its failure.
    void beforeDeletion(engine::Connection& conn, const QString& what);
    // Just before an import of a class, outside any transaction of `conn`:
    // copies the file as it is now, named by the day and the time ("-2",
    // "-3", ... after it when that name is taken). Raises EngineError saying
    // why when no copy can be made; the import must not go ahead then.
    void beforeImport(engine::Connection& conn);

    // Whether a change took effect since the connection was made or the last
    // copy at the end.
    bool isEndCopyDue() const { return m_lastChange.isValid(); }
    // At the end of a run in which changes took effect (isEndCopyDue()):
    // copies the file's last state under the name of the day of the last
    // change, in place of an earlier end copy of that day. A failure is told
    // to the end failure handler; nothing is raised. Nothing when no change
    // took effect. Waits first for the check of the day's copy; a failure of
    // it is told to the end failure handler too (a later box might never be
    // shown), or to the failure handler when there is none.
    void atEnd(engine::Connection& conn);

    // The folder of the copies of the database at `databasePath`.
    static QString folderFor(const QString& databasePath);

private:
    QDate today() const { return m_today ? m_today() : QDate::currentDate(); }
    void makeDayCopy(engine::Connection& conn, const QDate& day);
    // Takes the answer of the check of the day's copy when there is one, at
    // once, or waiting for it when `wait`; `atEnd` tells a failure as atEnd()
    // says.
    void takeDayCheck(bool wait, bool atEnd = false);
    void tellDayFailure(const QString& failure, bool atEnd);
    // What names a copy before a deletion or an import, and what its failure
    // says.
    struct Before
    {
        CopyKind kind;
        QString what;   // after "before-deleting-" ("student-17")
        QString change; // "deletion"
        QString undone; // "Nothing was deleted"
    };
    void copyBefore(engine::Connection& conn, const Before& before);

    Today m_today;
    CopyWriter m_write;
    QDate m_done;      // the day whose copy is made, or failed before a change that was
    QDate m_failedDay; // the day of the failure kept for afterChange()
    QString m_failure; // why that copy could not be made
    bool m_failureTold = false;
    QDate m_lastChange; // the day of the last change not yet in an end copy
    // The check and naming of the day's copy while it runs: what it found
    // wrong, empty when the copy is named and whole.
    std::future<QString> m_dayCheck;
    QDate m_checkedDay;              // the day of that copy
    bool m_changedSinceCopy = false; // whether a change took effect since its bytes
    std::function<void(const QString&)> m_onFailure;
    std::function<void(const QString&)> m_onEndFailure;
};

} // namespace data
