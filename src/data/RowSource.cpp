#include "RowSource.h"

#include "Connection.h"
#include "DatabaseConnection.h"
#include "Statement.h"

namespace data {

QString RowSource::statement() const
{
    if (m_kind == Kind::Table)
        return QStringLiteral("SELECT * FROM ") + engine::quoteIdentifier(m_table);
    return engine::statementText(m_lines);
}

engine::ResultSet RowSource::describe() const
{
    return m_connection->engine().describe(statement());
}

engine::ResultSet RowSource::readAll() const
{
    return m_connection->engine().runQuery(statement());
}

engine::ResultSet RowSource::readWhere(const QString& column, qint64 value) const
{
    return readKept(whereStatement(column), value);
}

engine::ResultSet RowSource::readKept(const QString& statement, qint64 value) const
{
    return m_connection->engine().runKept(statement, {engine::Value::integer(value)});
}

QString RowSource::whereStatement(const QString& column) const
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
    return QStringLiteral("SELECT * FROM %1 WHERE %2 = ?").arg(from, engine::quoteIdentifier(column));
}

qint64 RowSource::execute() const
{
    return m_connection->engine().execute(engine::statementText(m_lines));
}

} // namespace data
