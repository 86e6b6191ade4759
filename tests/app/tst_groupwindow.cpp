// "Файл" → "Сведения о группе…": the window shows the details the file keeps
// and saves what is typed in one write; a save the file refuses (it can only
// be read, another program changed a detail meanwhile) is said in the error
// box, the window staying with what was typed and the file as it was; a file
// of an older version says that it keeps none.

#include "Connection.h"
#include "ErrorBox.h"
#include "GroupDetails.h"
#include "Guard.h"
#include "ModuleFixture.h"
#include "Program.h"
#include "TestSupport.h"
#include "uGroup.h"
#include "uMain.h"

#include <QAction>
#include <QApplication>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <memory>
#include <optional>

using testsupport::querySql;

namespace {

bool acceptLogin(const QString&, QString&, QString&)
{
    return true;
}

// The error box's texts while it lives.
class Errors
{
public:
    Errors()
    {
        controls::setErrorSink([this](const QString&, const QString& text) { texts << text; });
    }
    ~Errors() { controls::setErrorSink(nullptr); }
    Errors(const Errors&) = delete;
    Errors& operator=(const Errors&) = delete;

    QStringList texts;
};

std::unique_ptr<engine::Connection> openFile(const QString& path, const QString& extra = {})
{
    return engine::Connection::open(testsupport::settingsFor(path) + extra, QStringLiteral("Admin"),
                                    QString());
}

const char* const kDetailsSql = "UPDATE Group_details SET Group_name = 'ИС-21', Tutor = "
                                "'Петрова Анна Ивановна', School = 'Колледж связи № 7', "
                                "School_year = '2026/2027'";

} // namespace

class TestGroupWindow : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void menuShowsTheDetailsAndSavesWhatIsTyped();
    void refusedSaveKeepsTheWindowAndWhatWasTyped_data();
    void refusedSaveKeepsTheWindowAndWhatWasTyped();
    void olderFileSaysItKeepsNoDetails();

private:
    testsupport::ModuleFixture m_copy;
};

void TestGroupWindow::initTestCase()
{
    program::prepareApplication(*qApp);
}

void TestGroupWindow::init()
{
    QVERIFY(m_copy.copyTemplate({}, QString::fromUtf8(kDetailsSql)));
    QFile(m_copy.file()).setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
}

void TestGroupWindow::cleanup()
{
    program::destroyWindows();
}

// The item stands in the menu and opens the window on the file in use: the
// boxes hold the details, each no longer than its column; what is typed is
// saved, trimmed, and the window closes.
void TestGroupWindow::menuShowsTheDetailsAndSavesWhatIsTyped()
{
    program::createWindows({acceptLogin, m_copy.directory()});
    program::showMainWindow();
    QVERIFY(QTest::qWaitForWindowActive(fMain));
    QAction* item = fMain->findChild<QAction*>(QStringLiteral("NGroup"));
    QVERIFY(item);
    QCOMPARE(item->text(), QStringLiteral("Сведения о группе…"));

    Errors errors;
    QStringList shown;
    std::optional<int> maxTutor;
    bool closed = false;
    QTimer::singleShot(0, [&] {
        auto* window = qobject_cast<TfGroup*>(QApplication::activeModalWidget());
        if (!window)
            return;
        for (std::size_t i = 0; i < engine::kGroupColumns.size(); ++i)
            shown << window->box(i)->text();
        maxTutor = window->box(1)->maxLength();
        window->box(1)->selectAll();
        window->box(1)->insert(QStringLiteral("  Сидоров Пётр  "));
        window->box(3)->clear();
        QTest::mouseClick(window->findChild<QPushButton*>(QStringLiteral("BBSave")),
                          Qt::LeftButton);
        closed = !window->isVisible();
        if (!closed)
            window->reject();
    });
    item->trigger();

    QCOMPARE(errors.texts, QStringList());
    QCOMPARE(shown,
             QStringList({QStringLiteral("ИС-21"), QStringLiteral("Петрова Анна Ивановна"),
                          QStringLiteral("Колледж связи № 7"), QStringLiteral("2026/2027")}));
    QCOMPARE(maxTutor, engine::kGroupColumns[1].size);
    QVERIFY(closed);
    QCOMPARE(querySql(m_copy.file(), QStringLiteral("SELECT Group_name || '|' || Tutor || '|' || "
                                                    "quote(School_year) FROM Group_details")),
             QStringLiteral("ИС-21|Сидоров Пётр|NULL"));
}

void TestGroupWindow::refusedSaveKeepsTheWindowAndWhatWasTyped_data()
{
    QTest::addColumn<QString>("settings");  // added to the file's
    QTest::addColumn<QString>("meanwhile"); // another program's change
    QTest::addColumn<QString>("said");

    QTest::newRow("a file that can only be read") << ";Mode=Read"
                                                  << ""
                                                  << "read";
    QTest::newRow("the tutor changed by another program")
        << ""
        << "UPDATE Group_details SET Tutor = 'Козлова'"
        << "The row was changed by another user since it was read; your changes were not saved";
}

void TestGroupWindow::refusedSaveKeepsTheWindowAndWhatWasTyped()
{
    QFETCH(QString, settings);
    QFETCH(QString, meanwhile);
    QFETCH(QString, said);
    std::unique_ptr<engine::Connection> conn;
    VERIFY_ENGINE(conn = openFile(m_copy.file(), settings));
    TfGroup window(*conn, nullptr);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    if (!meanwhile.isEmpty())
        QVERIFY(testsupport::execSql(m_copy.file(), meanwhile));
    const QByteArray before = testsupport::fileContents(m_copy.file());

    Errors errors;
    window.box(1)->setText(QStringLiteral("Сидоров Пётр"));
    QTest::mouseClick(window.findChild<QPushButton*>(QStringLiteral("BBSave")), Qt::LeftButton);
    QCOMPARE(errors.texts.size(), 1);
    QVERIFY2(errors.texts.front().contains(said), qPrintable(errors.texts.front()));
    QVERIFY(window.isVisible());
    QCOMPARE(window.box(1)->text(), QStringLiteral("Сидоров Пётр"));
    QVERIFY(testsupport::fileContents(m_copy.file()) == before);
}

// A file of version 2 opened as it is (one that could not be brought up):
// no window, the error box says why.
void TestGroupWindow::olderFileSaysItKeepsNoDetails()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("old.mdb"));
    QVERIFY(QFile::copy(QStringLiteral(OLDER_FILES "/velmora-version-2.mdb"), path));
    QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner);
    std::unique_ptr<engine::Connection> conn;
    VERIFY_ENGINE(conn = openFile(path));

    Errors errors;
    bool made = false;
    QVERIFY(!controls::guarded([&] {
        TfGroup window(*conn, nullptr);
        made = true;
    }));
    QVERIFY(!made);
    QCOMPARE(errors.texts,
             QStringList(
                 QStringLiteral("The file '%1' is of version 2 and keeps no group's details: they "
                                "come with version 3 of velmora's files.")
                     .arg(conn->fileName())));
}

QTEST_MAIN(TestGroupWindow)
#include "tst_groupwindow.moc"
