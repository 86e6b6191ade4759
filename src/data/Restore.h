#pragma once

#include <QString>

#include <functional>

namespace data {

// The steps of a restore, in their order.
enum class RestoreStep
{
    CheckCopy,    // the chosen copy checked (checkCopyToRestore)
    CheckJournal, // no journal of an unfinished change beside the file
    KeepCurrent,  // the file copied as it is into the folder of the copies, synced
    NameKept,     // that copy given its "before restoring" name
    WriteCopy,    // the chosen copy written beside the file under a temporary name
    SyncCopy,     // that file synced to the disk
    CheckWritten, // that file checked
    Swap,         // that file renamed to the file's name, in its place
};

// For tests: called before each step with the step; what it raises
// (EngineError) fails the restore at that step as the step itself failing
// would.
using RestoreFault = std::function<void(RestoreStep step)>;

// Whether the copy at `copyPath` may take the place of a velmora file: raises
// EngineError with the reason (engine::restoreRefusal: a foreign file, one of
// a newer version, a damaged one) when it may not. Writes nothing.
void checkCopyToRestore(const QString& copyPath);

// Puts the copy at `copyPath` in the place of the database at
// `databasePath`, which no connection of this program may hold open: checks
// the copy; refuses a file with a journal beside it; keeps the file as it is
// (damaged or not) as a copy of its own in the folder of the copies
// (CopyKind::BeforeRestoring, the newest DailyBackup::kKept of that kind kept);
// writes the chosen copy beside the file under a temporary name, syncs and
// checks it, and renames it to the file's name in one step, so that there is
// a whole file of that name at every moment. Returns the path of the copy
// kept. Raises EngineError saying why at the first step that fails; then the
// file is as it was, and neither the temporary file nor the kept copy is
// left.
QString restoreCopy(const QString& databasePath, const QString& copyPath,
                    const RestoreFault& fault = {});

} // namespace data
