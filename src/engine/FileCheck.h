#pragma once

#include <QString>

#include <atomic>
#include <thread>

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
    // Whether the check found the file damaged; a check stopped because
    // `stop` became true finds nothing.
    static bool check(const QString& path, const std::atomic<bool>& stop);

    std::atomic<bool> m_finished{false};
    std::atomic<bool> m_stop{false};
    bool m_damaged = false;
    std::thread m_thread;
};

} // namespace engine
