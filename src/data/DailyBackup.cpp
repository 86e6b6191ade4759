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

#include <sys/stat.h>

#include <cerrno>
#include <chrono>
#include <filesystem>
#include <system_error>
#include <utility>

namespace data {

DailyBackup::DailyBackup(Today today) : m_today(std::move(today))
{
}

DailyBackup::~DailyBackup()
{
    takeDayCheck(true, true);
}

DailyBackup& DailyBackup::operator=(DailyBackup&& other)
{
    if (this == &other)
        return *this;
    takeDayCheck(true, true);
    m_today = std::move(other.m_today);
    m_write = std::move(other.m_write);
    m_done = other.m_done;
    m_failedDay = other.m_failedDay;
    m_failure = std::move(other.m_failure);
    m_failureTold = other.m_failureTold;
    m_lastChange = other.m_lastChange;
    m_onFailure = std::move(other.m_onFailure);
    m_onEndFailure = std::move(other.m_onEndFailure);
    m_dayCheck = std::move(other.m_dayCheck);
    m_checkedDay = other.m_checkedDay;
    m_changedSinceCopy = other.m_changedSinceCopy;
    return *this;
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
    takeDayCheck(false);
    const QDate day = today();
    if (day == m_done)
        return true;
    // One copy of a day at a time: the next one would take the ".part" being
    // checked for a leftover.
    takeDayCheck(true);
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
    if (done) {
        m_lastChange = today();
        m_changedSinceCopy = true;
    }
    const QString failure = std::exchange(m_failure, QString());
    if (!failure.isEmpty() && done) {
        // Tried once a day: the changes go on without it.
        m_done = m_failedDay;
        tellDayFailure(failure, false);
    }
    takeDayCheck(false);
}

void DailyBackup::takeDayCheck(bool wait, bool atEnd)
{
    if (!m_dayCheck.valid())
        return;
    if (!wait && m_dayCheck.wait_for(std::chrono::seconds(0)) != std::future_status::ready)
        return;
    const QString failure = m_dayCheck.get();
    if (failure.isEmpty())
        return;
    if (!m_changedSinceCopy) {
        // As a copy that could not be written before a change that did not
        // take effect: tried again before the next change.
        if (m_done == m_checkedDay)
            m_done = QDate();
        return;
    }
    tellDayFailure(failure, atEnd);
}

void DailyBackup::tellDayFailure(const QString& failure, bool atEnd)
{
    const auto& handler = atEnd && m_onEndFailure ? m_onEndFailure : m_onFailure;
    if (m_failureTold || !handler)
        return;
    m_failureTold = true;
    handler(QStringLiteral("No backup of the day could be made: %1. The changes are saved all "
                           "the same")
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

QString partOf(const QString& path)
{
    return path + QStringLiteral(".part");
}

void writePart(engine::Connection& conn, const QString& part, const CopyWriter& write)
{
    if (write)
        write(conn, part);
    else
        conn.copyTo(part);
}

// Whether the copy at `part` is on the disk of the file `databasePath`: its
// check may read it through a map, as a read error of that disk would end the
// program's work with its own file all the same. A copy on another disk (a
// stick pulled out in the middle of the check) is read page by page, where an
// error is a finding, not a signal that ends the program.
bool onTheFilesDisk(const QString& part, const QString& databasePath)
{
    struct stat copy = {};
    struct stat file = {};
    return ::stat(QFile::encodeName(part).constData(), &copy) == 0 &&
           ::stat(QFile::encodeName(databasePath).constData(), &file) == 0 &&
           copy.st_dev == file.st_dev;
}

// Checks the copy written at partOf(`path`) and renames it to `path`, as
// writeCheckedCopy() says; `mapped` as engine::quickCheckFinding() says.
// Touches no connection: it may run on any thread.
void checkAndName(const QString& path, bool replace, bool mapped)
{
    const QString part = partOf(path);
    // A copy that came out damaged (a failing disk, a stick pulled out) would
    // be found so only when it is needed.
    const QString finding = engine::quickCheckFinding(part, mapped);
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
    if (const int error = syncFolder(folder); error != 0) {
        QFile::remove(path);
        throw engine::EngineError(QStringLiteral("the copy '%1' cannot be kept on the disk: %2")
                                      .arg(path, engine::systemCause(error)));
    }
}

} // namespace

void writeCheckedCopy(engine::Connection& conn, const QString& path, bool replace,
                      const CopyWriter& write)
{
    // Written under another name and renamed when whole, so that a copy by
    // its own name is never half a copy.
    writePart(conn, partOf(path), write);
    checkAndName(path, replace, onTheFilesDisk(partOf(path), conn.fileName()));
}

void DailyBackup::makeDayCopy(engine::Connection& conn, const QDate& day)
{
    const CopyNames names(conn.fileName());
    const QString path = names.path(names.dayStart(day));
    if (QFileInfo::exists(path))
        return; // made by an earlier run today
    names.makeFolder();
    names.removeLeftovers();
    writePart(conn, partOf(path), m_write);
    const bool mapped = onTheFilesDisk(partOf(path), conn.fileName());
    // The check reads the copy on a connection of its own, and nobody
    // writes the copy: the file's lock is not needed, the change goes ahead.
    const auto checkAndKeep = [names, path, mapped]() -> QString {
        try {
            checkAndName(path, false, mapped);
            names.keepNewest(CopyKind::DayStart, kKept);
        } catch (const engine::EngineError& e) {
            return e.message();
        } catch (const std::exception& e) {
            QFile::remove(partOf(path));
            return QString::fromLocal8Bit(e.what());
        }
        return QString();
    };
    m_checkedDay = day;
    m_changedSinceCopy = false;
    try {
        m_dayCheck = std::async(std::launch::async, checkAndKeep);
    } catch (const std::system_error&) {
        // No thread to be had: the change waits for the check.
        if (const QString failure = checkAndKeep(); !failure.isEmpty())
            throw engine::EngineError(failure);
    }
}

void DailyBackup::copyBefore(engine::Connection& conn, const Before& before)
{
    takeDayCheck(true);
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
    takeDayCheck(true, true);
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
