#include "RowLoader.h"

#include "DatabaseConnection.h"
#include "EngineError.h"
#include "Snapshot.h"

#include <algorithm>
#include <limits>

namespace data {

namespace {

// The first piece fills a list's first screen; the later ones are large
// enough that a piece's fixed costs do not count, small enough that reading
// one does not hold the window up for long.
constexpr qint64 kFirstPiece = 200;
constexpr qint64 kPiece = 4096;
// A long way is read in pieces too, so that no read holds more rows than
// this beside the snapshot.
constexpr qint64 kLargestPiece = 32768;

} // namespace

void RowLoader::reset(const QString& keyColumn)
{
    m_keyStatement = keyColumn.isEmpty() ? QString() : m_source.whereStatement(keyColumn);
    m_pieceStatement.clear();
    m_allRead = false;
    m_keysRead.clear();
    m_started = false;
    m_lastKey = std::numeric_limits<qint64>::min();
    m_unread = 0;
}

void RowLoader::resetInPieces(const QString& keyColumn)
{
    reset();
    m_pieceStatement = m_source.pieceStatement(keyColumn);
}

template <typename Read> auto RowLoader::read(const Read& read) -> decltype(read())
{
    try {
        return read();
    } catch (const engine::DamagedFileError&) {
        // Nothing more is read from a damaged table: it was said once.
        m_allRead = true;
        throw;
    }
}

void RowLoader::readAll(Snapshot& rows, const QString& what)
{
    if (m_allRead || m_source.connection()->isReadingStopped())
        return;
    if (readsInPieces()) {
        readFirst(rows, what);
        readMore(rows, std::numeric_limits<std::size_t>::max(), what);
        return;
    }
    DatabaseConnection::Reading reading(*m_source.connection(), what);
    engine::ResultSet all = read([this] { return m_source.readAll(); });
    if (rows.result().rowCount == 0)
        rows.assign(std::move(all), rows.orderColumn());
    else
        rows.merge(all, Snapshot::Held::Keep);
    m_allRead = true;
}

template <typename Work> void RowLoader::endReadingOnFailure(const Work& work)
{
    try {
        work();
    } catch (...) {
        m_allRead = true;
        m_unread = 0;
        throw;
    }
}

std::size_t RowLoader::readPiece(Snapshot& rows, qint64 limit)
{
    const engine::ResultSet& piece = m_source.readPiece(m_pieceStatement, m_lastKey, limit);
    const int key = rows.keyColumn();
    if (piece.rowCount > 0 && key >= 0) {
        const engine::Value last = piece.cells[std::size_t(key)].value(piece.rowCount - 1);
        if (last.isInteger())
            m_lastKey = last.toInteger();
    }
    const bool end = piece.rowCount < std::size_t(limit);
    std::size_t added;
    if (rows.result().rowCount == 0) {
        added = piece.rowCount;
        rows.assign(piece, rows.orderColumn());
    } else {
        added = std::size_t(rows.merge(piece, Snapshot::Held::Keep));
    }
    m_unread = end ? 0 : m_unread - std::min(m_unread, added);
    m_allRead = end;
    // Room that growing left unused is given back once the list is whole.
    if (end)
        rows.squeeze();
    return piece.rowCount;
}

void RowLoader::readFirst(Snapshot& rows, const QString& what)
{
    if (m_started || m_allRead || m_source.connection()->isReadingStopped())
        return;
    DatabaseConnection::Reading reading(*m_source.connection(), what);
    m_started = true;
    endReadingOnFailure([&] {
        // The count and the piece see the file as of one moment.
        m_source.connection()->engine().readTogether([&] {
            readPiece(rows, kFirstPiece);
            if (!m_allRead)
                m_unread = std::size_t(std::max<qint64>(m_source.count() - kFirstPiece, 0));
        });
    });
}

void RowLoader::readMore(Snapshot& rows, std::size_t count, const QString& what)
{
    if (!m_started)
        readFirst(rows, what);
    if (m_allRead || count == 0 || m_source.connection()->isReadingStopped())
        return;
    DatabaseConnection::Reading reading(*m_source.connection(), what);
    endReadingOnFailure([&] {
        std::size_t read = 0;
        do {
            const std::size_t want =
                std::clamp(count - read, std::size_t(kPiece), std::size_t(kLargestPiece));
            read += readPiece(rows, qint64(want));
        } while (!m_allRead && read < count);
    });
}

void RowLoader::readKey(Snapshot& rows, qint64 key, const QString& what)
{
    if (m_allRead)
        return;
    if (!readsByKey()) {
        readAll(rows, what);
        return;
    }
    if (m_keysRead.contains(key) || m_source.connection()->isReadingStopped())
        return;
    DatabaseConnection::Reading reading(*m_source.connection(), what);
    rows.merge(
        read([&]() -> const engine::ResultSet& { return m_source.readKept(m_keyStatement, key); }),
        Snapshot::Held::Keep);
    m_keysRead.insert(key, 0);
}

} // namespace data
