#include "DailyBackup.h"

#include "Connection.h"
#include "DatabaseFormat.h"
#include "EngineError.h"

#include <QDir>
#include <QFileInfo>

namespace data {

DailyBackup::DailyBackup(Today today) : m_today(std::move(today)) {}

QString DailyBackup::folderFor(const QString& databasePath)
{
    return QFileInfo(databasePath).dir().filePath(QString::fromLatin1(engine::kBackupFolder));
}

bool DailyBackup::isDue() const
{
    return today() != m_done;
}

void DailyBackup::beforeChange(engine::Connection& conn)
{
    const QDate day = today();
    if (day == m_done)
        return;
    m_done = day;
    try {
        makeCopy(conn, day);
    } catch (const engine::EngineError& e) {
        if (m_failureTold || !m_onFailure)
            return;
        m_failureTold = true;
        m_onFailure(QStringLiteral("No backup of the day could be made: %1. The changes are "
                                   "saved all the same")
                        .arg(e.message()));
    }
}

void DailyBackup::makeCopy(engine::Connection& conn, const QDate& day)
{
    const QFileInfo database(conn.fileName());
    const QString folder = folderFor(database.absoluteFilePath());
    if (!QDir().mkpath(folder))
        throw engine::EngineError(QStringLiteral("the folder '%1' cannot be made").arg(folder));
    const QDir dir(folder);
    const QString name =
        QStringLiteral("%1-%2.%3")
            .arg(database.completeBaseName(), day.toString(Qt::ISODate), database.suffix());
    const QString path = dir.filePath(name);
    if (QFileInfo::exists(path))
        return; // made by an earlier run today
    // Written under another name and renamed when whole, so that a copy by
    // the day's name is never half a copy.
    const QString part = path + QStringLiteral(".part");
    QFile::remove(part);
    conn.copyTo(part);
    if (!QFile::rename(part, path)) {
        QFile::remove(part);
        throw engine::EngineError(
            QStringLiteral("the copy cannot be put into the folder '%1'").arg(folder));
    }

    // The newest copies stay; names sort by day.
    const QString pattern = QStringLiteral("%1-\?\?\?\?-\?\?-\?\?.%2")
                                .arg(database.completeBaseName(), database.suffix());
    QStringList copies = dir.entryList({pattern}, QDir::Files, QDir::Name);
    while (copies.size() > kKept)
        QFile::remove(dir.filePath(copies.takeFirst()));
}

} // namespace data
