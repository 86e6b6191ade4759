#include "DailyBackup.h"

#include "Connection.h"
#include "DatabaseFormat.h"
#include "EngineError.h"

#include <QDir>
#include <QFileInfo>

#include <sys/stat.h>

#include <cerrno>
#include <utility>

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

bool DailyBackup::beforeChange(engine::Connection& conn)
{
    const QDate day = today();
    if (day == m_done)
        return true;
    m_failure.clear();
    try {
        makeCopy(conn, day);
        m_done = day;
    } catch (const engine::LockedFileError&) {
        return false;
    } catch (const engine::EngineError& e) {
        m_failure = e.message();
        m_failedDay = day;
    }
    return true;
}

void DailyBackup::afterChange(bool done)
{
    const QString failure = std::exchange(m_failure, QString());
    if (failure.isEmpty() || !done)
        return;
    // Tried once a day: the changes go on without it.
    m_done = m_failedDay;
    if (m_failureTold || !m_onFailure)
        return;
    m_failureTold = true;
    m_onFailure(QStringLiteral("No backup of the day could be made: %1. The changes are saved "
                               "all the same")
                    .arg(failure));
}

namespace {

// Makes the folder of the copies if it is not there; raises EngineError
// saying why it cannot be had.
void makeFolder(const QString& folder)
{
    const QByteArray native = QFile::encodeName(folder);
    struct stat st {};
    if (::stat(native.constData(), &st) == 0) {
        if (S_ISDIR(st.st_mode))
            return;
        throw engine::EngineError(
            QStringLiteral("the folder '%1' cannot be made: a file of that name is in the way")
                .arg(folder));
    }
    if (::mkdir(native.constData(), 0777) == 0 || errno == EEXIST)
        return;
    const int error = errno;
    throw engine::EngineError(QStringLiteral("the folder '%1' cannot be made: %2")
                                  .arg(folder, error == EACCES || error == EPERM
                                                   ? QStringLiteral("velmora may not write in "
                                                                    "the folder of the database")
                                                   : engine::systemCause(error)));
}

} // namespace

void DailyBackup::makeCopy(engine::Connection& conn, const QDate& day)
{
    const QFileInfo database(conn.fileName());
    const QString folder = folderFor(database.absoluteFilePath());
    makeFolder(folder);
    const QDir dir(folder);
    const QString base = database.completeBaseName();
    const QString name =
        QStringLiteral("%1-%2.%3").arg(base, day.toString(Qt::ISODate), database.suffix());
    const QString path = dir.filePath(name);
    if (QFileInfo::exists(path))
        return; // made by an earlier run today
    // What a copy cut short left (the program ended in the middle of one, on
    // this day or another): its partial file and the journal beside it.
    const QString partial =
        QStringLiteral("%1-\?\?\?\?-\?\?-\?\?.%2.part").arg(base, database.suffix());
    for (const QString& left :
         dir.entryList({partial, partial + QStringLiteral("-journal")}, QDir::Files))
        QFile::remove(dir.filePath(left));

    // Written under another name and renamed when whole, so that a copy by
    // the day's name is never half a copy.
    const QString part = path + QStringLiteral(".part");
    conn.copyTo(part);
    if (!QFile::rename(part, path)) {
        QFile::remove(part);
        throw engine::EngineError(
            QStringLiteral("the copy cannot be put into the folder '%1'").arg(folder));
    }

    // The newest copies stay; names sort by day.
    const QString pattern = QStringLiteral("%1-\?\?\?\?-\?\?-\?\?.%2").arg(base, database.suffix());
    QStringList copies = dir.entryList({pattern}, QDir::Files, QDir::Name);
    while (copies.size() > kKept)
        QFile::remove(dir.filePath(copies.takeFirst()));
}

} // namespace data
