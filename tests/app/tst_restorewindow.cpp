// "Файл" → "Восстановить из копии…" and the offer of a damaged file: the
// window of the copies (newest first, an unreadable copy shown and not
// restored, a refused copy told before anything is asked, the question naming
// the copy's date), and the program around it: the pending row finished as
// closing would, the file swapped and opened again; a restore that fails
// leaving the file in use as it was.

#include "Confirm.h"
#include "DatabaseFormat.h"
#include "DialogAnswer.h"
#include "ErrorBox.h"
#include "Message.h"
#include "ModuleFixture.h"
#include "Program.h"
#include "TestSupport.h"
#include "uDataModule.h"
#include "uMain.h"
#include "uRestore.h"

#include <QAction>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QPushButton>
#include <QScopeGuard>
#include <QTest>
#include <QTreeWidget>

using testsupport::execSql;
using testsupport::fileContents;
using testsupport::querySql;

namespace {

// Says yes whoever asks and leaves both strings untouched, so createWindows() goes on to the
// windows with no login typed.
bool acceptLogin(const QString&, QString&, QString&)
{
    return true;
}

// What the boxes would show, and the answers to the questions.
class Boxes
{
public:
    // The sinks catch this object by its address, so it must stay in place while they are set. The
    // title of each box is dropped and only its text kept. One answer serves every question asked
    // in the object's lifetime.
    explicit Boxes(bool answer = true)
    {
        controls::setErrorSink([this](const QString&, const QString& text) { errors << text; });
        controls::setMessageSink([this](const QString&, const QString& text) { messages << text; });
        controls::setConfirmAnswer([this, answer](const QString&, const QString& text) {
            questions << text;
            return answer;
        });
    }
    // A sink left set would write into a destroyed object. The object is local to a test, so it
    // goes before cleanup() destroys the windows, and no sink is set by then.
    ~Boxes()
    {
        controls::setErrorSink(nullptr);
        controls::setMessageSink(nullptr);
        controls::setConfirmAnswer(nullptr);
    }
    // A copy would receive nothing, since the sinks write to the first object, and its destructor
    // would take the sinks away from that first one.
    Boxes(const Boxes&) = delete;
    Boxes& operator=(const Boxes&) = delete;

    QStringList errors;
    QStringList messages;
    QStringList questions;
};

} // namespace

// Qt Test calls init() before and cleanup() after each test function and each row of its _data()
// function, so every case starts from its own files. Three tests open TfRestore alone, without the
// main window; the three that restore call createWindows() and go through the running program.
class TestRestoreWindow : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void copiesAreShownNewestFirstAndAnUnreadableOneIsNotRestored();
    void refusedCopyIsToldBeforeAnythingIsAsked_data();
    void refusedCopyIsToldBeforeAnythingIsAsked();
    void questionNamesTheCopysDate_data();
    void questionNamesTheCopysDate();
    void restoreFromTheMenuKeepsThePendingRowAndOpensTheCopy();
    void restoreThatFailsOpensTheFileAsItWas();
    void damagedFileOffersTheNewestGoodCopy_data();
    void damagedFileOffersTheNewestGoodCopy();

private:
    QString putCopy(const QString& name);
    // The list and the button are found by object name, so renaming either in the window breaks
    // these tests at run time, not when they are compiled.
    QTreeWidget* list(TfRestore& window) const
    {
        return window.findChild<QTreeWidget*>(QStringLiteral("LVCopies"));
    }
    QPushButton* restoreButton(TfRestore& window) const
    {
        return window.findChild<QPushButton*>(QStringLiteral("BBRestore"));
    }
    // "Файл" → "Восстановить из копии…", the first copy chosen and restored;
    // returns once the windows are made again.
    void restoreFirstCopyFromTheMenu(const Boxes& boxes);

    // The paths below are filled by init() from this fixture and hold for one case only.
    testsupport::ModuleFixture m_copy;
    QString m_dir;
    QString m_file;
    QString m_folder;
};

