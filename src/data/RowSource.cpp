/*
 * Builds the SQL for a table or a written query and runs it through the connection's engine. The
 * reading statements are built on from(), which makes either kind of source fit after FROM; a full
 * read and describe() use statement() instead. A caller reading in pieces asks canReadInPieces()
 * first, makes a piece statement once, then passes it to readKept() with new parameters for each
 * piece. Column and table names are quoted into the text, while values are bound as parameters.
 */
#include "RowSource.h"

#include "Connection.h"
#include "DatabaseConnection.h"
#include "FindText.h"
#include "Statement.h"

#include <QRegularExpression>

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
    // Returned by value, so these rows are a copy that outlives the next read of the same
    // statement, unlike those of readKept().
    return readKept(whereStatement(column), value);
}

const engine::ResultSet& RowSource::readKept(const QString& statement, qint64 value) const
{
    return m_connection->engine().runKept(statement, {engine::Value::integer(value)});
}

QString RowSource::from() const
{
    if (m_kind == Kind::Table)
        return engine::quoteIdentifier(m_table);
    QString statement = engine::statementText(m_lines).trimmed();
    // A semicolon inside the parentheses would be a syntax error, so trailing ones go, with the
    // blanks between them: "SELECT 1 ; ;" becomes "(SELECT 1)".
    while (statement.endsWith(u';'))
        statement = statement.chopped(1).trimmed();
    return u'(' + statement + u')';
}

QString RowSource::whereStatement(const QString& column) const
{
    return QStringLiteral("SELECT * FROM %1 WHERE %2 = ?")
        .arg(from(), engine::quoteIdentifier(column));
}

QString RowSource::wholeTable() const
{
    if (m_kind == Kind::Table)
        return m_table;
    // Only the plainest form: anything more (a column list, a condition, an
    // order, a join, a comment) may change which rows come and how, and is
    // read whole.
    static const QRegularExpression plain(
        QStringLiteral(
            R"re(^\s*SELECT\s+\*\s+FROM\s+(?:([A-Za-z_][A-Za-z0-9_]*)|"((?:[^"]|"")+)"|)re"
            R"re(\[([^\]]+)\]|`((?:[^`]|``)+)`)[\s;]*$)re"),
        QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch m = plain.match(engine::statementText(m_lines));
    if (!m.hasMatch())
        return {};
    // One group matches for each way of writing the name: bare, in double quotes, in brackets or
    // in backticks. Doubled quotes inside a name are made single again, so "a""b" gives a"b;
    // brackets have no such escape.
    if (m.hasCaptured(1))
        return m.captured(1);
    if (m.hasCaptured(2))
        return m.captured(2).replace(QStringLiteral("\"\""), QStringLiteral("\""));
    if (m.hasCaptured(3))
        return m.captured(3);
    return m.captured(4).replace(QStringLiteral("``"), QStringLiteral("`"));
}

bool RowSource::canReadInPieces(const QString& keyColumn) const
{
    const QString table = wholeTable();
    // An empty name means the rows aren't plainly one table's, and the engine is then not asked
    // about a key.
    return !table.isEmpty() && m_connection->engine().isIntegerKey(table, keyColumn);
}

QString RowSource::pieceStatement(const QString& keyColumn) const
{
    const QString key = engine::quoteIdentifier(keyColumn);
    return QStringLiteral("SELECT * FROM %1 WHERE %2 >= ? ORDER BY %2 LIMIT ?").arg(from(), key);
}

QString RowSource::linkedPieceStatement(const QString& column, const QString& keyColumn) const
{
    const QString key = engine::quoteIdentifier(keyColumn);
    return QStringLiteral("SELECT * FROM %1 WHERE %2 = ? AND %3 >= ? ORDER BY %3 LIMIT ?")
        .arg(from(), engine::quoteIdentifier(column), key);
}

const engine::ResultSet& RowSource::readKept(const QString& statement,
                                             const std::vector<engine::Value>& parameters) const
{
    return m_connection->engine().runKept(statement, parameters);
}

std::optional<qint64> RowSource::findKey(const QString& keyColumn, const QStringList& columns,
                                         const QString& text, qint64 from, bool backwards) const
{
    const QString key = engine::quoteIdentifier(keyColumn);
    // The text is bound first and `from` second, hence the explicit ?2 for the key's bound. Going
    // backwards turns both the comparison and the order, so LIMIT 1 gives the nearest key below
    // `from`, not the table's smallest.
    const QString statement =
        QStringLiteral("SELECT %1 FROM %2 WHERE %1 %3 ?2 AND %4 ORDER BY %1%5 LIMIT 1")
            .arg(key, this->from(), backwards ? QStringLiteral("<") : QStringLiteral(">"),
                 engine::findCondition(columns), backwards ? QStringLiteral(" DESC") : QString());
    const engine::ResultSet& rs =
        readKept(statement, {engine::Value::text(text), engine::Value::integer(from)});
    const engine::Value found = rs.rowCount == 1 ? rs.cells[0].value(0) : engine::Value();
    // No row leaves `found` a default value, which isn't an integer, so it ends here too.
    if (!found.isInteger())
        return std::nullopt;
    return found.toInteger();
}

qint64 RowSource::count() const
{
    const engine::ResultSet rs =
        m_connection->engine().runQuery(QStringLiteral("SELECT count(*) FROM ") + from());
    const engine::Value n = rs.rowCount == 1 ? rs.cells[0].value(0) : engine::Value();
    return n.isInteger() ? n.toInteger() : 0;
}

qint64 RowSource::execute() const
{
    return m_connection->engine().execute(engine::statementText(m_lines));
}

} // namespace data
