// The program started on a file with a damaged page of its students: the main
// window's list shows every student that can still be read, the damage is
// said once, and nothing is written.

#include "DBGrid.h"
#include "ErrorBox.h"
#include "ModuleFixture.h"
#include "Program.h"
#include "TestSupport.h"
#include "uDataModule.h"
#include "uMain.h"

#include <QApplication>
#include <QDir>
#include <QLineEdit>
#include <QTest>

namespace {

bool acceptLogin(const QString&, QString&, QString&)
{
    return true;
}

QList<qint64> idsFromFile(const QString& path)
{
    QList<qint64> ids;
    for (const QString& id :
         testsupport::queryColumn(path, QStringLiteral("SELECT ID FROM Student")))
        ids << id.toLongLong();
    return ids;
}

} // namespace

class TestDamagedList : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { program::prepareApplication(*qApp); }
    void cleanup()
    {
        controls::setErrorSink(nullptr);
        if (fMain || fDataModule)
            program::destroyWindows();
    }

    void damagedPageOfStudentsLeavesTheOthersInTheList_data();
    void damagedPageOfStudentsLeavesTheOthersInTheList();

private:
    testsupport::ModuleFixture m_copy;
};

void TestDamagedList::damagedPageOfStudentsLeavesTheOthersInTheList_data()
{
    QTest::addColumn<bool>("longRow"); // the page a long row runs on to, or a leaf of students
    // Past the list's first screen. Counting the students meets a damaged
    // leaf, so the damage is found as the program opens.
    QTest::newRow("a page of students") << false;
    // Counting does not meet this one: reading ahead does, while the check of
    // the file may still be under way.
    QTest::newRow("the page a long row runs on to") << true;
}

void TestDamagedList::damagedPageOfStudentsLeavesTheOthersInTheList()
{
    QFETCH(bool, longRow);
    QVERIFY(m_copy.copyTemplate({QStringLiteral("--students"), QStringLiteral("1500")}));
    const QString file = m_copy.file();
    const QList<qint64> stored = idsFromFile(file);
    QList<qint64> lost;
    if (longRow) {
        lost = {stored[1000]};
        QVERIFY(testsupport::execSql(
            file, QStringLiteral("UPDATE Student SET Surnames = Surnames || hex(zeroblob(6000)) "
                                 "WHERE ID = %1")
                      .arg(lost.first())));
        QVERIFY(testsupport::damageRowOverflow(file, QStringLiteral("Student"), lost.first()));
    } else {
        lost = testsupport::damageLeaf(file, QStringLiteral("Student"), 12);
        QVERIFY(!lost.isEmpty());
    }
    QVERIFY(stored.indexOf(lost.first()) > 200);
    QList<qint64> readable = stored;
    readable.removeIf([&](qint64 id) { return lost.contains(id); });
    const QByteArray before = testsupport::fileContents(file);

    QStringList shown;
    controls::setErrorSink([&shown](const QString&, const QString& message) { shown << message; });
    program::createWindows({acceptLogin, m_copy.directory()});
    program::showMainWindow();
    QVERIFY(QTest::qWaitForWindowExposed(fMain));
    data::Dataset& list = fDataModule->ADOQ1;
    // The list is read past the damage.
    QTRY_COMPARE(list.rowsHeld(), std::size_t(readable.size()));
    QTRY_VERIFY(fDataModule->adoc.isCheckFinished());
    QTest::qWait(100); // the check's answer is taken on a timer
    const QString damaged =
        QStringLiteral("The file '%1' is damaged; velmora saves nothing more to it. Restore it "
                       "from a backup in the folder '%2'")
            .arg(file, QDir(m_copy.directory()).filePath(QStringLiteral("velmora-backups")));
    QCOMPARE(shown, QStringList{damaged});

    // The student after the damaged page is in the list where he belongs.
    auto* grid = fMain->findChild<controls::DBGrid*>(QStringLiteral("TBGStud"));
    QVERIFY(grid);
    QCOMPARE(grid->dataset(), &list);
    const qsizetype after = stored.indexOf(lost.last()) + 1;
    QVERIFY(after < stored.size());
    const int row = int(readable.indexOf(stored[after]));
    QCOMPARE(list.recordCount(), readable.size());
    list.MoveTo(row);
    QCOMPARE(
        grid->cellText(row, 0),
        testsupport::querySql(
            file, QStringLiteral("SELECT Surnames FROM Student WHERE ID = %1").arg(stored[after])));

    // Typing on the student tab is refused, saying why.
    auto* surname = fMain->findChild<QLineEdit*>(QStringLiteral("DBESurname"));
    QVERIFY(surname);
    QCOMPARE(surname->text(), grid->cellText(row, 0));
    QVERIFY(QTest::qWaitForWindowActive(fMain));
    surname->setFocus();
    QTest::keyClick(surname, Qt::Key_X);
    QCOMPARE(shown.value(1),
             QStringLiteral("tStud: Cannot modify a read-only dataset (the file '%1' is damaged)")
                 .arg(file));
    QCOMPARE(shown.size(), 2);
    program::destroyWindows();
    QVERIFY2(testsupport::fileContents(file) == before, "the damaged file was written");
}

int main(int argc, char** argv)
{
    // The program's own application object, so that every event reaches its
    // handler through the same guarded notify as in velmora.
    program::Application app(argc, argv);
    app.setAttribute(Qt::AA_Use96Dpi, true);
    TestDamagedList test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_damagedlist.moc"
