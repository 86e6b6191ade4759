#include "RowSource.h"

#include "Connection.h"
#include "DatabaseConnection.h"
#include "Statement.h"

namespace data {

engine::ReadRequest RowSource::request() const
{
    if (m_kind == Kind::Table)
        return {engine::ReadRequest::Kind::Table, m_table};
    return {engine::ReadRequest::Kind::Query, engine::statementText(m_lines)};
}

engine::ResultSet RowSource::readAll() const
{
    return m_connection->read(request());
}

engine::ResultSet RowSource::readWhere(const QString& column, qint64 value) const
{
    QString from;
    if (m_kind == Kind::Table) {
        from = engine::quoteIdentifier(m_table);
    } else {
        QString statement = engine::statementText(m_lines).trimmed();
        while (statement.endsWith(u';'))
            statement = statement.chopped(1).trimmed();
        from = u'(' + statement + u')';
    }
    return m_connection->engine().runQuery(
        QStringLiteral("SELECT * FROM %1 WHERE %2 = ?").arg(from, engine::quoteIdentifier(column)),
        {engine::Value::integer(value)});
}

qint64 RowSource::execute() const
{
    return m_connection->engine().execute(engine::statementText(m_lines));
}

} // namespace data
