#include "RowLoader.h"

#include "DatabaseConnection.h"
#include "EngineError.h"
#include "Snapshot.h"

#include <algorithm>
#include <limits>
#include <utility>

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
    m_keyLink = keyColumn;
    m_keyColumn.clear();
    m_pieceStatement.clear();
    m_allRead = false;
    m_keysRead.clear();
    m_started = false;
    m_nextKey = std::numeric_limits<qint64>::min();
    m_unread = 0;
}

void RowLoader::resetInPieces(const QString& keyColumn)
{
    reset();
    m_pieceStatement = m_source.pieceStatement(keyColumn);
}

template <typename Work> void RowLoader::goPastDamage(const Work& work)
{
    // Damage the connection knew of was said when it was found: the rows lost
    // to it are simply not shown.
    const bool known = m_source.connection()->isDamaged();
    m_damage.reset();
    work();
    std::optional<engine::DamagedFileError> met = std::exchange(m_damage, std::nullopt);
    if (met && !known)
        throw *met;
}

bool RowLoader::canReadPastDamage() const
{
    return !m_keyColumn.isEmpty() && m_source.canReadInPieces(m_keyColumn);
}

RowLoader::Piece RowLoader::readPastDamage(const QString& statement,
                                           const std::vector<engine::Value>& head, qint64 from,
                                           qint64 limit, int keyColumn)
{
    constexpr qint64 kLargest = std::numeric_limits<qint64>::max();
    const auto read = [&](qint64 first, qint64 count) -> const engine::ResultSet& {
        std::vector<engine::Value> parameters = head;
        parameters.push_back(engine::Value::integer(first));
        parameters.push_back(engine::Value::integer(count));
        return m_source.readKept(statement, parameters);
    };
    const auto lastKey = [&](const engine::ResultSet& rs) -> std::optional<qint64> {
        if (rs.rowCount == 0 || keyColumn < 0)
            return std::nullopt;
        const engine::Value last = rs.cells[std::size_t(keyColumn)].value(rs.rowCount - 1);
        return last.isInteger() ? std::optional(last.toInteger()) : std::nullopt;
    };
    try {
        const engine::ResultSet& rs = read(from, limit);
        const std::optional<qint64> last = lastKey(rs);
        const bool end = rs.rowCount < std::size_t(limit) || last == kLargest;
        return {&rs, last && !end ? *last + 1 : from, end};
    } catch (const engine::DamagedFileError& e) {
        if (!m_damage)
            m_damage = e;
    }
    // Only reading tells a damaged page: whether a read of so many rows from
    // a key, or of the first row from a key on, gets through.
    const auto reads = [&](qint64 first, qint64 count) {
        try {
            read(first, count);
            return true;
        } catch (const engine::DamagedFileError&) {
            return false;
        }
    };
    // The rows before the damage: the longest run from `from` that reads.
    qint64 whole = 0, broken = limit;
    while (broken - whole > 1) {
        const qint64 mid = whole + (broken - whole) / 2;
        (reads(from, mid) ? whole : broken) = mid;
    }
    const std::optional<qint64> last = lastKey(read(from, whole));
    // SQLite reaches the pages past a damaged one through the intact pages
    // above them: reading from a key far enough on gets through again. The
    // step grows until a read does, then narrows to the first key from which
    // one does, so that no row that can still be read is left out.
    std::optional<qint64> readable;
    qint64 failed = last ? *last + 1 : from;
    if (last == kLargest)
        failed = kLargest;
    for (qint64 step = 1; !readable && failed < kLargest; step = std::min(step, kLargest / 2) * 2) {
        const qint64 probe = failed > kLargest - step ? kLargest : failed + step;
        if (reads(probe, 1))
            readable = probe;
        else
            failed = probe;
    }
    if (readable) {
        qint64 lower = failed, upper = *readable;
        while (upper - lower > 1) {
            const qint64 mid = lower + (upper - lower) / 2;
            (reads(mid, 1) ? upper : lower) = mid;
        }
        readable = upper;
    }
    // The probes read over the rows of the statement.
    const engine::ResultSet& rs = read(from, whole);
    return {&rs, readable.value_or(from), !readable};
}

void RowLoader::readInKeyOrder(Snapshot& rows, const QString& statement,
                               const std::vector<engine::Value>& head)
{
    qint64 from = std::numeric_limits<qint64>::min();
    for (bool end = false; !end;) {
        const Piece piece = readPastDamage(statement, head, from, kLargestPiece, rows.keyColumn());
        if (rows.result().rowCount == 0)
            rows.assign(*piece.rows, rows.orderColumn());
        else
            rows.merge(*piece.rows, Snapshot::Held::Keep);
        from = piece.next;
        end = piece.end;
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
    goPastDamage([&] {
        engine::ResultSet all;
        try {
            all = m_source.readAll();
        } catch (const engine::DamagedFileError& e) {
            m_damage = e;
            // Rows without a key to go on by are not read again.
            if (canReadPastDamage())
                readInKeyOrder(rows, m_source.pieceStatement(m_keyColumn), {});
            m_allRead = true;
            return;
        }
        if (rows.result().rowCount == 0)
            rows.assign(std::move(all), rows.orderColumn());
        else
            rows.merge(all, Snapshot::Held::Keep);
        m_allRead = true;
    });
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
    const Piece read = readPastDamage(m_pieceStatement, {}, m_nextKey, limit, rows.keyColumn());
    const engine::ResultSet& piece = *read.rows;
    m_nextKey = read.next;
    const bool end = read.end;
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
    goPastDamage([&] {
        endReadingOnFailure([&] {
            bool counted = true;
            // The count and the piece see the file as of one moment.
            m_source.connection()->engine().readTogether([&] {
                readPiece(rows, kFirstPiece);
                if (m_allRead)
                    return;
                try {
                    m_unread = std::size_t(std::max<qint64>(m_source.count() - kFirstPiece, 0));
                } catch (const engine::DamagedFileError& e) {
                    if (!m_damage)
                        m_damage = e;
                    counted = false;
                }
            });
            // Uncounted, the list is as long as it turns out once read.
            while (!counted && !m_allRead)
                readPiece(rows, kLargestPiece);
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
    goPastDamage([&] {
        endReadingOnFailure([&] {
            std::size_t read = 0;
            do {
                const std::size_t want =
                    std::clamp(count - read, std::size_t(kPiece), std::size_t(kLargestPiece));
                read += readPiece(rows, qint64(want));
            } while (!m_allRead && read < count);
        });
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
    goPastDamage([&] {
        try {
            rows.merge(m_source.readKept(m_keyStatement, key), Snapshot::Held::Keep);
        } catch (const engine::DamagedFileError& e) {
            m_damage = e;
            // A detail linked by the key itself has no other row to read; the
            // key's rows are read once either way.
            if (m_keyColumn.compare(m_keyLink, Qt::CaseInsensitive) != 0 && canReadPastDamage())
                readInKeyOrder(rows, m_source.linkedPieceStatement(m_keyLink, m_keyColumn),
                               {engine::Value::integer(key)});
        }
        m_keysRead.insert(key, 0);
    });
}

} // namespace data
