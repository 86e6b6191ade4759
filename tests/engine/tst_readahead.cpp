// Reading ahead on a second connection: what it hands out must be exactly what
// the caller would have read itself, and anything it cannot read must be left
// to the caller.

#include "EngineFixture.h"
#include "ReadAhead.h"
#include "Statement.h"
#include "TestSupport.h"

#include <QElapsedTimer>
#include <QTest>

using engine::ReadAhead;
using engine::ReadRequest;
using namespace enginetest;

namespace {

ReadRequest table(const char* name)
{
    return {ReadRequest::Kind::Table, QString::fromLatin1(name)};
}

ReadRequest query(const QStringList& lines)
{
    return {ReadRequest::Kind::Query, engine::statementText(lines)};
}

engine::ResultSet readDirect(engine::Connection& conn, const ReadRequest& r)
{
    return r.kind == ReadRequest::Kind::Table ? conn.readTable(r.text) : conn.runQuery(r.text);
}

// Everything a dataset takes from a result, as text.
QStringList describe(const engine::ResultSet& rs)
{
    QStringList lines;
    for (const engine::ColumnInfo& c : rs.columns)
        lines << QStringLiteral("%1 kind %2 size %3 auto %4 writable %5 from %6.%7")
                     .arg(c.name)
                     .arg(int(c.kind))
                     .arg(c.size)
                     .arg(c.autoIncrement)
                     .arg(c.writable)
                     .arg(c.table, c.column);
    lines << QStringLiteral("base %1 key %2").arg(rs.baseTable).arg(rs.keyColumn);
    lines += rowTexts(rs);
    return lines;
}

std::unique_ptr<engine::Connection> openWith(const QString& path, const QString& mode)
{
    QString settings = testsupport::settingsFor(path);
    settings.replace(QStringLiteral("Mode=Share Deny None"), QStringLiteral("Mode=") + mode);
    return engine::Connection::open(settings, QStringLiteral("Admin"), QString());
}

} // namespace

class TestReadAhead : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { QVERIFY(m_template.make()); }

    void handsOutWhatADirectReadGives_data();
    void handsOutWhatADirectReadGives();
    void leavesToTheCallerWhatItCannotHandOut();
    void stepsAsideWhenTheFileIsKeptExclusively();
    void stopsWithResultsNotTaken();

private:
    DatabaseTemplate m_template;
};

void TestReadAhead::handsOutWhatADirectReadGives_data()
{
    QTest::addColumn<QString>("mode");
    QTest::newRow("read and write") << "Share Deny None";
    QTest::newRow("read only") << "Read";
}

void TestReadAhead::handsOutWhatADirectReadGives()
{
    QFETCH(QString, mode);
    const DatabaseCopy file(m_template, true);
    QVERIFY(file.isValid());
    std::unique_ptr<engine::Connection> conn;
    VERIFY_ENGINE(conn = openWith(file.path(), mode));

    const std::vector<ReadRequest> plan{
        table("Student"),          table("Parents"),          table("Sections"),
        query(studentListLines()), query(parentsJoinLines()), query(sectionsJoinLines()),
        query(eventsJoinLines()),  table("Activity"),         table("Statutes_of_the_event")};
    std::vector<QStringList> expected;
    for (const ReadRequest& r : plan) {
        engine::ResultSet rs;
        VERIFY_ENGINE(rs = readDirect(*conn, r));
        QVERIFY2(rs.rowCount > 0, qPrintable(r.text));
        expected.push_back(describe(rs));
    }

    ReadAhead ahead(*conn, plan);
    for (std::size_t i = 0; i < plan.size(); ++i) {
        std::optional<engine::ResultSet> rs = ahead.take(plan[i]);
        QVERIFY2(rs, qPrintable(plan[i].text));
        QCOMPARE(describe(*rs), expected[i]);
    }
}

void TestReadAhead::leavesToTheCallerWhatItCannotHandOut()
{
    const DatabaseCopy file(m_template, true);
    QVERIFY(file.isValid());
    std::unique_ptr<engine::Connection> conn;
    VERIFY_ENGINE(conn = file.open());

    const ReadRequest missing = table("Nowhere");
    const ReadRequest broken = query({QStringLiteral(" SELECT ID FROM Student WHERE ")});
    ReadAhead ahead(*conn, {table("Student"), missing, broken, table("Parents"), table("Event")});

    // Taken out of order: a later one first, then an earlier one.
    std::optional<engine::ResultSet> parents = ahead.take(table("Parents"));
    QVERIFY(parents);
    QCOMPARE(parents->rowCount, std::size_t(2));
    QVERIFY(ahead.take(table("Student")));

    // A failed read is the caller's again, and so is its failure.
    QVERIFY(!ahead.take(missing));
    QVERIFY(!ahead.take(broken));
    bool raised = false;
    try {
        conn->readTable(missing.text);
    } catch (const engine::EngineError&) {
        raised = true;
    }
    QVERIFY(raised);

    // Not planned, or handed out already.
    QVERIFY(!ahead.take(table("Sections")));
    QVERIFY(!ahead.take(query(studentListLines())));
    QVERIFY(!ahead.take(table("Parents")));
    // The last one is still there after all that.
    std::optional<engine::ResultSet> events = ahead.take(table("Event"));
    QVERIFY(events);
    QCOMPARE(events->rowCount, std::size_t(2));
}

void TestReadAhead::stepsAsideWhenTheFileIsKeptExclusively()
{
    // A second connection would wait out the busy time on every read of a
    // file this connection keeps to itself: the caller's connection reads all.
    const DatabaseCopy file(m_template, true);
    QVERIFY(file.isValid());
    std::unique_ptr<engine::Connection> conn;
    VERIFY_ENGINE(conn = openWith(file.path(), QStringLiteral("Share Exclusive")));
    VERIFY_ENGINE(conn->readTable(QStringLiteral("Student")));

    QElapsedTimer timer;
    timer.start();
    {
        ReadAhead ahead(*conn, {table("Student"), table("Parents")});
        std::optional<engine::ResultSet> students = ahead.take(table("Student"));
        std::optional<engine::ResultSet> parents = ahead.take(table("Parents"));
        QVERIFY(students && parents);
        QCOMPARE(students->rowCount, std::size_t(3));
        QCOMPARE(parents->rowCount, std::size_t(2));
    }
    QVERIFY2(timer.elapsed() < 2000, qPrintable(QString::number(timer.elapsed())));
}

void TestReadAhead::stopsWithResultsNotTaken()
{
    const DatabaseCopy file(m_template, true);
    QVERIFY(file.isValid());
    std::unique_ptr<engine::Connection> conn;
    VERIFY_ENGINE(conn = file.open());
    for (int round = 0; round < 20; ++round) {
        ReadAhead ahead(*conn, {table("Student"), query(eventsJoinLines()), table("Parents")});
        if (round % 2)
            QVERIFY(ahead.take(table("Student")));
    }
    // The connection is still usable, and nothing is left locked.
    QCOMPARE(execDirect(file.path(), QStringLiteral("DELETE FROM Activity")), QString());
}

QTEST_MAIN(TestReadAhead)
#include "tst_readahead.moc"