void TestRestoreWindow::initTestCase()
{
    program::prepareApplication(*qApp);
}

void TestRestoreWindow::init()
{
    QVERIFY(m_copy.copyTemplate({QStringLiteral("--demo")}));
    m_dir = m_copy.directory();
    m_file = m_copy.file();
    // The cases write to this file, by damaging its pages or by saving a row from the program, so
    // it must be writable whatever permissions the template had.
    QFile(m_file).setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    m_folder = QDir(m_dir).filePath(QString::fromLatin1(engine::kBackupFolder));
    // mkpath() also succeeds when the folder is already there.
    QVERIFY(QDir().mkpath(m_folder));
}

// Runs after a failed check too, so the windows of one case never reach the next. Tests that made
// no main window pass through here as well.
void TestRestoreWindow::cleanup()
{
    program::destroyWindows();
}

// Copies the file in use as it is at this moment, so a test that damages the file must call this
// first. QFile::copy() does not overwrite, so each name must be new within a case. The name
// matters: the window takes the date and the reason of the copy from it, not from the time the
// file was written.
QString TestRestoreWindow::putCopy(const QString& name)
{
    const QString path = QDir(m_folder).filePath(name);
    QFile::copy(m_file, path);
    QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    return path;
}

void TestRestoreWindow::copiesAreShownNewestFirstAndAnUnreadableOneIsNotRestored()
{
    // The oldest copy by name is put first, so the order in which the files are made cannot pass
    // for the order expected.
    putCopy(QStringLiteral("velmora-2026-12-15-end.mdb"));
    const QString import = putCopy(QStringLiteral("velmora-2026-12-16-10.15.30-before-import.mdb"));
    // With its events gone this copy differs from the file in use, so the 0 expected in its last
    // column proves that the counts are read from the copy itself.
    QVERIFY(execSql(import, QStringLiteral("DELETE FROM Activity; DELETE FROM Event")));
    QFile garbage(QDir(m_folder).filePath(QStringLiteral("velmora-2026-12-16.mdb")));
    QVERIFY(garbage.open(QIODevice::WriteOnly));
    // 4096 letters are no database header, so nothing can be counted in this file.
    garbage.write(QByteArray(4096, 'x'));
    garbage.close();
    const QString students = querySql(m_file, QStringLiteral("SELECT count(*) FROM Student"));
    const QString parents = querySql(m_file, QStringLiteral("SELECT count(*) FROM Parents"));
    const QString events = querySql(m_file, QStringLiteral("SELECT count(*) FROM Event"));

    TfRestore window(m_file, nullptr);
    QTreeWidget* copies = list(window);
    QVERIFY(copies);
    QStringList shown;
    // Each row becomes one string, so a single comparison checks the order, every cell and the
    // number of columns. The unreadable copy ends in three empty cells, hence its "|||".
    for (int row = 0; row < copies->topLevelItemCount(); ++row) {
        QStringList cells;
        for (int column = 0; column < copies->columnCount(); ++column)
            cells << copies->topLevelItem(row)->text(column);
        shown << cells.join(u'|');
    }
    // Within one day the copy with a time, 10:15:30, stands above the one named by the date alone,
    // which counts as the beginning of the day.
    QCOMPARE(
        shown,
        QStringList(
            {QStringLiteral("16.12.2026 10:15:30|перед импортом|%1|%2|0").arg(students, parents),
             QStringLiteral("16.12.2026|начало дня, не читается|||"),
             QStringLiteral("15.12.2026|конец дня|%1|%2|%3").arg(students, parents, events)}));
    // The newest is chosen at first, and can be restored; the unreadable one
    // cannot.
    QCOMPARE(copies->indexOfTopLevelItem(copies->currentItem()), 0);
    QVERIFY(restoreButton(window)->isEnabled());
    copies->setCurrentItem(copies->topLevelItem(1));
    QVERIFY(!restoreButton(window)->isEnabled());
    copies->setCurrentItem(copies->topLevelItem(2));
    QVERIFY(restoreButton(window)->isEnabled());
}

