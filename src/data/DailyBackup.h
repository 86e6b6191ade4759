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
// ("velmora-2026-12-16.mdb"), the newest kKept copies kept.
class DailyBackup
{
public:
    static constexpr int kKept = 14;

    using Today = std::function<QDate()>;
    // `today` tells the date; null for the system's.
    explicit DailyBackup(Today today = {});

    // Told once, of the first copy that could not be made; the change goes
    // ahead all the same.
    void setFailureHandler(std::function<void(const QString& message)> handler)
    {
        m_onFailure = std::move(handler);
    }

    // Whether beforeChange() would try to make a copy: not yet today.
    bool isDue() const;
    // Before a change of the file of `conn`: makes today's copy unless there
    // is one already. Raises nothing.
    void beforeChange(engine::Connection& conn);

    // The folder of the copies of the database at `databasePath`.
    static QString folderFor(const QString& databasePath);

private:
    QDate today() const { return m_today ? m_today() : QDate::currentDate(); }
    void makeCopy(engine::Connection& conn, const QDate& day);

    Today m_today;
    QDate m_done; // the day whose copy is made, or was tried
    bool m_failureTold = false;
    std::function<void(const QString&)> m_onFailure;
};

} // namespace data
