/*
 * Turns a table name or a query's lines into SQL and runs it on the connection's engine, holding
 * no rows itself. Full reads, counts and plans use runQuery(), while reads repeated with other
 * values go through runKept() with a text that stays the same and values bound to it. For reading
 * in pieces, readsInKeyOrder() tells whether the source suits it, pieceStatement() makes the text
 * and readPiece() runs it.
 */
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
    // Returning by value copies the kept result, so these rows outlast the next read of the same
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
    // A semicolon inside the parentheses would be a syntax error. They are taken off one at a time
    // with the blanks between, so "SELECT * FROM a; ;" becomes "(SELECT * FROM a)".
    while (statement.endsWith(u';'))
        statement = statement.chopped(1).trimmed();
    return u'(' + statement + u')';
}

QString RowSource::whereStatement(const QString& column) const
{
    // Both names are filled in by one arg() call, so a "%2" within a table's name is not taken for
    // a placeholder.
    return QStringLiteral("SELECT * FROM %1 WHERE %2 = ?").arg(from(), engine::quoteIdentifier(column));
}

QStringList RowSource::plan(const QString& statement) const
{
    const engine::ResultSet steps =
        m_connection->engine().runQuery(QStringLiteral("EXPLAIN QUERY PLAN ") + statement);
    // Without a "detail" column the list stays empty, which readsInKeyOrder() takes as a no.
    const int detail = steps.indexOf(QStringLiteral("detail"));
    QStringList lines;
    for (std::size_t r = 0; detail >= 0 && r < steps.rowCount; ++r) {
        const engine::Value line = steps.cells[std::size_t(detail)].value(r);
        lines << (line.isText() ? QString::fromStdString(line.toText()) : QString());
    }
    return lines;
}

bool RowSource::readsInKeyOrder(const QString& keyColumn) const
{
    // One table read from front to back gives its rows in the order of its
    // integer key; a piece of it is then a range of that key. Anything else
    // (a join, an index, a sort, a view of several tables) keeps its own
    // order and is read whole.
    const QStringList whole = plan(statement());
    // "SCAN t" passes; "SCAN t USING COVERING INDEX i" does not, as it follows the index's order.
    if (whole.size() != 1 || !whole[0].startsWith(QLatin1String("SCAN ")) ||
        whole[0].contains(QLatin1String(" USING ")))
        return false;
    const QStringList piece = plan(pieceStatement(keyColumn));
    // A separate sorting step would make a second line, so a single line also shows that ORDER BY
    // costs no sort.
    return piece.size() == 1 && piece[0].startsWith(QLatin1String("SEARCH ")) &&
           piece[0].contains(QLatin1String("USING INTEGER PRIMARY KEY"));
}

QString RowSource::pieceStatement(const QString& keyColumn) const
{
    const QString key = engine::quoteIdentifier(keyColumn);
    // The comparison is strict, so passing the last key read goes on just after it: after 200, the
    // next piece starts at the first key above 200.
    return QStringLiteral("SELECT * FROM %1 WHERE %2 > ? ORDER BY %2 LIMIT ?").arg(from(), key);
}

const engine::ResultSet& RowSource::readPiece(const QString& statement, qint64 after, qint64 limit) const
{
    // The values are bound in the order of the question marks: the key, then the limit.
    return m_connection->engine().runKept(
        statement, {engine::Value::integer(after), engine::Value::integer(limit)});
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
    // Runs the lines whatever the kind; a table's name plays no part here.
    return m_connection->engine().execute(engine::statementText(m_lines));
}

} // namespace data