void TestRestoreWindow::refusedCopyIsToldBeforeAnythingIsAsked_data()
{
    QTest::addColumn<QString>("spoil");
    QTest::addColumn<QString>("said");
    // The word "damage" is a mark for the test, not SQL; the other rows hold a statement to run in
    // the copy. Each expected text begins with the quote that closes the path in the message.
    QTest::newRow("damaged") << "damage"
                             << "' is damaged: ";
    // One above the current version is the smallest that counts as newer, and it stays so when the
    // schema version is raised.
    QTest::newRow("of a newer version")
        << QStringLiteral("PRAGMA user_version = %1").arg(engine::kSchemaVersion + 1)
        << "' was made by a newer version of velmora: its schema is of version";
    QTest::newRow("of another program") << "PRAGMA application_id = 7"
                                        << "' is not a velmora database.";
}

void TestRestoreWindow::refusedCopyIsToldBeforeAnythingIsAsked()
{
    QFETCH(QString, spoil);
    QFETCH(QString, said);
    const QString copy = putCopy(QStringLiteral("velmora-2026-12-16.mdb"));
    if (spoil == QLatin1String("damage"))
        QVERIFY(testsupport::damagePages(copy, {QStringLiteral("Parents")}));
    else
        QVERIFY(execSql(copy, spoil));
    Boxes boxes;

    TfRestore window(m_file, nullptr);
    window.show();
    // The list still offers this copy: the refusal comes at the click, not when the window is
    // filled.
    QVERIFY(restoreButton(window)->isEnabled());
    QTest::mouseClick(restoreButton(window), Qt::LeftButton);

    QCOMPARE(boxes.errors.size(), 1);
    // The path is compared as well as the reason, so a message about the file in use would not
    // pass.
    QVERIFY2(boxes.errors.front().startsWith(QStringLiteral("The file '%1").arg(copy)) &&
                 boxes.errors.front().contains(said),
             qPrintable(boxes.errors.front()));
    QCOMPARE(boxes.questions, QStringList());
    // After a refusal the window stays open with nothing chosen, so another copy can be tried.
    QVERIFY(window.isVisible());
    QCOMPARE(window.chosenCopy(), QString());
}

void TestRestoreWindow::questionNamesTheCopysDate_data()
{
    QTest::addColumn<bool>("yes");
    QTest::newRow("Да") << true;
    QTest::newRow("Нет") << false;
}

void TestRestoreWindow::questionNamesTheCopysDate()
{
    QFETCH(bool, yes);
    putCopy(QStringLiteral("velmora-2026-12-16-10.15.30-before-import.mdb"));
    const QString chosen =
        putCopy(QStringLiteral("velmora-2026-12-16-09.05.00-before-deleting-student-3.mdb"));
    Boxes boxes(yes);

    TfRestore window(m_file, nullptr);
    window.show();
    // The 09:05:00 copy is older than the 10:15:30 one and so stands in row 1. Taking it instead
    // of the row chosen at first shows that the question follows the selection.
    list(window)->setCurrentItem(list(window)->topLevelItem(1));
    QTest::mouseClick(restoreButton(window), Qt::LeftButton);

    QCOMPARE(boxes.errors, QStringList());
    QCOMPARE(boxes.questions.size(), 1);
    QVERIFY2(boxes.questions.front().startsWith(QStringLiteral(
                 "Восстановить файл из копии от 16.12.2026 09:05:00 (перед удалением)?")),
             qPrintable(boxes.questions.front()));
    // "Нет" leaves the window open, and its result is then still the Rejected a QDialog starts
    // with.
    QCOMPARE(window.isVisible(), !yes);
    QCOMPARE(window.result(), yes ? int(QDialog::Accepted) : int(QDialog::Rejected));
    QCOMPARE(window.chosenCopy(), yes ? chosen : QString());
}

