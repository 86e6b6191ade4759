#pragma once

#include "EngineError.h"
#include "IntegerMap.h"
#include "RowSource.h"

#include <QtGlobal>

#include <optional>
#include <vector>

namespace data {

class Snapshot;

// How much of its source a dataset's snapshot holds, and reading more of it
// when asked: every row at once; for a detail that reads by its master's key,
// the rows of one key at a time, each key once; or, for one table read front
// to back, in pieces in the order of its key, a first piece with a count of
// the rest, then as far as asked. Rows the snapshot already holds (by key)
// are never read over: what was posted through the dataset stays as posted.
//
// Where the rows come in the order of an integer key (a list read in pieces, a
// table's every row, a detail's rows through its link), a read that meets a
// damaged page of the file keeps the rows before it and goes on past it: what
// SQLite can still reach through the pages above is held, and only the rows
// kept on the damaged pages are missing. A list whose count meets the damage
// is read to its end at once. Other reads (a query over several tables) keep
// nothing and are not tried again. The first read to find the file damaged
// raises engine::DamagedFileError once it holds what could be read; a read
// that meets damage the connection knew of already raises nothing.
class RowLoader
{
public:
    RowLoader(RowSource::Kind kind, DatabaseConnection* connection) : m_source(kind, connection) {}

    RowSource& source() { return m_source; }
    const RowSource& source() const { return m_source; }

    // Forgets what was read; reads by key through `keyColumn` (the column's
    // name in its table) when it is not empty.
    void reset(const QString& keyColumn = QString());
    // Forgets what was read; reads in pieces in the order of `keyColumn`, the
    // name in its table of the snapshot's key column.
    void resetInPieces(const QString& keyColumn);
    bool readsByKey() const { return !m_keyStatement.isEmpty(); }
    bool readsInPieces() const { return !m_pieceStatement.isEmpty(); }
    bool hasReadAll() const { return m_allRead; }
    // The name in its table of the snapshot's integer key column, by whose
    // order a read that meets damage goes on past it; none when empty. Kept
    // until the next reset.
    void setKeyColumn(const QString& column) { m_keyColumn = column; }
    const QString& keyColumn() const { return m_keyColumn; }
    // Reading in pieces: the key the next piece reads from (no row held
    // from the source has a key at or above it, bar rows added since).
    qint64 nextKey() const { return m_nextKey; }

    // Reading in pieces: the first piece, and the count of the rest, read as
    // of one moment; once. A failed read of a piece ends reading: the rows
    // read stay, no more are read, and the failure is raised; damage is gone
    // past instead (see above).
    void readFirst(Snapshot& rows, const QString& what);
    // At least `count` rows more, or every row left.
    void readMore(Snapshot& rows, std::size_t count, const QString& what);
    // Rows of the source not read yet, as counted at the first piece less
    // those read since; 0 once the last piece is read. Other programs' changes
    // in between show when their rows are read, so the last piece may find
    // more or fewer.
    std::size_t unread() const { return m_unread; }

    // Makes sure `rows` holds every row; `what` names the read for the
    // connection's ticker. Raises what the read raises; nothing is marked read
    // then, except after damage, which is gone past where the rows have an
    // integer key (see above) and ends reading where not. Once the connection
    // stops reading, these read nothing.
    void readAll(Snapshot& rows, const QString& what);
    // Makes sure `rows` holds the rows of `key`: with reading by key, those
    // whose key column holds it, else every row.
    void readKey(Snapshot& rows, qint64 key, const QString& what);
    // Notes that `rows` was given every row of `key` by other means.
    void noteKeyRead(qint64 key) { m_keysRead.insert(key, 0); }

private:
    // Some rows in the order of the key: at most as many as asked for, valid
    // until the next read of their statement; the key to read on from; and
    // whether no row is left after them.
    struct Piece
    {
        const engine::ResultSet* rows;
        qint64 next;
        bool end;
    };

    // Runs `work`, whose reads go past damage; raises the damage they met
    // when they were the first to find the file damaged.
    template <typename Work> void goPastDamage(const Work& work);
    // Runs a read of a piece; after a failure nothing more is read.
    template <typename Work> void endReadingOnFailure(const Work& work);
    // One piece of at most `limit` rows; returns the rows read.
    std::size_t readPiece(Snapshot& rows, qint64 limit);
    // At most `limit` rows of `statement` (parameters: `head`, then the first
    // key and the limit) whose key is `from` or above, in key order.
    // Where they meet a damaged page, the rows before it are given, and the
    // piece ends where the rows can be read again (see goPastDamage()).
    Piece readPastDamage(const QString& statement, const std::vector<engine::Value>& head,
                         qint64 after, qint64 limit, int keyColumn);
    // Every row of `statement` (as for readPastDamage()) into `rows`, in
    // pieces, going past damage.
    void readInKeyOrder(Snapshot& rows, const QString& statement,
                        const std::vector<engine::Value>& head);
    // Whether the rows can be read in the order of the key, past damage.
    bool canReadPastDamage() const;

    RowSource m_source;
    QString m_keyStatement; // reading one key's rows; empty without reading by key
    QString m_keyLink;      // the column m_keyStatement reads by
    bool m_allRead = false;
    IntegerMap m_keysRead;    // the keys read, each with 0
    QString m_pieceStatement; // empty without reading in pieces
    bool m_started = false;   // the first piece is read
    qint64 m_nextKey = 0;     // the key the next piece reads from
    std::size_t m_unread = 0;
    QString m_keyColumn;                              // see setKeyColumn()
    std::optional<engine::DamagedFileError> m_damage; // met by goPastDamage()'s work
};

} // namespace data
