#pragma once

#include "IntegerMap.h"
#include "RowSource.h"

#include <QtGlobal>

namespace data {

class Snapshot;

// How much of its source a dataset's snapshot holds, and reading more of it
// when asked: every row at once; for a detail that reads by its master's key,
// the rows of one key at a time, each key once; or, for one table read front
// to back, in pieces in the order of its key, a first piece with a count of
// the rest, then as far as asked. Rows the snapshot already holds (by key)
// are never read over: what was posted through the dataset stays as posted.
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

    // Reading in pieces: the first piece, and the count of the rest, read as
    // of one moment; once. A failed read of a piece ends reading: the rows
    // read stay, no more are read, and the failure is raised.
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
    // then. Once the connection stops reading, these read nothing.
    void readAll(Snapshot& rows, const QString& what);
    // Makes sure `rows` holds the rows of `key`: with reading by key, those
    // whose key column holds it, else every row.
    void readKey(Snapshot& rows, qint64 key, const QString& what);
    // Notes that `rows` was given every row of `key` by other means.
    void noteKeyRead(qint64 key) { m_keysRead.insert(key, 0); }

private:
    // Runs a read; after a read that finds the file damaged, none is tried
    // again.
    template <typename Read> auto read(const Read& read) -> decltype(read());
    // Runs a read of a piece; after a failure nothing more is read.
    template <typename Work> void endReadingOnFailure(const Work& work);
    // One piece of at most `limit` rows; returns the rows read.
    std::size_t readPiece(Snapshot& rows, qint64 limit);

    RowSource m_source;
    QString m_keyStatement; // reading one key's rows; empty without reading by key
    bool m_allRead = false;
    IntegerMap m_keysRead;    // the keys read, each with 0
    QString m_pieceStatement; // empty without reading in pieces
    bool m_started = false;   // the first piece is read
    qint64 m_lastKey = 0;     // the key of the last row read in pieces
    std::size_t m_unread = 0;
};

} // namespace data