void TestRestoreWindow::restoreFirstCopyFromTheMenu(const Boxes& boxes)
{
    // Set up before the action is triggered, so that it is in place when the window shows. Any
    // other dialog is closed, which lets the test go on to its checks instead of waiting for
    // someone to answer.
    testsupport::whenDialogShows(fMain, [this](QWidget* dialog) {
        auto* window = qobject_cast<TfRestore*>(dialog);
        if (!window) {
            dialog->close();
            return;
        }
        // No row is selected here: the newest copy is current from the start.
        restoreButton(*window)->click();
    });
    fMain->findChild<QAction*>(QStringLiteral("NRestore"))->trigger();
    // Once the windows are made again, the restore tells how it went.
    QTRY_VERIFY(!boxes.messages.isEmpty() || !boxes.errors.isEmpty());
    // Both globals are read again, as the restore has replaced the windows they pointed to.
    QVERIFY(fDataModule && fMain && fMain->isVisible());
}

void TestRestoreWindow::restoreFromTheMenuKeepsThePendingRowAndOpensTheCopy()
{
    const QString copy = putCopy(QStringLiteral("velmora-2026-12-16.mdb"));
    const QByteArray copied = fileContents(copy);
    Boxes boxes;
    program::createWindows({acceptLogin, m_dir});
    program::showMainWindow();
    // A surname typed and not posted: closing would post it, and so does the
    // restore, into the file it keeps aside.
    fDataModule->ADOQ1.Edit();
    fDataModule->ADOQ1.fieldByName(QStringLiteral("Surnames"))
        ->setAsString(QStringLiteral("Непроведённая"));

    restoreFirstCopyFromTheMenu(boxes);

    QCOMPARE(boxes.errors, QStringList());
    // Compared after the windows have opened the file again, so opening it must not change a byte
    // either.
    QCOMPARE(fileContents(m_file), copied);
    // The name of the kept file carries the time of the restore, so it is looked for by its
    // ending.
    const QStringList kept = QDir(m_folder).entryList({QStringLiteral("*-before-restoring.mdb")});
    QCOMPARE(kept.size(), 1);
    const QString keptPath = QDir(m_folder).filePath(kept.front());
    QCOMPARE(
        querySql(keptPath,
                 QStringLiteral("SELECT count(*) FROM Student WHERE Surnames = 'Непроведённая'")),
        QStringLiteral("1"));
    QCOMPARE(
        boxes.messages,
        QStringList{QStringLiteral("Файл восстановлен из копии %1. Прежний файл сохранён "
                                   "как %2.")
                        .arg(QDir::toNativeSeparators(copy), QDir::toNativeSeparators(keptPath))});
    // The windows made again work on the file restored.
    QVERIFY(fDataModule->ADOQ1.isActive());
    QVERIFY(fDataModule->ADOQ1.canModify());
    QVERIFY(fDataModule->ADOQ1.fieldByName(QStringLiteral("Surnames"))->asString() !=
            QStringLiteral("Непроведённая"));
}

