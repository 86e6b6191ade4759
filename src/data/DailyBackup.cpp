#include "DailyBackup.h"

#include "Connection.h"
#include "DatabaseFormat.h"
#include "EngineError.h"
#include "FileCheck.h"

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

// Makes the folder of the copies if it is not there; raises EngineError
// saying why it cannot be had.
void makeFolder(const QString& folder)
{
    const QByteArray native = QFile::encodeName(folder);
    struct stat st
    {
    };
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

// The names of the copies of one database: its base name, then what tells
// the copy ("2026-12-16", "2026-12-16-end"), then its suffix. The kinds'
// shapes differ in length or text, so that no kind's pattern takes another's
// copies.
class CopyNames
{
public:
    explicit CopyNames(const engine::Connection& conn)
        : m_database(conn.fileName()),
          m_folder(DailyBackup::folderFor(m_database.absoluteFilePath()))
    {
    }

    const QString& folder() const { return m_folder; }
    QString path(const QString& name) const { return QDir(m_folder).filePath(name); }
    // The name of the copy that `stamp` tells; with "?" (any one character)
    // and "*" (any text) in it, the pattern of such names.
    QString name(const QString& stamp) const
    {
        return QStringLiteral("%1-%2.%3")
            .arg(m_database.completeBaseName(), stamp, m_database.suffix());
    }

    static QString day(const QDate& day) { return day.toString(Qt::ISODate); }
    static QString anyDay() { return QStringLiteral("\?\?\?\?-\?\?-\?\?"); }

private:
    QFileInfo m_database;
    QString m_folder;
};

// Copies the file of `conn` into the folder of the copies under `name`,
// replacing a copy of that name when `replace`, and then keeps the newest
// kKept of the names `kind` matches. Raises EngineError saying why when the
// copy cannot be made; nothing of it is left then.
void putCopy(engine::Connection& conn, const CopyNames& names, const QString& name,
             const QString& kind, bool replace, const CopyWriter& write)
{
    makeFolder(names.folder());
    const QDir dir(names.folder());
    // What a copy cut short left (the program ended in the middle of one, on
    // this day or another, of any kind): its partial file and the journal
    // beside it.
    const QString partial = names.name(CopyNames::anyDay() + u'*') + QStringLiteral(".part");
    for (const QString& left :
         dir.entryList({partial, partial + QStringLiteral("-journal")}, QDir::Files))
        QFile::remove(dir.filePath(left));

    writeCheckedCopy(conn, names.path(name), replace, write);

    // The newest copies of the kind stay; their names sort by day and time.
    QStringList copies = dir.entryList({names.name(kind)}, QDir::Files, QDir::Name);
    while (copies.size() > DailyBackup::kKept)
        QFile::remove(dir.filePath(copies.takeFirst()));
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
    const CopyNames names(conn);
    const QString name = names.name(CopyNames::day(day));
    if (QFileInfo::exists(names.path(name)))
        return; // made by an earlier run today
    putCopy(conn, names, name, CopyNames::anyDay(), false, m_write);
}

void DailyBackup::copyBefore(engine::Connection& conn, const Before& before)
{
    const CopyNames names(conn);
    const QString when =
        CopyNames::day(today()) + u'-' + QTime::currentTime().toString(QStringLiteral("HH.mm.ss"));
    // Two deletions of one name within a second (a file restored and the
    // student deleted again) keep both copies.
    QString name = names.name(when + u'-' + before.what);
    for (int n = 2; QFileInfo::exists(names.path(name)); ++n)
        name = names.name(when + QStringLiteral("-%1-%2").arg(before.what).arg(n));
    try {
        putCopy(conn, names, name,
                CopyNames::anyDay() + QStringLiteral("-\?\?.\?\?.\?\?-") + before.kind, false,
                m_write);
    } catch (const engine::EngineError& e) {
        throw engine::EngineError(
            QStringLiteral("No copy of the file could be made before the %1: %2. %3")
                .arg(before.change, e.message(), before.undone));
    }
}

void DailyBackup::beforeDeletion(engine::Connection& conn, const QString& what)
{
    copyBefore(conn,
               {QStringLiteral("before-deleting-") + what, QStringLiteral("before-deleting-*"),
                QStringLiteral("deletion"), QStringLiteral("Nothing was deleted")});
}

void DailyBackup::beforeImport(engine::Connection& conn)
{
    copyBefore(conn, {QStringLiteral("before-import"), QStringLiteral("before-import*"),
                      QStringLiteral("import"), QStringLiteral("Nothing was imported")});
}

void DailyBackup::atEnd(engine::Connection& conn)
{
    if (!m_lastChange.isValid())
        return;
    const CopyNames names(conn);
    try {
        putCopy(conn, names, names.name(CopyNames::day(m_lastChange) + QStringLiteral("-end")),
                CopyNames::anyDay() + QStringLiteral("-end"), true, m_write);
        m_lastChange = QDate();
    } catch (const engine::EngineError& e) {
        if (m_onEndFailure)
            m_onEndFailure(QStringLiteral("No copy of the day's last state could be made: %1. "
                                          "The changes are saved in the file all the same")
                               .arg(e.message()));
    }
}

} // namespace data
