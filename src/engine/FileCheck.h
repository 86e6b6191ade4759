#pragma once

#include <QString>

#include <atomic>
#include <mutex>
#include <thread>

struct sqlite3;

namespace engine {

// A check of a database file's structure, SQLite's quick check, on a
// read-only connection of its own in a thread of its own, so that it costs
// whoever starts it no time. It reads the file and writes nothing.
class FileCheck
{
public:
    // Starts checking the file at `path`. Raises std::system_error when no
    // thread can be had. A file the check cannot open or read (a lock, no
    // memory) counts as not found damaged: the requests themselves meet it.
    explicit FileCheck(const QString& path);
    ~FileCheck(); // stops the check and waits for its thread to end
    FileCheck(const FileCheck&) = delete;
    FileCheck& operator=(const FileCheck&) = delete;

    // Whether damaged() would return at once.
    bool isFinished() const { return m_finished; }
    // Waits for the answer: whether the check found the file damaged.
    bool damaged();

private:
    // Whether the check found the file damaged; a stopped check finds
    // nothing.
    bool check(const QString& path);

    std::atomic<bool> m_finished{false};
    std::mutex m_checking;   // guards the two below
    sqlite3* m_db = nullptr; // the check's connection while it runs
    bool m_stopped = false;
    bool m_damaged = false;
    std::thread m_thread;
};

// Checks the file at `path` with SQLite's quick check at once, on a
// read-only connection of its own, for a file no other program writes (a copy
// just made). When `mapped`, it reads the file through a map of the whole
// file in memory, a fifth faster; a read error of the disk then ends the
// program with a signal, so only for a file on a disk the program's own file
// depends on too, never on one that may be taken away (a stick). Returns an empty text when
// the file is whole; otherwise what was found, in plain words: the check's first finding, or why
// the file could not be opened or read.
QString quickCheckFinding(const QString& path, bool mapped = false);

} // namespace engine
