// A file with a damaged page of a table: the lists show every row that can
// still be read, in their order, the damage is said once, and nothing is
// written.

#include "DataModuleDeclarations.h"
#include "DataModuleObjects.h"
#include "Dataset.h"
#include "EngineError.h"
#include "ModuleFixture.h"
#include "TestSupport.h"

#include <QDir>
#include <QTest>

#include <algorithm>
#include <functional>

using data::Dataset;
using engine::Value;
using testsupport::execSql;

namespace {

// Students enough for the list's table to have many leaves, and parents of
// two students taking turns, so that each page of parents holds rows of both.
const char* const kGroup = R"sql(
WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 3000)
INSERT INTO Student (Surnames) SELECT 'Student ' || i FROM n;
WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 1200)
INSERT INTO Parents (SurnameP, NameP, ID_stud, ID_legal)
  SELECT 'Parent ' || i, 'Of ' || (1 + i % 2), 1 + i % 2, 1 FROM n;
)sql";

QString damagedMessage(const QString& path)
{
    return QStringLiteral("The file '%1' is damaged; velmora saves nothing more to it. Restore "
                          "it from a backup in the folder '%2'")
        .arg(path,
             QDir(QFileInfo(path).absolutePath()).filePath(QStringLiteral("velmora-backups")));
}

QList<qint64> idsFromFile(const QString& path, const QString& sql)
{
    QList<qint64> ids;
    testsupport::DirectFile file(path, testsupport::DirectFile::ReadOnly);
    for (const QVariant& value : file.column(sql).value_or(QVariantList()))
        ids << (value.isNull() ? -1 : value.toLongLong());
    return ids;
}

QList<qint64> column(const Dataset& ds, const QString& field)
{
    QList<qint64> values;
    for (int row = 0; row < ds.recordCount(); ++row) {
        const Value v = ds.fieldByName(field)->valueAt(row);
        values << (v.isInteger() ? v.toInteger() : -1);
    }
    return values;
}

QList<qint64> without(QList<qint64> all, const QList<qint64>& lost)
{
    all.removeIf([&](qint64 id) { return lost.contains(id); });
    return all;
}

// The data module's own objects, declared as the program declares them, with
// the messages of what their steps raised.
struct Module : DataModuleObjects
{
    explicit Module(const QString& path) : DataModuleObjects(testsupport::settingsFor(path))
    {
        declareDataModule(*this);
    }

    void attempt(const std::function<void()>& step)
    {
        try {
            step();
        } catch (const engine::EngineError& e) {
            raised << e.message();
        }
    }

    QStringList raised;
};

} // namespace

class TestDamagedFile : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();

    void damagedPageOfTheListLosesOnlyItsStudents_data();
    void damagedPageOfTheListLosesOnlyItsStudents();
    void damagedPageOfALongRowLosesOnlyThatRow();
    void damagedPageOfADetailLosesOnlyItsRows();
    void damageFoundByTheCheckIsNotSaidAgainByReads();

private:
    testsupport::ModuleFixture m_copy;
    QString m_path;
};

void TestDamagedFile::initTestCase()
{
    QVERIFY(!testsupport::ModuleFixture::templateFile({}, QString::fromUtf8(kGroup)).isEmpty());
}

void TestDamagedFile::init()
{
    QVERIFY(m_copy.copyTemplate({}, QString::fromUtf8(kGroup)));
    m_path = m_copy.file();
}

void TestDamagedFile::damagedPageOfTheListLosesOnlyItsStudents_data()
{
    QTest::addColumn<int>("leaf");      // of the Student table, in key order; from the end if < 0
    QTest::addColumn<bool>("inPieces"); // the list as the program reads it, or read whole
    QTest::newRow("the first page") << 0 << true;
    QTest::newRow("a page of the first screen") << 1 << true;
    QTest::newRow("a page further on") << 9 << true;
    QTest::newRow("the last page") << -1 << true;
    QTest::newRow("a page of a list read whole") << 9 << false;
}

void TestDamagedFile::damagedPageOfTheListLosesOnlyItsStudents()
{
    QFETCH(int, leaf);
    QFETCH(bool, inPieces);
    const QList<qint64> stored = idsFromFile(m_path, QStringLiteral("SELECT ID FROM Student"));
    QCOMPARE(stored.size(), 3000);
    const QList<qint64> lost = testsupport::damageLeaf(m_path, QStringLiteral("Student"), leaf);
    QVERIFY(!lost.isEmpty());
    const QList<qint64> readable = without(stored, lost);
    const QByteArray before = testsupport::fileContents(m_path);

    {
        Module m(m_path);
        // A list of its own ordered by its key is read whole, not in pieces.
        Dataset whole(QStringLiteral("whole"), Dataset::Kind::Query, &m.adoc);
        whole.addSql(QStringLiteral("SELECT * FROM Student"));
        whole.setIndexFieldName(QStringLiteral("ID"));
        Dataset& list = inPieces ? m.ADOQ1 : whole;
        for (Dataset* ds : m.openedAtStart())
            m.attempt([ds] { ds->Open(); });
        m.attempt([&] { whole.Open(); });
        QCOMPARE(m.raised, QStringList());

        // The first read to meet the damage says so, with what it read shown.
        QList<qint64> shown;
        m.attempt([&] { list.recordCount(); });
        m.attempt([&] { list.Last(); });
        m.attempt([&] { shown = column(list, QStringLiteral("ID")); });
        QCOMPARE(shown, readable);
        QCOMPARE(m.raised, QStringList{damagedMessage(m_path)});
        QVERIFY(m.adoc.engine().isDamaged());
        QCOMPARE(list.recordCount(), readable.size());
        QCOMPARE(list.locate(QStringLiteral("ID"), Value::integer(lost.first())), -1);
        QCOMPARE(list.locate(QStringLiteral("ID"), Value::integer(readable.last())),
                 readable.size() - 1);
        // The student tab shows the list's current student.
        m.attempt([&] { m.ADOQ1.Last(); });
        QCOMPARE(m.tStud.fieldByName(QStringLiteral("ID"))->value(),
                 Value::integer(readable.last()));

        // Nothing is written.
        m.raised.clear();
        m.attempt([&] { list.Edit(); });
        m.attempt([&] {
            m.adoc.engine().execute(
                QStringLiteral("UPDATE Student SET Surnames = 'Changed' WHERE ID = %1")
                    .arg(readable.first()));
        });
        QCOMPARE(m.raised,
                 (QStringList{QStringLiteral("%1: Cannot modify a read-only dataset (the file "
                                             "'%2' is damaged)")
                                  .arg(list.name(), m_path),
                              damagedMessage(m_path)}));
        for (Dataset* ds : m.openedAtStart())
            ds->Close();
        whole.Close();
        m.adoc.close();
    }
    QVERIFY2(testsupport::fileContents(m_path) == before, "the damaged file was written");
}