void TestRestoreWindow::restoreThatFailsOpensTheFileAsItWas()
{
    putCopy(QStringLiteral("velmora-2026-12-16.mdb"));
    // Folders by the names the kept file's partial copy may take in the next
    // seconds: it cannot be written.
    const QDateTime now = QDateTime::currentDateTime();
    // A file cannot be created where a folder has its name. If now is 10:15:30, the folders cover
    // 10.15.30 to 10.15.39, so the restore has to start within those ten seconds.
    for (int s = 0; s < 10; ++s)
        QVERIFY(QDir(m_folder).mkdir(
            QStringLiteral("velmora-%1-before-restoring.mdb.part")
                .arg(now.addSecs(s).toString(QStringLiteral("yyyy-MM-dd-HH.mm.ss")))));
    Boxes boxes;
    program::createWindows({acceptLogin, m_dir});
    program::showMainWindow();
    fDataModule->ADOQ1.Edit();
    fDataModule->ADOQ1.fieldByName(QStringLiteral("Surnames"))
        ->setAsString(QStringLiteral("Непроведённая"));

    restoreFirstCopyFromTheMenu(boxes);

    QTRY_COMPARE(boxes.errors.size(), 1);
    // Only the end is compared, because the beginning tells the cause of the failure.
    QVERIFY2(
        boxes.errors.front().endsWith(
            QStringLiteral("Nothing was restored: the file '%1' is kept as it was.").arg(m_file)),
        qPrintable(boxes.errors.front()));
    QCOMPARE(boxes.messages, QStringList());
    // The pending row was posted before the restore failed, so the file kept "as it was" includes
    // it.
    QCOMPARE(querySql(m_file, QStringLiteral(
                                  "SELECT count(*) FROM Student WHERE Surnames = 'Непроведённая'")),
             QStringLiteral("1"));
    QCOMPARE(QDir(m_folder).entryList({QStringLiteral("*-before-restoring.mdb")}, QDir::Files),
             QStringList());
    QVERIFY(!QFile::exists(m_file + QStringLiteral(".restoring")));
    QVERIFY(fDataModule->ADOQ1.isActive());
    QVERIFY(fDataModule->ADOQ1.canModify());
}

void TestRestoreWindow::damagedFileOffersTheNewestGoodCopy_data()
{
    QTest::addColumn<bool>("yes");
    QTest::newRow("Да") << true;
    QTest::newRow("Нет") << false;
}

void TestRestoreWindow::damagedFileOffersTheNewestGoodCopy()
{
    QFETCH(bool, yes);
    const QString good = putCopy(QStringLiteral("velmora-2026-12-15-end.mdb"));
    const QString newer = putCopy(QStringLiteral("velmora-2026-12-16.mdb"));
    // The newest copy is spoiled too, so the offer has to pass over 16.12.2026 and name
    // 15.12.2026.
    QVERIFY(testsupport::damagePages(newer, {QStringLiteral("Parents")}));
    QVERIFY(
        testsupport::damagePages(m_file, {QStringLiteral("Parents"), QStringLiteral("Activity")}));
    // Taken before the program opens the file, to show later that neither answer changes the
    // damaged bytes.
    const QByteArray damaged = fileContents(m_file);
    Boxes boxes(yes);

    program::createWindows({acceptLogin, m_dir});
    program::showMainWindow();
    QTRY_COMPARE(boxes.questions.size(), 1);
    // The damage is told within the question, not in an error box of its own.
    QCOMPARE(boxes.errors, QStringList());
    // The message of the damage as it is, then the question.
    QCOMPARE(boxes.questions.front(),
             QStringLiteral("The file '%1' is damaged; velmora saves nothing more to it. Restore "
                            "it from a backup in the folder '%2'\n\nВосстановить файл из "
                            "последней исправной копии от 15.12.2026 (конец дня)?")
                 .arg(m_file, m_folder));
    if (!yes) {
        // Gives the event loop time to run, so that a restore started in spite of the answer would
        // show in the file.
        QTest::qWait(50);
        QCOMPARE(fileContents(m_file), damaged);
        QVERIFY(!fDataModule->ADOQ1.canModify());
        return;
    }
    QTRY_COMPARE(boxes.messages.size(), 1);
    QCOMPARE(fileContents(m_file), fileContents(good));
    const QStringList kept = QDir(m_folder).entryList({QStringLiteral("*-before-restoring.mdb")});
    QCOMPARE(kept.size(), 1);
    // The damaged file is put aside byte for byte, not repaired or written anew.
    QCOMPARE(fileContents(QDir(m_folder).filePath(kept.front())), damaged);
    QTRY_VERIFY(fDataModule->ADOQ1.isActive() && fDataModule->ADOQ1.canModify());
}

// The class with Q_OBJECT is declared in this .cpp, so its moc output has to be included here,
// after the class.
QTEST_MAIN(TestRestoreWindow)
#include "tst_restorewindow.moc"
