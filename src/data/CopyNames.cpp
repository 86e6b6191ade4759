/*
 * Builds the names of a database's copies, reads such names back, and looks after the folder that
 * holds them. The constructor splits the database path once into base name, suffix and folder, and
 * the methods work from these three. Listing and pruning go through read(), so files whose names
 * do not fit are neither listed nor removed by them. A change to how a name is built must
 * therefore be matched in read().
 */
#include "CopyNames.h"

#include "DailyBackup.h"
#include "EngineError.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace data {

namespace {

// What follows the time in the names of the "before" kinds.
QString beforeWhat(CopyKind kind)
{
    // These texts are also spelled out in the pattern of read(), which compares what it captured
    // with them; the two must change together.
    switch (kind) {
    case CopyKind::BeforeDeletion:
        return QStringLiteral("before-deleting-");
    case CopyKind::BeforeImport:
        return QStringLiteral("before-import");
    case CopyKind::BeforeRestoring:
        return QStringLiteral("before-restoring");
    case CopyKind::DayStart:
    case CopyKind::DayEnd:
        break;
    }
    return {};
}

} // namespace

// completeBaseName() cuts at the last dot only, so "a.b.mdb" gives "a.b" and "mdb". The folder
// comes from the absolute path, so a later change of the working directory does not move it.
CopyNames::CopyNames(const QString& databasePath)
    : m_base(QFileInfo(databasePath).completeBaseName()),
      m_suffix(QFileInfo(databasePath).suffix()),
      m_folder(DailyBackup::folderFor(QFileInfo(databasePath).absoluteFilePath()))
{
}

QString CopyNames::path(const QString& name) const
{
    return QDir(m_folder).filePath(name);
}

QString CopyNames::name(const QString& stamp) const
{
    // One arg() call with three texts fills all places in a single pass, so a "%2" inside the base
    // name stays as it is.
    return QStringLiteral("%1-%2.%3").arg(m_base, stamp, m_suffix);
}

QString CopyNames::dayStart(const QDate& day) const
{
    return name(day.toString(Qt::ISODate));
}

QString CopyNames::dayEnd(const QDate& day) const
{
    return name(day.toString(Qt::ISODate) + QStringLiteral("-end"));
}

QString CopyNames::before(CopyKind kind, const QDateTime& when, const QString& what) const
{
    const QString stamp = when.date().toString(Qt::ISODate) + u'-' +
                          when.time().toString(QStringLiteral("HH.mm.ss")) + u'-' +
                          beforeWhat(kind) + (kind == CopyKind::BeforeDeletion ? what : QString());
    // Two changes within a second (a file restored and the student deleted
    // again) keep both copies.
    QString taken = name(stamp);
    // Counting starts at 2, as the first copy has no number: if "...-before-import" and
    // "...-before-import-2" exist, the result ends in "-3". The name is only found free here, not
    // reserved.
    for (int n = 2; QFileInfo::exists(path(taken)); ++n)
        taken = name(stamp + QStringLiteral("-%1").arg(n));
    return taken;
}

std::optional<CopyNames::Reading> CopyNames::read(const QString& fileName) const
{
    // The day, then "-end", or the time and what came after it.
    const QRegularExpression shape(
        QStringLiteral("^%1-(\\d{4}-\\d\\d-\\d\\d)(?:(-end)|-(\\d\\d\\.\\d\\d\\.\\d\\d)-"
                       "(before-deleting-|before-import|before-restoring).*)?\\.%2$")
            .arg(QRegularExpression::escape(m_base), QRegularExpression::escape(m_suffix)));
    const QRegularExpressionMatch match = shape.match(fileName);
    if (!match.hasMatch())
        return std::nullopt;
    Reading reading{CopyKind::DayStart, QDate::fromString(match.captured(1), Qt::ISODate), {}};
    // The pattern checks digits only: "2026-13-45" passes it and is turned away here.
    if (!reading.day.isValid())
        return std::nullopt;
    if (match.hasCaptured(2)) {
        reading.kind = CopyKind::DayEnd;
    } else if (match.hasCaptured(3)) {
        reading.time = QTime::fromString(match.captured(3), QStringLiteral("HH.mm.ss"));
        if (!reading.time.isValid())
            return std::nullopt;
        for (CopyKind kind :
             {CopyKind::BeforeDeletion, CopyKind::BeforeImport, CopyKind::BeforeRestoring}) {
            if (match.captured(4) == beforeWhat(kind))
                reading.kind = kind;
        }
    }
    return reading;
}

QStringList CopyNames::copiesOf(CopyKind kind) const
{
    QStringList copies;
    for (const QString& copy : QDir(m_folder).entryList(QDir::Files, QDir::Name)) {
        const std::optional<Reading> reading = read(copy);
        if (reading && reading->kind == kind)
            copies << copy;
    }
    return copies;
}

void CopyNames::keepNewest(CopyKind kind, int kept) const
{
    QStringList copies = copiesOf(kind);
    // takeFirst() shortens the list even when the removal fails, so the loop ends. With five
    // copies and `kept` 3, the first two by name go.
    while (copies.size() > kept)
        QFile::remove(path(copies.takeFirst()));
}

void CopyNames::makeFolder() const
{
    const QByteArray native = QFile::encodeName(m_folder);
    struct stat st
    {
    };
    // stat() follows links, so a link to a folder is accepted as the folder.
    if (::stat(native.constData(), &st) == 0) {
        if (S_ISDIR(st.st_mode))
            return;
        throw engine::EngineError(
            QStringLiteral("the folder '%1' cannot be made: a file of that name is in the way")
                .arg(m_folder));
    }
    // EEXIST counts as success, since another process may have made the folder after the stat()
    // above.
    if (::mkdir(native.constData(), 0777) == 0 || errno == EEXIST)
        return;
    // Kept at once, because building the message may change errno.
    const int error = errno;
    throw engine::EngineError(QStringLiteral("the folder '%1' cannot be made: %2")
                                  .arg(m_folder, error == EACCES || error == EPERM
                                                     ? QStringLiteral("velmora may not write in "
                                                                      "the folder of the database")
                                                     : engine::systemCause(error)));
}

void CopyNames::removeLeftovers() const
{
    const QString partial = name(QStringLiteral("\?\?\?\?-\?\?-\?\?*")) + QStringLiteral(".part");
    const QDir dir(m_folder);
    for (const QString& left :
         dir.entryList({partial, partial + QStringLiteral("-journal")}, QDir::Files))
        QFile::remove(dir.filePath(left));
}

int syncFolder(const QString& folder)
{
    const int dir =
        ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir < 0)
        return errno;
    // errno is taken before close(), which could overwrite it.
    const int error = ::fsync(dir) == 0 ? 0 : errno;
    ::close(dir);
    return error == EINVAL || error == ENOTSUP ? 0 : error;
}

} // namespace data
