#pragma once

#include "RowSource.h"

#include <QtGlobal>

#include <unordered_set>

namespace data {

class Snapshot;

// How much of its source a dataset's snapshot holds, and reading more of it
// when asked: every row at once, or, for a detail that reads by its master's
// key, the rows of one key at a time, each key once. Rows the snapshot
// already holds (by key) are never read over: what was posted through the
// dataset stays as posted.
class RowLoader
{
public:
    RowLoader(RowSource::Kind kind, DatabaseConnection* connection) : m_source(kind, connection) {}

    RowSource& source() { return m_source; }
    const RowSource& source() const { return m_source; }

    // Forgets what was read; reads by key through `keyColumn` (the column's
    // name in its table) when it is not empty.
    void reset(const QString& keyColumn = QString());
    bool readsByKey() const { return !m_keyStatement.isEmpty(); }
    bool hasReadAll() const { return m_allRead; }

    // Makes sure `rows` holds every row; `what` names the read for the
    // connection's ticker. Raises what the read raises; nothing is marked read
    // then. Once the connection stops reading, these read nothing.
    void readAll(Snapshot& rows, const QString& what);
    // Makes sure `rows` holds the rows of `key`: with reading by key, those
    // whose key column holds it, else every row.
    void readKey(Snapshot& rows, qint64 key, const QString& what);
    // Notes that `rows` was given every row of `key` by other means.
    void noteKeyRead(qint64 key) { m_keysRead.insert(key); }

private:
    // Runs a read; after a read that finds the file damaged, none is tried
    // again.
    template <typename Read> engine::ResultSet read(const Read& read);

    RowSource m_source;
    QString m_keyStatement; // reading one key's rows; empty without reading by key
    bool m_allRead = false;
    std::unordered_set<qint64> m_keysRead;
};

} // namespace data
