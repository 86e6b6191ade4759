/*
 * Lists the copies made of a database and picks one to go back to. CopyNames decides which file
 * names in the folder are copies and what each name says; the file's own date fills in a missing
 * time, and its summary gives the counts. The list is sorted newest first, and newestGoodCopy()
 * relies on that order, as it takes the first copy that passes.
 */
#include "BackupCopies.h"

#include "EngineError.h"
#include "FileCheck.h"
#include "FileSummary.h"

#include <QDir>
#include <QFileInfo>

#include <algorithm>

namespace data {

std::vector<BackupCopy> listBackupCopies(const QString& databasePath)
{
    const CopyNames names(databasePath);
    std::vector<BackupCopy> copies;
    for (const QString& name : QDir(names.folder()).entryList(QDir::Files, QDir::Name)) {
        const std::optional<CopyNames::Reading> reading = names.read(name);
        if (!reading)
            continue;
        BackupCopy copy;
        copy.path = names.path(name);
        copy.kind = reading->kind;
        copy.day = reading->day;
        copy.time = reading->time;
        if (!copy.time.isValid()) {
            const QDateTime written = QFileInfo(copy.path).lastModified();
            if (written.date() == copy.day)
                copy.time = written.time();
        }
        // A failed read costs only the counts: the copy still goes into the list, with the message
        // in `problem`, which turns isReadable() false.
        try {
            const engine::FileSummary summary = engine::readFileSummary(copy.path);
            copy.students = summary.students;
            copy.parents = summary.parents;
            copy.events = summary.events;
        } catch (const engine::EngineError& e) {
            copy.problem = e.message();
        }
        copies.push_back(std::move(copy));
    }
    // A day's start comes before anything else that day; a day's end after.
    const auto when = [](const BackupCopy& copy) {
        const QTime time = copy.time.isValid()             ? copy.time
                           : copy.kind == CopyKind::DayEnd ? QTime(23, 59, 59, 999)
                                                           : QTime(0, 0);
        return QDateTime(copy.day, time);
    };
    // Stable, so copies of the same moment keep the name order entryList() gave them.
    std::stable_sort(copies.begin(), copies.end(),
                     [&](const BackupCopy& a, const BackupCopy& b) { return when(a) > when(b); });
    return copies;
}

std::optional<BackupCopy> newestGoodCopy(const std::vector<BackupCopy>& copies)
{
    for (const BackupCopy& copy : copies) {
        // The quick check runs only on copies whose summary was read, and the loop ends at the
        // first whole one.
        if (copy.isReadable() && engine::quickCheckFinding(copy.path).isEmpty())
            return copy;
    }
    return std::nullopt;
}

QString kindCaption(CopyKind kind)
{
    switch (kind) {
    case CopyKind::DayStart:
        return QStringLiteral("начало дня");
    case CopyKind::DayEnd:
        return QStringLiteral("конец дня");
    case CopyKind::BeforeDeletion:
        return QStringLiteral("перед удалением");
    case CopyKind::BeforeImport:
        return QStringLiteral("перед импортом");
    case CopyKind::BeforeRestoring:
        return QStringLiteral("перед восстановлением");
    }
    return {};
}

} // namespace data