void TestDamagedFile::damagedPageOfALongRowLosesOnlyThatRow()
{
    const QList<qint64> stored = idsFromFile(m_path, QStringLiteral("SELECT ID FROM Student"));
    // Too long for its leaf: the rest of it is on two pages of its own, the
    // first of which tells where the second is.
    QVERIFY(execSql(m_path, QStringLiteral("UPDATE Student SET Surnames = Surnames || "
                                           "hex(zeroblob(6000)) WHERE ID IN (1000, 1001)")));
    QVERIFY(testsupport::damageRowOverflow(m_path, QStringLiteral("Student"), 1000));

    Module m(m_path);
    for (Dataset* ds : m.openedAtStart())
        m.attempt([ds] { ds->Open(); });
    QList<qint64> shown;
    m.attempt([&] { m.ADOQ1.Last(); });
    m.attempt([&] { shown = column(m.ADOQ1, QStringLiteral("ID")); });
    QCOMPARE(shown, without(stored, {1000}));
    QCOMPARE(m.raised, QStringList{damagedMessage(m_path)});
    QCOMPARE(m.ADOQ1.fieldByName(QStringLiteral("Surnames"))->valueAt(int(shown.indexOf(1001))),
             Value::text(QStringLiteral("Student 1001") + QString(12000, u'0')));
    for (Dataset* ds : m.openedAtStart())
        ds->Close();
}

void TestDamagedFile::damagedPageOfADetailLosesOnlyItsRows()
{
    const auto parentsOf = [&](int student) {
        return idsFromFile(
            m_path, QStringLiteral("SELECT ID FROM Parents WHERE ID_stud = %1").arg(student));
    };
    const QList<qint64> first = parentsOf(1), second = parentsOf(2);
    QCOMPARE(first.size(), 600);
    const QList<qint64> lost = testsupport::damageLeaf(m_path, QStringLiteral("Parents"), 3);
    // The page held parents of both.
    QVERIFY(without(first, lost).size() < first.size());
    QVERIFY(without(second, lost).size() < second.size());

    Module m(m_path);
    for (Dataset* ds : m.openedAtStart())
        m.attempt([ds] { ds->Open(); });
    // The parents are read by their student through the index of the link,
    // which is whole; the rows on the damaged page are missing.
    QList<qint64> shown;
    m.attempt([&] { m.ADOQ1.First(); });
    m.attempt([&] { m.tParents.recordCount(); });
    m.attempt([&] { shown = column(m.tParents, QStringLiteral("ID")); });
    QCOMPARE(shown, without(first, lost));
    QCOMPARE(m.raised, QStringList{damagedMessage(m_path)});
    // The next student's rows meet the same damage, which is not said again.
    m.attempt([&] { m.ADOQ1.Next(); });
    m.attempt([&] { shown = column(m.tParents, QStringLiteral("ID")); });
    QCOMPARE(shown, without(second, lost));
    QCOMPARE(m.raised, QStringList{damagedMessage(m_path)});
    for (Dataset* ds : m.openedAtStart())
        ds->Close();
}

void TestDamagedFile::damageFoundByTheCheckIsNotSaidAgainByReads()
{
    const QList<qint64> stored = idsFromFile(m_path, QStringLiteral("SELECT ID FROM Student"));
    const QList<qint64> lost = testsupport::damageLeaf(m_path, QStringLiteral("Student"), 1);
    QVERIFY(!lost.isEmpty());

    // As the program opens it: the check of the file finds the damage first.
    DataModuleObjects& m = m_copy.open();
    QCOMPARE(m_copy.errors(), QStringList{damagedMessage(m_path)});
    QVERIFY(!m.ADOQ1.canModify());
    m_copy.clearErrors();
    try {
        QCOMPARE(column(m.ADOQ1, QStringLiteral("ID")), without(stored, lost));
    } catch (const engine::EngineError& e) {
        QFAIL(qPrintable(e.message()));
    }
}

QTEST_GUILESS_MAIN(TestDamagedFile)
#include "tst_damagedfile.moc"
