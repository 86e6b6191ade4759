#include "RowLoader.h"

#include "DatabaseConnection.h"
#include "EngineError.h"
#include "Snapshot.h"

namespace data {

void RowLoader::reset(const QString& keyColumn)
{
    m_keyColumn = keyColumn;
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
        rows.addMissing(all);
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
    rows.addMissing(read([&] { return m_source.readWhere(m_keyColumn, key); }));
    m_keysRead.insert(key);
}

} // namespace data
