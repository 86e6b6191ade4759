/*
 * Remembers which file a SQLite connection opened and tells later whether other contents have
 * taken its place. A snapshot joins what stat reports at the path with the change counter read
 * through the connection; note() keeps one as the baseline and isReplaced() compares a new one
 * with it. opened() has to come first, as it sets the path and identity the others rely on.
 */
#include "FileIdentity.h"

#include <QFile>

#include <sqlite3.h>
#include <sys/stat.h>

namespace engine {

void FileIdentity::opened(const QString& path, sqlite3* db)
{
    m_path = QFile::encodeName(path);
    const State state = now(db);
    m_device = state.device;
    m_inode = state.inode;
    // The identity must be set by now, since note() keeps only a snapshot that matches it.
    note(db);
}

FileIdentity::State FileIdentity::now(sqlite3* db) const
{
    State state;
    struct stat st
    {
    };
    if (m_path.isEmpty() || ::stat(m_path.constData(), &st) != 0)
        return state;
    state.present = true;
    state.device = std::uint64_t(st.st_dev);
    state.inode = std::uint64_t(st.st_ino);
    state.size = std::int64_t(st.st_size);
    state.modifiedNs = std::int64_t(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
    // Read through SQLite's own handle: closing a handle of ours on the file
    // would give up every lock SQLite holds on it.
    sqlite3_file* file = nullptr;
    if (sqlite3_file_control(db, "main", SQLITE_FCNTL_FILE_POINTER, &file) != SQLITE_OK || !file ||
        !file->pMethods)
        return state;
    unsigned char bytes[4] = {};
    // The counter is at byte 24 of the header, highest byte first: 00 00 01 02 gives 258. A file
    // too short for it fails the read, leaving present true and counterRead false.
    if (file->pMethods->xRead(file, bytes, int(sizeof bytes), 24) == SQLITE_OK) {
        state.counterRead = true;
        state.counter = std::uint32_t(bytes[0]) << 24 | std::uint32_t(bytes[1]) << 16 |
                        std::uint32_t(bytes[2]) << 8 | std::uint32_t(bytes[3]);
    }
    return state;
}

bool FileIdentity::isOpenedFile(const State& state) const
{
    return state.device == m_device && state.inode == m_inode;
}

bool FileIdentity::journalBeside() const
{
    for (const char* suffix : {"-journal", "-wal"}) {
        struct stat st
        {
        };
        if (::stat((m_path + suffix).constData(), &st) == 0)
            return true;
    }
    return false;
}

void FileIdentity::note(sqlite3* db)
{
    if (journalBeside())
        return;
    const State state = now(db);
    if (state.present && isOpenedFile(state))
        m_seen = state;
}

bool FileIdentity::isReplaced(sqlite3* db) const
{
    if (!m_seen.present)
        return false;
    const State state = now(db);
    if (!state.present)
        return false;
    if (!isOpenedFile(state))
        return true;
    if (!m_seen.counterRead)
        return false;
    // Too short to hold a header: no database at all.
    if (!state.counterRead || state.counter < m_seen.counter)
        return true;
    // With 12 noted, 11 has already returned true and 13 gives false, as another program's write
    // would; 12 counts as replaced only when size or time differs and no journal hints at a write
    // under way.
    return state.counter == m_seen.counter &&
           (state.size != m_seen.size || state.modifiedNs != m_seen.modifiedNs) && !journalBeside();
}

} // namespace engine
