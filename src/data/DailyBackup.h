#pragma once

#include <QDate>
#include <QString>

#include <functional>

namespace engine {
class Connection;
}

namespace data {

// Keeps a copy of the database as it was before the first change of each
// day: in the folder "velmora-backups" beside the file, named by the day
// ("velmora-2026-12-16.mdb"), the newest kKept copies kept. A copy is written
// under a name of its own (the day's name and ".part") and renamed when
// whole; what an interrupted copy left is removed before the next one.
class DailyBackup
{
public:
    static constexpr int kKept = 14;

    using Today = std::function<QDate()>;
    // `today` tells the date; null for the system's.
    explicit DailyBackup(Today today = {});

    // Told once a run, of the first copy that could not be made, after the
    // change it came before has taken effect all the same.
    void setFailureHandler(std::function<void(const QString& message)> handler)
    {
        m_onFailure = std::move(handler);
    }

    // Whether beforeChange() would try to make a copy: none made today.
    bool isDue() const;
    // Before a change of the file of `conn`: makes today's copy unless there
    // is one already. Returns false, the copy still due, when another
    // program's lock kept the file from being read: the change would meet the
    // same lock. Another failure is kept for afterChange(). Raises nothing.
    bool beforeChange(engine::Connection& conn);
    // After the change beforeChange() came before: `done` tells whether it
    // took effect. A copy that failed is told then, and not tried again that
    // day; when the change did not take effect nothing is told and the copy
    // stays due, to be tried again before the next change.
    void afterChange(bool done);

    // The folder of the copies of the database at `databasePath`.
    static QString folderFor(const QString& databasePath);

private:
    QDate today() const { return m_today ? m_today() : QDate::currentDate(); }
    void makeCopy(engine::Connection& conn, const QDate& day);

    Today m_today;
    QDate m_done;      // the day whose copy is made, or failed before a change that was
    QDate m_failedDay; // the day of the failure kept for afterChange()
    QString m_failure; // why that copy could not be made
    bool m_failureTold = false;
    std::function<void(const QString&)> m_onFailure;
};

} // namespace data
