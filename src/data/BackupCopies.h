#pragma once

#include "CopyNames.h"

#include <QDateTime>
#include <QString>

#include <cstdint>
#include <optional>
#include <vector>

namespace data {

// One copy in the folder of the copies of a database.
struct BackupCopy
{
    QString path;
    CopyKind kind = CopyKind::DayStart;
    // When the copy was made: the time in its name, or, for the kinds of a
    // day, whose names carry none, the time it was last written that day
    // (null when the file says another day).
    QDate day;
    QTime time;
    // What it holds; when it cannot be read, why not (`problem` not empty)
    // and the counts are zero.
    std::int64_t students = 0;
    std::int64_t parents = 0;
    std::int64_t events = 0;
    QString problem;

    bool isReadable() const { return problem.isEmpty(); }
};

// The copies of the database at `databasePath` in its folder of copies, newest
// first, each read on a read-only connection of its own; a copy that cannot
// be read is listed with why. Names of no copy's shape are left out. Nothing
// when the folder is missing. Raises nothing.
std::vector<BackupCopy> listBackupCopies(const QString& databasePath);

// The newest copy of `copies` (as listBackupCopies() gives them) that can be
// read and is found whole by SQLite's quick check; nothing when none is.
std::optional<BackupCopy> newestGoodCopy(const std::vector<BackupCopy>& copies);

// What the kind is called in the list of copies ("начало дня").
QString kindCaption(CopyKind kind);

} // namespace data
