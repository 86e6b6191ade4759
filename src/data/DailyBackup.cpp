#include "DailyBackup.h"

#include "Connection.h"
#include "CopyNames.h"
#include "DatabaseFormat.h"
#include "EngineError.h"
#include "FileCheck.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QTime>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <system_error>
#include <utility>

namespace data {

DailyBackup::DailyBackup(Today today) : m_today(std::move(today))
{
}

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
        makeDayCopy(conn, day);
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
    if (done)
        m_lastChange = today();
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

// Copies the file of `conn` into the folder of the copies under `name`,
// replacing a copy of that name when `replace`, and then keeps the newest
// kKept copies of `kind`. Raises EngineError saying why when the copy cannot
// be made; nothing of it is left then.
void putCopy(engine::Connection& conn, const CopyNames& names, const QString& name, CopyKind kind,
             bool replace, const CopyWriter& write)
{
    names.makeFolder();
    names.removeLeftovers();
    writeCheckedCopy(conn, names.path(name), replace, write);
    names.keepNewest(kind, DailyBackup::kKept);
}

} // namespace

void writeCheckedCopy(engine::Connection& conn, const QString& path, bool replace,
                      const CopyWriter& write)
{
    // Written under another name and renamed when whole, so that a copy by
    // its own name is never half a copy.
    const QString part = path + QStringLiteral(".part");
    if (write)
        write(conn, part);
    else
        conn.copyTo(part);
    // A copy that came out damaged (a failing disk, a stick pulled out) would
    // be found so only when it is needed.
    const QString finding = engine::quickCheckFinding(part);
    if (!finding.isEmpty()) {
        QFile::remove(part);
        QFile::remove(part + QStringLiteral("-journal"));
        throw engine::EngineError(QStringLiteral("the copy '%1' was found damaged after it was "
                                                 "written and was removed: %2")
                                      .arg(path, finding));
    }
    bool renamed = false;
    if (replace) {
        // In one step: an earlier copy of that name stays until the new one
        // is whole.
        std::error_code error;
        std::filesystem::rename(QFile::encodeName(part).constData(),
                                QFile::encodeName(path).constData(), error);
        renamed = !error;
    } else {
        renamed = QFile::rename(part, path);
    }
    const QString folder = QFileInfo(path).absolutePath();
    if (!renamed) {
        QFile::remove(part);
        throw engine::EngineError(
            QStringLiteral("the copy cannot be put into the folder '%1'").arg(folder));
    }
    // The copy's bytes are on the disk; its name is once the folder is too, so
    // that a power cut after this leaves the copy under its name.
    const int dir =
        ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    int error = dir < 0 ? errno : 0;
    if (dir >= 0) {
        if (::fsync(dir) != 0)
            error = errno;
        ::close(dir);
    }
    // Some file systems cannot sync a folder at all; theirs keep names as they can.
    if (error != 0 && error != EINVAL && error != ENOTSUP) {
        QFile::remove(path);
        throw engine::EngineError(QStringLiteral("the copy '%1' cannot be kept on the disk: %2")
                                      .arg(path, engine::systemCause(error)));
    }
}

void DailyBackup::makeDayCopy(engine::Connection& conn, const QDate& day)
{
    const CopyNames names(conn.fileName());
    const QString name = names.dayStart(day);
    if (QFileInfo::exists(names.path(name)))
        return; // made by an earlier run today
    putCopy(conn, names, name, CopyKind::DayStart, false, m_write);
}

void DailyBackup::copyBefore(engine::Connection& conn, const Before& before)
{
    const CopyNames names(conn.fileName());
    const QString name =
        names.before(before.kind, QDateTime(today(), QTime::currentTime()), before.what);
    try {
        putCopy(conn, names, name, before.kind, false, m_write);
    } catch (const engine::EngineError& e) {
        throw engine::EngineError(
            QStringLiteral("No copy of the file could be made before the %1: %2. %3")
                .arg(before.change, e.message(), before.undone));
    }
}

void DailyBackup::beforeDeletion(engine::Connection& conn, const QString& what)
{
    copyBefore(conn, {CopyKind::BeforeDeletion, what, QStringLiteral("deletion"),
                      QStringLiteral("Nothing was deleted")});
}

void DailyBackup::beforeImport(engine::Connection& conn)
{
    copyBefore(conn, {CopyKind::BeforeImport, QString(), QStringLiteral("import"),
                      QStringLiteral("Nothing was imported")});
}

void DailyBackup::atEnd(engine::Connection& conn)
{
    if (!m_lastChange.isValid())
        return;
    const CopyNames names(conn.fileName());
    try {
        putCopy(conn, names, names.dayEnd(m_lastChange), CopyKind::DayEnd, true, m_write);
        m_lastChange = QDate();
    } catch (const engine::EngineError& e) {
        if (m_onEndFailure)
            m_onEndFailure(QStringLiteral("No copy of the day's last state could be made: %1. "
                                          "The changes are saved in the file all the same")
                               .arg(e.message()));
    }
}

} // namespace data
