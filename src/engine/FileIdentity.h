#pragma once

#include <QByteArray>
#include <QString>

#include <cstdint>

struct sqlite3;

namespace engine {

// Tells whether the file at a connection's path is still the one it opened,
// taking no lock: by the file's identity at the path (its device and inode)
// and, between the connection's requests, by SQLite's change counter in its
// header, with its size and time of change. Every write of SQLite's, the
// connection's own or another program's, moves the counter on; another file
// copied over this one moves it back, or changes the file while it stands
// still. A file with more changes copied over it cannot be told from another
// program's writes.
class FileIdentity
{
public:
    // Notes the file at `path` as the one `db` has just opened.
    void opened(const QString& path, sqlite3* db);
    // Notes the file as it is after a request of `db`. Nothing is noted while
    // another program's write is under way (its journal is beside the file):
    // what is seen then may be half of that write.
    void note(sqlite3* db);
    // Whether the file at the path is another one than was opened, or was
    // written over in place since the last note. False when no file is there
    // (moved or deleted) or nothing was noted.
    bool isReplaced(sqlite3* db) const;

private:
    struct State
    {
        bool present = false; // a file is at the path
        std::uint64_t device = 0, inode = 0;
        std::int64_t size = 0, modifiedNs = 0;
        bool counterRead = false;
        std::uint32_t counter = 0;
    };
    State now(sqlite3* db) const;
    bool isOpenedFile(const State& state) const;
    bool journalBeside() const;

    QByteArray m_path; // in the system's encoding
    std::uint64_t m_device = 0, m_inode = 0;
    State m_seen; // at the last note
};

} // namespace engine
