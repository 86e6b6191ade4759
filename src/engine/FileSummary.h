#pragma once

#include <QString>

#include <cstdint>

namespace engine {

// What a velmora file holds, as a list of copies shows it.
struct FileSummary
{
    std::int64_t students = 0;
    std::int64_t parents = 0;
    std::int64_t events = 0;
};

// Reads the summary of the file at `path` on a read-only connection of its
// own, for a file no program writes (a copy), and writes nothing; its mark is
// not looked at (restoreRefusal() does). Raises EngineError naming the file
// and saying why it cannot be read: missing, damaged, no database, or
// without the tables.
FileSummary readFileSummary(const QString& path);

// Whether the file at `path` may take the place of the program's file, read
// on a read-only connection of its own: its mark (schema::refusal: a foreign
// file or one of a newer version is refused, an older one is accepted, the
// program upgrading it as it opens it), then SQLite's integrity check.
// Returns an empty text when it may; otherwise why not, as a sentence that
// names the file.
QString restoreRefusal(const QString& path);

} // namespace engine
