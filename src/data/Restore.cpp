#include "Restore.h"

#include "CopyNames.h"
#include "DailyBackup.h"
#include "EngineError.h"
#include "FileCheck.h"
#include "FileSummary.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

namespace data {

namespace {

// Closes a descriptor when it goes.
class Descriptor
{
public:
    explicit Descriptor(int fd) : m_fd(fd) {}
    ~Descriptor()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    int get() const { return m_fd; }

private:
    int m_fd;
};

[[noreturn]] void failOn(const QString& what, const QString& path, int error)
{
    throw engine::EngineError(QStringLiteral("The file '%1' cannot be %2: %3")
                                  .arg(path, what, engine::systemCause(error)));
}

// Copies the bytes of the file `from` into a new file `to`, `beforeSync`
// called once they are written and before they are synced to the disk.
// Raises EngineError naming the file that failed.
void copyBytes(const QString& from, const QString& to, const std::function<void()>& beforeSync)
{
    const Descriptor in(::open(QFile::encodeName(from).constData(), O_RDONLY | O_CLOEXEC));
    if (in.get() < 0)
        failOn(QStringLiteral("read"), from, errno);
    const Descriptor out(
        ::open(QFile::encodeName(to).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666));
    if (out.get() < 0)
        failOn(QStringLiteral("written"), to, errno);
    std::vector<char> buffer(1 << 20);
    for (;;) {
        const ssize_t got = ::read(in.get(), buffer.data(), buffer.size());
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            failOn(QStringLiteral("read"), from, errno);
        if (got == 0)
            break;
        for (ssize_t done = 0; done < got;) {
            const ssize_t put = ::write(out.get(), buffer.data() + done, std::size_t(got - done));
            if (put < 0 && errno == EINTR)
                continue;
            if (put < 0)
                failOn(QStringLiteral("written"), to, errno);
            done += put;
        }
    }
    if (beforeSync)
        beforeSync();
    if (::fsync(out.get()) != 0)
        failOn(QStringLiteral("written"), to, errno);
}

// Renames `from` to `to`, in place of a file of that name, in one step.
void renameInPlace(const QString& from, const QString& to)
{
    if (::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) != 0)
        failOn(QStringLiteral("renamed to '%1'").arg(to), from, errno);
}

} // namespace

void checkCopyToRestore(const QString& copyPath)
{
    if (const QString refused = engine::restoreRefusal(copyPath); !refused.isEmpty())
        throw engine::EngineError(refused);
}

QString restoreCopy(const QString& databasePath, const QString& copyPath, const RestoreFault& fault)
{
    const QString file = QFileInfo(databasePath).absoluteFilePath();
    const QString folder = QFileInfo(file).absolutePath();
    const CopyNames names(file);
    const QString written = file + QStringLiteral(".restoring");
    QString keptPart;
    QString kept;
    const auto step = [&fault](RestoreStep s) {
        if (fault)
            fault(s);
    };
    try {
        step(RestoreStep::CheckCopy);
        checkCopyToRestore(copyPath);

        step(RestoreStep::CheckJournal);
        // A journal left by a change cut short is rolled back from the file
        // at its next opening: the file and its journal are one state, which
        // a copy of the file alone would not keep.
        const QString journal = file + QStringLiteral("-journal");
        if (QFileInfo(journal).size() > 0)
            throw engine::EngineError(
                QStringLiteral("The journal of a change not finished is beside the file ('%1'): "
                               "another program may be changing the file")
                    .arg(journal));

        // What a restore cut short left (the program ended in the middle of
        // one) is of no use.
        QFile::remove(written);
        names.makeFolder();
        names.removeLeftovers();

        step(RestoreStep::KeepCurrent);
        // As it is, damaged or not: it is what the user had.
        const QString keptName =
            names.before(CopyKind::BeforeRestoring, QDateTime::currentDateTime());
        keptPart = names.path(keptName) + QStringLiteral(".part");
        copyBytes(file, keptPart, {});

        step(RestoreStep::NameKept);
        renameInPlace(keptPart, names.path(keptName));
        keptPart.clear();
        kept = names.path(keptName);
        if (const int error = syncFolder(names.folder()); error != 0)
            failOn(QStringLiteral("synced"), names.folder(), error);

        step(RestoreStep::WriteCopy);
        copyBytes(copyPath, written, [&step] { step(RestoreStep::SyncCopy); });

        step(RestoreStep::CheckWritten);
        if (const QString finding = engine::quickCheckFinding(written); !finding.isEmpty())
            throw engine::EngineError(
                QStringLiteral("The copy written beside the file ('%1') was found damaged: %2")
                    .arg(written, finding));

        step(RestoreStep::Swap);
        renameInPlace(written, file);
    } catch (const engine::EngineError& e) {
        QFile::remove(written);
        if (!keptPart.isEmpty())
            QFile::remove(keptPart);
        if (!kept.isEmpty())
            QFile::remove(kept);
        throw engine::EngineError(
            QStringLiteral("%1. Nothing was restored: the file '%2' is kept as it was")
                .arg(e.message(), file));
    }
    // The copy has taken the file's place, and a failure now would undo
    // nothing: the rename is made as lasting as the folder allows.
    syncFolder(folder);
    names.keepNewest(CopyKind::BeforeRestoring, DailyBackup::kKept);
    return kept;
}

} // namespace data
