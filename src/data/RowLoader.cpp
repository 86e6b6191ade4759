#include "RowLoader.h"

#include "DatabaseConnection.h"
#include "EngineError.h"
#include "Snapshot.h"

namespace data {

void RowLoader::reset(const QString& keyColumn)
{
    m_keyStatement = keyColumn.isEmpty() ? QString() : m_source.whereStatement(keyColumn);
    m_allRead = false;
    m_keysRead.clear();
}

template <typename Read> engine::ResultSet RowLoader::read(const Read& read)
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
    DatabaseConnection::Reading reading(*m_source.connection(), what);
    engine::ResultSet all = read([this] { return m_source.readAll(); });
    if (rows.result().rowCount == 0)
        rows.assign(std::move(all), rows.orderColumn());
    else
        rows.merge(all, Snapshot::Held::Keep);
    m_allRead = true;
}

void RowLoader::readKey(Snapshot& rows, qint64 key, const QString& what)
{
    if (m_allRead)
        return;
    if (!readsByKey()) {
        readAll(rows, what);
        return;
    }
    if (m_keysRead.count(key) || m_source.connection()->isReadingStopped())
        return;
    DatabaseConnection::Reading reading(*m_source.connection(), what);
    rows.merge(read([&] { return m_source.readKept(m_keyStatement, key); }), Snapshot::Held::Keep);
    m_keysRead.insert(key);
}

} // namespace data
