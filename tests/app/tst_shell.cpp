// The application shell: the error box's message and title rules, the seven
// windows' creation, look and end, guarded handlers, closing the main window,
// a start without a database, and waiting for another program's lock.

#include "BusyCursor.h"
#include "Confirm.h"
#include "Connection.h"
#include "ConnectionSettings.h"
#include "DBGrid.h"
#include "DatabaseConnection.h"
#include "DatabaseFormat.h"
#include "EngineError.h"
#include "ErrorBox.h"
#include "Guard.h"
#include "Message.h"
#include "ModuleFixture.h"
#include "OpenFileClaim.h"
#include "Program.h"
#include "SilentAbort.h"
#include "StringGrid.h"
#include "TestSupport.h"
#include "uActivity.h"
#include "uAddStud.h"
#include "uDataModule.h"
#include "uEvent.h"
#include "uMain.h"
#include "uReports.h"
#include "uSections.h"

#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QMenuBar>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <sqlite3.h>

#include <chrono>
#include <memory>
#include <stdexcept>
#include <thread>
#include <type_traits>
#include <utility>
#include <vector>

namespace {

// What the error box would have shown, in order; restores the box when it goes.
class ShownErrors
{
public:
    // Puts itself in place of the error box for as long as it lives. The sink keeps a pointer to
    // this object, so it must neither be copied nor outlive the sink. With a log given, the
    // messages also go there, which lets a test see their order among entries written by others.
    explicit ShownErrors(QStringList* log = nullptr)
    {
        controls::setErrorSink([this, log](const QString& title, const QString& message) {
            titles << title;
            messages << message;
            if (log)
                *log << QStringLiteral("error: ") + message;
        });
    }
    // Runs also when a failing check leaves the test early, so the sink never points to an object
    // that has gone.
    ~ShownErrors() { controls::setErrorSink(nullptr); }
    ShownErrors(const ShownErrors&) = delete;
    ShownErrors& operator=(const ShownErrors&) = delete;

    QStringList titles;
    QStringList messages;
};

// Chooses the type that raise() throws; Silent carries no message and ignores the chain.
enum class FailureKind
{
    Plain,
    Engine,
    Silent
};

// The engine's exception is built from a QString, a standard one from a std::string. The branch
// not chosen is discarded at compile time, so a type needs only the constructor it really has.
template <typename E> E makeFailure(const QString& message)
{
    if constexpr (std::is_same_v<E, engine::EngineError>)
        return E(message);
    else
        return E(message.toStdString());
}

// Raises chain[level], wrapping the failures of the deeper levels as nested ones.
template <typename E> [[noreturn]] void raiseChain(const QStringList& chain, qsizetype level = 0)
{
    const E failure = makeFailure<E>(chain.at(level));
    // The last message of the chain is thrown plainly and ends the recursion. The chain must hold
    // at least one message, since at(level) above reads it unchecked by any test for an empty
    // list.
    if (level + 1 == chain.size())
        throw failure;
    try {
        raiseChain<E>(chain, level + 1);
    } catch (...) {
        // Must be called inside the handler, as it stores the exception being handled within the
        // new one. For "Outer", "Middle", "Innermost" the innermost is thrown first, wrapped by
        // Middle and then by Outer, which is what the caller catches.
        std::throw_with_nested(failure);
    }
}

// Each case ends in a throw, so none falls into the next. The throw after the switch keeps the
// promise not to return for a value outside the enumeration.
[[noreturn]] void raise(FailureKind kind, const QStringList& chain)
{
    switch (kind) {
    case FailureKind::Plain:
        raiseChain<std::runtime_error>(chain);
    case FailureKind::Engine:
        raiseChain<engine::EngineError>(chain);
    case FailureKind::Silent:
        throw controls::SilentAbort();
    }
    throw std::logic_error("unknown failure kind");
}

// The seven windows by their variable names, in order of creation.
struct NamedWindow
{
    const char* name;
    // The pointer as it was when the list was built; it is not cleared when the window is
    // destroyed, so a list must not be kept across that.
    QWidget* window;
};

// Reading a window made on first use by its plain name can make it. A test that asks what has been
// made so far must therefore use madeOnDemand(), while this list serves tests that want the
// windows themselves.
std::vector<NamedWindow> windows()
{
    return {{"fMain", fMain},         {"fAddStud", fAddStud}, {"fDataModule", fDataModule},
            {"fActivity", fActivity}, {"fEvents", fEvents},   {"fSections", fSections},
            {"fReports", fReports}};
}

// Builds the whole list to find one entry, so it can make the other windows as well. Null stands
// for a name not in the list as well as for a window that does not exist.
QWidget* windowNamed(const QString& name)
{
    for (const NamedWindow& w : windows())
        if (name == QLatin1String(w.name))
            return w.window;
    return nullptr;
}

// The five windows made on first use, as made so far (null: not yet);
// reading these makes none.
std::vector<NamedWindow> madeOnDemand()
{
    return {{"fAddStud", fAddStud.made()},
            {"fActivity", fActivity.made()},
            {"fEvents", fEvents.made()},
            {"fSections", fSections.made()},
            {"fReports", fReports.made()}};
}

// The names of the windows of `list` that exist.
QStringList existingNames(const std::vector<NamedWindow>& list)
{
    QStringList names;
    for (const NamedWindow& w : list)
        if (w.window)
            names << QString::fromLatin1(w.name);
    return names;
}

QStringList madeOnDemandNames()
{
    return existingNames(madeOnDemand());
}

// Goes through windows(), so after a start the windows made on first use count as existing even if
// nothing had used them before.
QStringList existingWindows()
{
    return existingNames(windows());
}

// The default login of startOnDemo(): both strings stay as handed in and the answer is yes.
bool acceptLogin(const QString&, QString&, QString&)
{
    return true;
}

// One number read from the database file in `dir` through a connection of
// its own.
qint64 countInDatabase(const QString& dir, const QString& statement)
{
    // The connection is local and ends with the function, so nothing of it is left open when the
    // program goes on with the file or a test compares the counts.
    auto connection = engine::Connection::open(engine::defaultConnectionString(),
                                               QStringLiteral("Admin"), QString(), dir);
    const engine::ResultSet rows = connection->runQuery(statement);
    // Anything but a single row throws, so a wrong statement cannot pass as a count of zero.
    if (rows.rowCount != 1 || rows.cells.empty())
        throw std::runtime_error("a count must give one row");
    return rows.cells[0].value(0).toInteger();
}

// The message a connect with this login answer and folder raises, as the
// error box shows it.
QString connectFailure(const QString& dir, const data::LoginPrompt& login)
{
    // Makes a connection apart from the windows, so startWithoutDatabase() can take the expected
    // text from a real failed connect instead of spelling it out. A null result means that the
    // connect succeeded.
    data::DatabaseConnection connection(QStringLiteral("adoc"), engine::defaultConnectionString());
    connection.setDirectory(dir);
    connection.setLoginPrompt(login);
    try {
        connection.connect();
    } catch (const std::exception& e) {
        return controls::errorMessage(e);
    }
    return QString();
}

// Raises in the handling of a user event: reaches the application's notify
// without any guard of its own.
class FailingReceiver : public QObject
{
public:
    // The event whose handling throws; the one below is just counted, to show that events still
    // arrive after the failure.
    static constexpr QEvent::Type failType = QEvent::User;
    static constexpr QEvent::Type markType = QEvent::Type(QEvent::User + 1);

    // Chooses between an engine error and a plain int; the int passes by every handler written for
    // std::exception, so it needs one that catches anything.
    bool throwsStd = true;
    int marks = 0;

    // Throws straight out of the event function, with the mark event counted and the rest left to
    // QObject.
    bool event(QEvent* e) override
    {
        if (e->type() == failType) {
            if (throwsStd)
                throw engine::EngineError(QStringLiteral("The handler failed"));
            throw 42;
        }
        if (e->type() == markType) {
            ++marks;
            return true;
        }
        return QObject::event(e);
    }
};

// What is left unsaved when the main window closes. RefusedNewParent belongs to a test of its own,
// as the window then stays open and the event loop would not end.
enum class Pending
{
    None,
    PostedParent,
    ChangedNewParent,
    UntouchedNewParent,
    ChangedStudent,
    RefusedNewParent
};

} // namespace

// Test columns store their values in a QVariant, which needs both enumerations declared as meta
// types; the declarations have to stand outside any namespace.
Q_DECLARE_METATYPE(FailureKind)
Q_DECLARE_METATYPE(Pending)

class TestShell : public QObject
{
    Q_OBJECT

private:
    testsupport::ModuleFixture m_copy; // of the demo group, made anew for each test

    // A folder holding a fresh copy of the demo database.
    QString demoFolder()
    {
        // An empty result says that the copy failed, and callers check for it before using the
        // folder.
        if (!m_copy.copyTemplate({QStringLiteral("--demo")}))
            return QString();
        QFile(m_copy.file()).setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        return m_copy.directory();
    }

    // Creates the windows and shows none; a test that needs the main window on the screen calls
    // showMainWindow() itself. The login can be replaced by one that looks at the program in the
    // middle of its start. False means that there was no copy to start on.
    bool startOnDemo(const data::LoginPrompt& login = acceptLogin)
    {
        const QString dir = demoFolder();
        if (dir.isEmpty())
            return false;
        program::createWindows({login, dir});
        return true;
    }

private slots:
    void initTestCase()
    {
        program::prepareApplication(*qApp);
        // A missing template stops the run here, before the tests.
        QVERIFY(!testsupport::ModuleFixture::templateFile({QStringLiteral("--demo")}).isEmpty());
    }

    // Destroys whatever windows a test left, also when it failed half-way.
    void cleanup()
    {
        // A sink left set by a failed test could refer to locals of a function that has returned,
        // so none is kept.
        controls::setErrorSink(nullptr);
        // Tests that end the program themselves leave both null, and then nothing is destroyed a
        // second time.
        if (fMain || fDataModule)
            program::destroyWindows();
    }

    // ------------------------------------------------------------- error box

    void errorBoxMessage_data()
    {
        // The rows fix the rule for the closing full stop: one is added when the last character's
        // code lies above that of the full stop itself. So "/" (47), digits, ":", "?" and letters
        // get one, while "." (46), "-" (45), "," (44), ")" (41) and a blank (32) do not. An empty
        // message stays empty yet still shows a box, unlike the null of the silent abort.
        QTest::addColumn<FailureKind>("kind");
        QTest::addColumn<QStringList>("chain"); // outermost failure first
        QTest::addColumn<QString>("shown");     // null: no box at all

        const auto plain = FailureKind::Plain;
        const auto engine = FailureKind::Engine;
        QTest::newRow("letter") << engine << QStringList{"Cannot open the file"}
                                << "Cannot open the file.";
        QTest::newRow("digit") << engine << QStringList{"Error 42"} << "Error 42.";
        QTest::newRow("colon") << engine << QStringList{"Reason:"} << "Reason:.";
        QTest::newRow("question mark") << engine << QStringList{"Overwrite?"} << "Overwrite?.";
        QTest::newRow("slash, just above the full stop")
            << plain << QStringList{"and/or/"} << "and/or/.";
        QTest::newRow("cyrillic letter")
            << engine << QStringList{"Нет соединения"} << "Нет соединения.";
        QTest::newRow("full stop") << plain << QStringList{"Done."} << "Done.";
        QTest::newRow("exclamation mark") << plain << QStringList{"Stop!"} << "Stop!";
        QTest::newRow("comma") << plain << QStringList{"one, two,"} << "one, two,";
        QTest::newRow("hyphen") << plain << QStringList{"half-"} << "half-";
        QTest::newRow("closing parenthesis") << plain << QStringList{"(see log)"} << "(see log)";
        QTest::newRow("apostrophe") << plain << QStringList{"Field 'ID'"} << "Field 'ID'";
        QTest::newRow("double quote")
            << plain << QStringList{"Table \"Event\""} << "Table \"Event\"";
        QTest::newRow("blank") << plain << QStringList{"trailing "} << "trailing ";
        QTest::newRow("empty message") << plain << QStringList{""} << "";
        QTest::newRow("nested: the innermost message")
            << engine << QStringList{"Outer", "Middle", "Innermost"} << "Innermost.";
        QTest::newRow("nested: innermost ends with a full stop")
            << plain << QStringList{"Outer", "Inner."} << "Inner.";
        // Empty messages at the deep end are passed over: of "Outer", "Middle" and "" the one
        // shown is "Middle", with its full stop.
        QTest::newRow("nested: the innermost one that has a message")
            << plain << QStringList{"Outer", "Middle", ""} << "Middle.";
        QTest::newRow("nested: none but the outermost has a message")
            << engine << QStringList{"Outer", "", ""} << "Outer.";
        QTest::newRow("silent abort") << FailureKind::Silent << QStringList{} << QString();
    }

    void errorBoxMessage()
    {
        QFETCH(FailureKind, kind);
        QFETCH(QStringList, chain);
        QFETCH(QString, shown);

        ShownErrors box;
        try {
            raise(kind, chain);
        } catch (const std::exception& e) {
            // A null and an empty string compare equal here, so this line cannot tell "no box"
            // from "an empty box"; the check of the recorded messages below does.
            QCOMPARE(controls::errorMessage(e), shown.isNull() ? QString() : shown);
            controls::showError(e);
        }
        if (shown.isNull()) {
            QVERIFY(box.messages.isEmpty());
        } else {
            QCOMPARE(box.messages, QStringList{shown});
            // The caption is the title of this executable, tst_shell.
            QCOMPARE(box.titles, QStringList{QStringLiteral("tst_shell")});
        }
    }

    void errorBoxIsModalStopBox_data()
    {
        QTest::addColumn<bool>("windowActive");
        QTest::newRow("owned by the active window") << true;
        QTest::newRow("no active window, as at start") << false;
    }

    // Lets the real box come up, with no sink set, and looks at it from a timer while showError()
    // is still waiting.
    void errorBoxIsModalStopBox()
    {
        QFETCH(bool, windowActive);

        QWidget host;
        auto* layout = new QHBoxLayout(&host);
        // The second of two fields gets the focus, so its return can be told from a window that
        // just focuses its first field.
        auto* focused = new QLineEdit;
        layout->addWidget(new QLineEdit);
        layout->addWidget(focused);
        if (windowActive) {
            host.show();
            QApplication::setActiveWindow(&host);
            QVERIFY(QTest::qWaitForWindowActive(&host));
            focused->setFocus();
            QCOMPARE(QApplication::focusWidget(), focused);
        }

        // Filled while the box is up, because the box can no longer be asked once showError() has
        // returned.
        struct
        {
            bool found = false;
            QString title, text;
            QMessageBox::Icon icon = QMessageBox::NoIcon;
            QMessageBox::StandardButtons buttons;
            QWidget* owner = nullptr;
            Qt::WindowModality modality = Qt::NonModal;
        } seen;
        // Queued before showError(), which does not return until the box is answered; the timer
        // then fires inside the box's own event loop and clicks OK.
        QTimer::singleShot(0, [&seen] {
            QWidget* modal = QApplication::activeModalWidget();
            if (auto* box = qobject_cast<QMessageBox*>(modal)) {
                seen = {true,
                        box->windowTitle(),
                        box->text(),
                        box->icon(),
                        box->standardButtons(),
                        box->parentWidget(),
                        box->windowModality()};
                box->button(QMessageBox::Ok)->click();
            } else if (modal) {
                // Some other modal window is closed as well, so the test fails on seen.found
                // instead of waiting for ever.
                modal->close();
            }
        });
        controls::showError(engine::EngineError(QStringLiteral("Disk full")));

        QVERIFY(seen.found);
        QCOMPARE(seen.title, QStringLiteral("tst_shell"));
        QCOMPARE(seen.text, QStringLiteral("Disk full."));
        QCOMPARE(seen.icon, QMessageBox::Critical);
        QCOMPARE(seen.buttons, QMessageBox::StandardButtons(QMessageBox::Ok));
        QCOMPARE(seen.modality, Qt::ApplicationModal);
        // With no active window the box must have no owner at all, as at the start of the program.
        QCOMPARE(seen.owner, windowActive ? &host : nullptr);
        if (windowActive)
            QTRY_COMPARE(QApplication::focusWidget(), focused); // the focus comes back
    }

    // The title is the file name cut at its first full stop, with the first letter kept and the
    // rest in lower case: "REPORT.V2.EXE" gives "REPORT" and then "Report". The folder goes first,
    // so a full stop in "/opt/velmora.d/" cuts nothing.
    void applicationTitle_data()
    {
        QTest::addColumn<QString>("executable");
        QTest::addColumn<QString>("title");

        QTest::newRow("extension") << "velmora.exe"
                                   << "velmora";
        QTest::newRow("from the first full stop on") << "REPORT.V2.EXE"
                                                     << "Report";
        QTest::newRow("folder") << "/usr/bin/velmora"
                                << "velmora";
        QTest::newRow("full stop in a folder") << "/opt/velmora.d/velmora"
                                               << "velmora";
        QTest::newRow("capitals") << "ABC"
                                  << "Abc";
        QTest::newRow("first letter as it is") << "vELMORA"
                                               << "velmora";
        QTest::newRow("one letter") << "x"
                                    << "x";
        QTest::newRow("cyrillic") << "МойОтчёт.exe"
                                  << "Мойотчёт";
    }

    void applicationTitle()
    {
        QFETCH(QString, executable);
        QFETCH(QString, title);
        QCOMPARE(controls::applicationTitle(executable), title);
    }

    // ------------------------------------------------------------ the windows

    void windowsCreatedAndDestroyedInOrder()
    {
        // Filled from inside the start: the login runs while createWindows() is still at work and
        // shows which windows exist by then.
        QStringList atLogin;
        QVERIFY(startOnDemo([&](const QString&, QString&, QString&) {
            // The data module connects right after binding the main window.
            atLogin = existingWindows();
            return true;
        }));
        QCOMPARE(atLogin, (QStringList{"fMain", "fAddStud"}));
        // The read itself brings in the windows made on first use, so all seven stand here
        // although the start shows none of them.
        QCOMPARE(existingWindows(), (QStringList{"fMain", "fAddStud", "fDataModule", "fActivity",
                                                 "fEvents", "fSections", "fReports"}));
        QVERIFY(fDataModule->ADOQ1.isActive());

        QStringList destroyed;
        for (const NamedWindow& w : windows())
            QObject::connect(
                w.window, &QObject::destroyed,
                [&destroyed, name = QString::fromLatin1(w.name)] { destroyed << name; });
        program::destroyWindows();
        // The windows must go in exactly the reverse order of their creation, the main window
        // last, because it owns the others.
        QCOMPARE(destroyed, (QStringList{"fReports", "fSections", "fEvents", "fActivity",
                                         "fDataModule", "fAddStud", "fMain"}));
        QVERIFY(existingWindows().isEmpty());
    }

    void onlyTheMainWindowShownAtStart()
    {
        // The loop below reads all the windows, which also makes those that wait for their first
        // use; being made must not show them.
        QVERIFY(startOnDemo());
        for (const NamedWindow& w : windows())
            QVERIFY2(!w.window->isVisible(), w.name);
        program::showMainWindow();
        QVERIFY(QTest::qWaitForWindowExposed(fMain));
        QCOMPARE(fMain->windowState(), Qt::WindowNoState);
        // Exactly one window is on the screen, and it is the main one.
        for (const NamedWindow& w : windows())
            QVERIFY2(w.window->isVisible() == (w.window == fMain), w.name);
    }

    // The captions of fMain and fAddStud are their variable names; the sizes are those of the area
    // inside the frame.
    void windowCaptionAndClientSize_data()
    {
        QTest::addColumn<QString>("window");
        QTest::addColumn<QString>("caption");
        QTest::addColumn<QSize>("clientSize");

        QTest::newRow("fMain") << "fMain"
                               << "fMain" << QSize(752, 438);
        QTest::newRow("fAddStud") << "fAddStud"
                                  << "fAddStud" << QSize(804, 408);
        QTest::newRow("fActivity") << "fActivity"
                                   << "Активность" << QSize(639, 196);
        QTest::newRow("fEvents") << "fEvents"
                                 << "Мероприятия" << QSize(447, 232);
        QTest::newRow("fSections") << "fSections"
                                   << "Секции" << QSize(447, 209);
        QTest::newRow("fReports") << "fReports"
                                  << "Отчеты" << QSize(960, 680);
    }

    void windowCaptionAndClientSize()
    {
        QFETCH(QString, window);
        QFETCH(QString, caption);
        QFETCH(QSize, clientSize);

        QVERIFY(startOnDemo());
        program::showMainWindow();
        QWidget* w = windowNamed(window);
        // For the main window this is a second call on a window already shown, which must leave
        // its size alone.
        program::showWindow(w);
        QVERIFY(QTest::qWaitForWindowExposed(w));

        QCOMPARE(w->windowTitle(), caption);
        QSize client = w->size();
        // The main window's size counts the menu bar in: with a bar of 22 the window is 460 high,
        // and the 438 of the table are left.
        if (w == fMain) // the designed client area lies below the menu bar
            client.rheight() -= fMain->menuBar()->height();
        QCOMPARE(client, clientSize);
    }

    void ownedWindowOnlyHidesOnClose_data()
    {
        QTest::addColumn<QString>("window");
        for (const char* name : {"fAddStud", "fActivity", "fEvents", "fSections", "fReports"})
            QTest::newRow(name) << name;
    }

    void ownedWindowOnlyHidesOnClose()
    {
        QFETCH(QString, window);

        QVERIFY(startOnDemo());
        program::showMainWindow();
        QVERIFY(QTest::qWaitForWindowExposed(fMain));
        // Becomes null if the window is destroyed, which is how the check after closing sees that
        // it was merely hidden.
        QPointer<QWidget> w = windowNamed(window);

        // Owned by the main window, yet a window of its own.
        QCOMPARE(w->parentWidget(), fMain);
        QVERIFY(w->isWindow());
        QCOMPARE(w->windowType(), Qt::Window);

        program::showWindow(w);
        QVERIFY(QTest::qWaitForWindowExposed(w));
        // What the user left in it must survive closing: here, its size.
        const QSize userSize = w->size() + QSize(31, 17);
        // An odd step of 31 by 17, so the size cannot be mistaken for the one the window was laid
        // out with.
        w->resize(userSize);
        program::showWindow(w); // already visible: only brought to the front
        QVERIFY(w->isVisible());
        QCOMPARE(w->size(), userSize);

        QVERIFY(w->close());
        // Handles what the close has posted, deferred deletion included; a window that deletes
        // itself on closing would be gone before the next check.
        QTest::qWait(0);
        QVERIFY(w);
        QVERIFY(!w->isVisible());
        QVERIFY(fMain->isVisible());
        // The program must still name the same window and not one newly made in its place.
        QCOMPARE(windowNamed(window), w.data());

        program::showWindow(w);
        QVERIFY(QTest::qWaitForWindowExposed(w));
        QCOMPARE(w->size(), userSize);
    }

    // A window the start does not show is made when it is first used, here
    // by the main window's button that shows it, and no other with it; once
    // destroyed, none is made in its place.
    void hiddenWindowMadeOnFirstUse_data()
    {
        QTest::addColumn<QString>("window");
        QTest::addColumn<QString>("button"); // the main window's, that shows it
        QTest::newRow("fAddStud") << "fAddStud"
                                  << "BBAdd";
        QTest::newRow("fActivity") << "fActivity"
                                   << "BBActive";
        QTest::newRow("fEvents") << "fEvents"
                                 << "BBEvent";
        QTest::newRow("fSections") << "fSections"
                                   << "BBSection";
        QTest::newRow("fReports") << "fReports"
                                  << "BBreports";
    }

    void hiddenWindowMadeOnFirstUse()
    {
        QFETCH(QString, window);
        QFETCH(QString, button);

        QVERIFY(startOnDemo());
        program::showMainWindow();
        QVERIFY(QTest::qWaitForWindowExposed(fMain));
        // Uses made(), so asking does not bring any of the five into being. Showing the main
        // window must not have done so either.
        QCOMPARE(madeOnDemandNames(), QStringList());

        auto* shows = fMain->findChild<QPushButton*>(button);
        QVERIFY(shows);
        QTest::mouseClick(shows, Qt::LeftButton);
        QCOMPARE(madeOnDemandNames(), QStringList{window});
        // Looks the window up among those made so far; windowNamed() would not do here, as it
        // could make the very window that is being checked.
        const auto madeNow = [&window]() -> QWidget* {
            for (const NamedWindow& w : madeOnDemand())
                if (window == QLatin1String(w.name))
                    return w.window;
            return nullptr;
        };
        QPointer<QWidget> made = madeNow();
        QVERIFY(made->isVisible());
        QCOMPARE(made->parentWidget(), fMain);
        QTest::mouseClick(shows, Qt::LeftButton); // shown again, not made again
        QCOMPARE(madeOnDemandNames(), QStringList{window});
        // The second click must have shown the same object again, not a new one under the old
        // name.
        QCOMPARE(madeNow(), made.data());

        // Deleting through the guarded pointer also clears it. The program's own reference must
        // notice too, which the next two checks ask in the two ways of reading it.
        delete made;
        QCOMPARE(madeOnDemandNames(), QStringList());
        // Stands last because windowNamed() reads the whole list and can make the other four
        // windows.
        QVERIFY(!windowNamed(window)); // reading it makes none in its place
    }

    // -------------------------------------------------------------- handlers

    void failingHandlerThenWorkingOne()
    {
        ShownErrors box;
        QWidget host;
        auto* first = new QPushButton(QStringLiteral("first"));
        auto* second = new QPushButton(QStringLiteral("second"));
        auto* layout = new QHBoxLayout(&host);
        layout->addWidget(first);
        layout->addWidget(second);
        host.show();
        QVERIFY(QTest::qWaitForWindowExposed(&host));

        bool stepBefore = false;
        bool stepAfter = false;
        bool secondRan = false;
        auto fail = [] { throw engine::EngineError(QStringLiteral("Cannot write the row")); };
        // The handler is connected through onSignal(), which has to catch what it throws: an
        // exception must not travel on through Qt's event handling.
        controls::onSignal(first, &QPushButton::clicked, &host, [&] {
            stepBefore = true;
            fail();
            stepAfter = true;
        });
        controls::onSignal(second, &QPushButton::clicked, &host, [&] { secondRan = true; });

        QTest::mouseClick(first, Qt::LeftButton);
        QTest::mouseClick(second, Qt::LeftButton);

        // One failure gives one message, with the full stop added by the rule of the error box.
        QCOMPARE(box.messages, QStringList{QStringLiteral("Cannot write the row.")});
        QVERIFY(stepBefore); // what ran before the failure keeps its effect
        QVERIFY(!stepAfter); // what would have come after does not run
        QVERIFY(secondRan);
    }

    void failureInEventHandlerDoesNotEscape_data()
    {
        QTest::addColumn<bool>("posted");
        QTest::addColumn<bool>("throwsStd");

        QTest::newRow("sent, engine error") << false << true;
        QTest::newRow("posted, engine error") << true << true;
        QTest::newRow("sent, not an exception class") << false << false;
        QTest::newRow("posted, not an exception class") << true << false;
    }

    // Here nothing near the handler guards it; the catching is done by the notify of the
    // application object made in main(). A sent event runs inside sendEvent() and a posted one
    // inside processEvents(), so both ways out are tried.
    void failureInEventHandlerDoesNotEscape()
    {
        QFETCH(bool, posted);
        QFETCH(bool, throwsStd);

        ShownErrors box;
        FailingReceiver receiver;
        receiver.throwsStd = throwsStd;
        bool escaped = false;
        try {
            if (posted) {
                // A posted event belongs to Qt, which deletes it after delivery, so it is made
                // with new. The sent ones below stay with the caller and can live on the stack.
                QCoreApplication::postEvent(&receiver, new QEvent(FailingReceiver::failType));
                QCoreApplication::postEvent(&receiver, new QEvent(FailingReceiver::markType));
                QCoreApplication::processEvents();
            } else {
                QEvent fail(FailingReceiver::failType);
                QCoreApplication::sendEvent(&receiver, &fail);
                QEvent mark(FailingReceiver::markType);
                QCoreApplication::sendEvent(&receiver, &mark);
            }
        } catch (...) {
            escaped = true;
        }
        QVERIFY(!escaped);
        QCOMPARE(box.messages.size(), 1);
        // The text for a thrown int is not fixed, just that the user is told something.
        if (throwsStd)
            QCOMPARE(box.messages.front(), QStringLiteral("The handler failed."));
        else
            QVERIFY(!box.messages.front().isEmpty());
        QCOMPARE(receiver.marks, 1); // the next event is handled as usual
    }

    // ---------------------------------------------------- ending the program

    void closingMainWindowEndsProgram_data()
    {
        // The two counts are what the file must have gained once the program has ended. A row with
        // unsaved changes is written, while a new row nobody typed in is dropped, so "untouched
        // new parent" expects 0.
        QTest::addColumn<Pending>("pending");
        QTest::addColumn<bool>("otherWindowOpen");
        QTest::addColumn<int>("parentsAdded");    // rows in the file afterwards
        QTest::addColumn<int>("studentsChanged"); // students carrying the marker

        QTest::newRow("nothing pending") << Pending::None << false << 0 << 0;
        QTest::newRow("another window open") << Pending::None << true << 0 << 0;
        QTest::newRow("a parent posted before") << Pending::PostedParent << false << 1 << 0;
        QTest::newRow("changed new parent is written")
            << Pending::ChangedNewParent << false << 1 << 0;
        QTest::newRow("changed new parent, another window open")
            << Pending::ChangedNewParent << true << 1 << 0;
        QTest::newRow("untouched new parent is dropped")
            << Pending::UntouchedNewParent << false << 0 << 0;
        QTest::newRow("changed student is written") << Pending::ChangedStudent << false << 0 << 1;
    }

    void closingMainWindowEndsProgram()
    {
        QFETCH(Pending, pending);
        QFETCH(bool, otherWindowOpen);
        QFETCH(int, parentsAdded);
        QFETCH(int, studentsChanged);

        // Differs for each kind, such as "Pending-1" for a posted parent, so the rows found later
        // can be told from those of the demo group.
        const QString marker = QStringLiteral("Pending-%1").arg(int(pending));
        const QString countParents = QStringLiteral("SELECT COUNT(*) FROM Parents");
        const QString countMarked =
            QStringLiteral("SELECT COUNT(*) FROM Parents WHERE SurnameP = '%1'").arg(marker);
        const QString countChangedStudents =
            QStringLiteral("SELECT COUNT(*) FROM Student WHERE Surnames = '%1'").arg(marker);

        QVERIFY(startOnDemo());
        const QString dir = m_copy.directory();
        qint64 parentsBefore = 0;
        // Read through a connection of its own before anything is changed; the result is judged by
        // the difference, so the demo group may hold any number of parents.
        VERIFY_ENGINE(parentsBefore = countInDatabase(dir, countParents));
        program::showMainWindow();
        QVERIFY(QTest::qWaitForWindowExposed(fMain));

        TfDataModule& dm = *fDataModule;
        switch (pending) {
        case Pending::None:
            break;
        case Pending::PostedParent:
        case Pending::ChangedNewParent:
            VERIFY_ENGINE(dm.tParents.Insert());
            VERIFY_ENGINE(
                dm.tParents.fieldByName("SurnameP")->setValue(engine::Value::text(marker)));
            // The two cases differ in this step alone: one row is in the file before the close,
            // the other is still being edited.
            if (pending == Pending::PostedParent)
                VERIFY_ENGINE(dm.tParents.Post());
            break;
        case Pending::UntouchedNewParent:
            VERIFY_ENGINE(dm.tParents.Insert());
            break;
        case Pending::ChangedStudent:
            VERIFY_ENGINE(dm.tStud.Edit());
            VERIFY_ENGINE(dm.tStud.fieldByName("Surnames")->setValue(engine::Value::text(marker)));
            break;
        case Pending::RefusedNewParent:
            QFAIL("covered by closingWithRefusedRowKeepsProgramOpen");
        }
        // Makes sure that the set-up left the state its name says; otherwise a row already posted
        // would pass as one written by the close.
        const bool expectPending = pending != Pending::None && pending != Pending::PostedParent;
        QCOMPARE(dm.tParents.isEditing() || dm.tStud.isEditing(), expectPending);

        if (otherWindowOpen) {
            program::showWindow(fEvents);
            QVERIFY(QTest::qWaitForWindowExposed(fEvents));
        }

        ShownErrors box;
        QTimer watchdog;
        watchdog.setSingleShot(true);
        // Ends the loop with 99 after ten seconds, so a close that does not end the program fails
        // on the status instead of hanging the run.
        QObject::connect(&watchdog, &QTimer::timeout, [] { QCoreApplication::exit(99); });
        watchdog.start(10000);
        // Queued, because the close must happen inside the event loop that starts on the next
        // line; done before it, there would be no loop to end.
        QTimer::singleShot(0, fMain, [] { fMain->close(); });
        const int status = QCoreApplication::exec(); // the program's event loop
        watchdog.stop();

        QCOMPARE(status, 0);
        QVERIFY(!fMain->isVisible());
        QVERIFY(box.messages.isEmpty()); // nothing is asked, nothing is reported
        if (otherWindowOpen)
            QVERIFY(fEvents->isVisible()); // no other window is closed first
        // The windows and their connection go before the file is read again, so the counts show
        // what the end of the program left behind.
        program::destroyWindows();

        qint64 parentsAfter = 0;
        qint64 marked = 0;
        qint64 changedStudents = 0;
        VERIFY_ENGINE(parentsAfter = countInDatabase(dir, countParents));
        VERIFY_ENGINE(marked = countInDatabase(dir, countMarked));
        VERIFY_ENGINE(changedStudents = countInDatabase(dir, countChangedStudents));
        QCOMPARE(parentsAfter - parentsBefore, qint64(parentsAdded));
        // Together with the difference above this says that the row added is the marked one, and
        // not an empty row beside it.
        QCOMPARE(marked, qint64(parentsAdded));
        QCOMPARE(changedStudents, qint64(studentsChanged));
    }

    // A row the engine refuses keeps the program open, with the row still
    // pending and the refusal shown; once cancelled, the window closes.
    void closingWithRefusedRowKeepsProgramOpen()
    {
        QVERIFY(startOnDemo());
        const QString dir = m_copy.directory();
        program::showMainWindow();
        QVERIFY(QTest::qWaitForWindowExposed(fMain));

        TfDataModule& dm = *fDataModule;
        const QString marker = QStringLiteral("Refused");
        // No parent status has this code: posting it fails in the engine.
        VERIFY_ENGINE(dm.tParents.Insert());
        VERIFY_ENGINE(dm.tParents.fieldByName("SurnameP")->setValue(engine::Value::text(marker)));
        VERIFY_ENGINE(
            dm.tParents.fieldByName("ID_legal")->setValue(engine::Value::integer(987654)));

        ShownErrors box;
        // close() returns false when the window refuses, so no event loop is needed for this test.
        QVERIFY(!fMain->close());
        QVERIFY(fMain->isVisible());
        QCOMPARE(box.messages,
                 QStringList{QStringLiteral("There is no parent status with this code.")});
        // The refused row must still be the new one being entered, with its text, so that the user
        // can correct it.
        QCOMPARE(dm.tParents.state(), data::Dataset::State::Insert);
        QCOMPARE(dm.tParents.fieldByName("SurnameP")->asString(), marker);

        // With the row given up nothing stands in the way any more, and the same close goes
        // through.
        dm.tParents.Cancel();
        QVERIFY(fMain->close());
        program::destroyWindows();
        // Starts at -1, so a read that never took place cannot pass for the expected 0.
        qint64 marked = -1;
        VERIFY_ENGINE(
            marked = countInDatabase(
                dir,
                QStringLiteral("SELECT COUNT(*) FROM Parents WHERE SurnameP = '%1'").arg(marker)));
        QCOMPARE(marked, qint64(0));
    }

    // Closing the main window while the add-student dialog holds a student
    // not saved asks, as a document program does: save him, drop him, or go
    // back with nothing done. A save refused by its check goes back too.
    void closingAsksAboutAnUnsavedStudent_data()
    {
        // Each row pairs what the dialog holds with the answer given. Only "save" on a complete
        // student adds one; the parent without a surname is refused by the dialog's check, so the
        // program stays open although "save" was chosen.
        QTest::addColumn<QString>("typed");  // "student", "parent" (typed only), "staged", "grid"
        QTest::addColumn<QString>("answer"); // "save", "discard", "back"
        QTest::addColumn<bool>("ends");
        QTest::addColumn<int>("studentsAdded");
        QTest::newRow("save") << "student"
                              << "save" << true << 1;
        QTest::newRow("discard") << "student"
                                 << "discard" << true << 0;
        QTest::newRow("go back") << "student"
                                 << "back" << false << 0;
        QTest::newRow("a parent typed only, save refused by the check") << "parent"
                                                                        << "save" << false << 0;
        QTest::newRow("a staged parent only, discard") << "staged"
                                                       << "discard" << true << 0;
        QTest::newRow("text in the grid's empty row, go back") << "grid"
                                                               << "back" << false << 0;
    }

    void closingAsksAboutAnUnsavedStudent()
    {
        QFETCH(QString, typed);
        QFETCH(QString, answer);
        QFETCH(bool, ends);
        QFETCH(int, studentsAdded);
        QVERIFY(startOnDemo());
        const QString dir = m_copy.directory();
        const QString countStudents = QStringLiteral("SELECT COUNT(*) FROM Student");
        qint64 before = 0;
        VERIFY_ENGINE(before = countInDatabase(dir, countStudents));
        program::showMainWindow();
        QVERIFY(QTest::qWaitForWindowExposed(fMain));
        program::showWindow(fAddStud);
        // Reads the dialog anew at each call; the name must be that of one of its line edits.
        auto box = [](const char* name) { return fAddStud->findChild<QLineEdit*>(name); };
        if (typed == u"student") {
            box("ESurnameS")->setText(QStringLiteral("Несохранённый"));
            box("ENameS")->setText(QStringLiteral("Нил"));
            box("ESurnameP")->setText(QStringLiteral("Несохранённая"));
        } else if (typed == u"parent") {
            box("ENameP")->setText(QStringLiteral("Нина"));
        } else if (typed == u"staged") {
            box("ESurnameP")->setText(QStringLiteral("Несохранённая"));
            // Calls the button's handler directly, which moves the typed parent into the dialog's
            // list without saving anything to the file.
            fAddStud->BBAddPClick();
        } else {
            // Column 0 of row 3, with no parent staged before: text typed straight into the grid
            // must count as unsaved work too.
            fAddStud->findChild<controls::StringGrid*>(QStringLiteral("SG1"))
                ->setCell(0, 3, QStringLiteral("текст"));
        }
        fAddStud->hide(); // hidden, it still holds the student

        QStringList asked, messages;
        // Answers in place of the question's window and records it, so the test can also check
        // that it was asked exactly once.
        controls::setUnsavedAnswer([&](const QString& title, const QString& text) {
            asked << title + QStringLiteral(": ") + text;
            return answer == u"save"      ? controls::UnsavedWork::Save
                   : answer == u"discard" ? controls::UnsavedWork::Discard
                                          : controls::UnsavedWork::GoBack;
        });
        controls::setMessageSink([&](const QString&, const QString& text) { messages << text; });
        ShownErrors errors;
        const bool closed = fMain->close();
        // Both are taken out before the first comparison, because one that fails returns at once
        // and the lambdas refer to locals of this function.
        controls::setUnsavedAnswer(nullptr);
        controls::setMessageSink(nullptr);

        QCOMPARE(asked, QStringList{controls::applicationTitle() +
                                    QStringLiteral(": В окне добавления студента набран студент, "
                                                   "который ещё не сохранён. Сохранить его перед "
                                                   "выходом?")});
        QCOMPARE(closed, ends);
        QCOMPARE(errors.messages, QStringList());
        // The save ran into the check of the surname, and its message is the one thing told; in
        // the other cases the user sees nothing but the question.
        if (typed == u"parent")
            QCOMPARE(messages, QStringList{QStringLiteral("Заполните поле \"Фамилия\"")});
        else
            QCOMPARE(messages, QStringList());
        // Going back shows the dialog as it was.
        QCOMPARE(fAddStud->isVisible(), !ends);
        // The dialog is emptied only by a save that went through. After "discard" it still holds
        // the text, which does no harm as the program is ending, and after going back it must hold
        // it.
        QCOMPARE(fAddStud->holdsWork(), !(answer == u"save" && ends));
        program::destroyWindows();
        qint64 after = 0;
        VERIFY_ENGINE(after = countInDatabase(dir, countStudents));
        QCOMPARE(after - before, qint64(studentsAdded));
        // The mother's surname was typed but never staged with the button; the save must store her
        // all the same, tied to the new student's ID.
        if (studentsAdded)
            QCOMPARE(countInDatabase(dir, QStringLiteral("SELECT COUNT(*) FROM Parents p JOIN "
                                                         "Student s ON s.ID = p.ID_stud WHERE "
                                                         "s.Surnames = 'Несохранённый' AND "
                                                         "p.SurnameP = 'Несохранённая'")),
                     qint64(1));
    }

    // An empty dialog asks nothing.
    void closingWithAnEmptyDialogAsksNothing()
    {
        QVERIFY(startOnDemo());
        program::showMainWindow();
        QVERIFY(QTest::qWaitForWindowExposed(fMain));
        program::showWindow(fAddStud);
        int asked = 0;
        controls::setUnsavedAnswer([&](const QString&, const QString&) {
            ++asked;
            // Going back would keep the window open, so a question asked by mistake shows both in
            // the count and in the result of the close.
            return controls::UnsavedWork::GoBack;
        });
        const bool closed = fMain->close();
        controls::setUnsavedAnswer(nullptr);
        QVERIFY(closed);
        QCOMPARE(asked, 0);
    }

    // An end with nobody to ask (SIGTERM, a session that won't wait) shows
    // nothing, posts the pending row, and keeps what the add-student dialog
    // holds in a file beside the database; the next start shows the dialog
    // with it, tells the user, and removes the file.
    void endWithNobodyToAskKeepsEverything()
    {
        QVERIFY(startOnDemo());
        const QString dir = m_copy.directory();
        program::showMainWindow();
        QVERIFY(QTest::qWaitForWindowExposed(fMain));
        // The path is taken while the program runs, and the check below ties it to the folder of
        // the database, where the next start will look.
        const QString kept = program::keptStudentFile();
        QCOMPARE(QFileInfo(kept).absolutePath(), QFileInfo(m_copy.file()).absolutePath());
        QVERIFY(!QFile::exists(kept));

        TfDataModule& dm = *fDataModule;
        // A change to a student that is never posted here: the end has to write it by itself.
        VERIFY_ENGINE(dm.tStud.Edit());
        VERIFY_ENGINE(dm.tStud.fieldByName("Phone")->setValue(
            engine::Value::text(QStringLiteral("+7 SIGTERM"))));
        auto box = [](const char* name) { return fAddStud->findChild<QLineEdit*>(name); };
        auto grid = [] {
            return fAddStud->findChild<controls::StringGrid*>(QStringLiteral("SG1"));
        };
        // The three kinds of quotes show that the text comes back unchanged from the kept file.
        box("ESurnameS")->setText(QStringLiteral("Сохранённый'\"`"));
        box("EFamily")->setText(QStringLiteral("Полная"));
        box("ESurnameP")->setText(QStringLiteral("Мать"));
        box("EData")->setText(QStringLiteral("staged"));
        // Stages the first parent. What follows is typed on top of it and not staged: a name, a
        // status that is not a finished choice, and a cell below the staged rows, so the file must
        // keep the unfinished parts too.
        fAddStud->BBAddPClick();
        box("ENameP")->setText(QStringLiteral("typed"));
        fAddStud->findChild<QComboBox*>(QStringLiteral("CBStatus"))
            ->setEditText(QStringLiteral("баб"));
        grid()->setCell(2, 2, QStringLiteral("beyond the staged rows"));
        // Puts everything the dialog shows into one list, so the state before the end and after
        // the next start can be compared in one step. Line edits without an object name are inner
        // parts of other widgets and are left out.
        const auto contents = [&] {
            QStringList parts;
            for (QLineEdit* e : fAddStud->findChildren<QLineEdit*>())
                if (!e->objectName().isEmpty())
                    parts << e->objectName() + u'=' + e->text();
            parts << fAddStud->findChild<QComboBox*>(QStringLiteral("CBStatus"))->currentText();
            for (int r = 1; r < grid()->gridRowCount(); ++r)
                for (int c = 0; c < grid()->columnCount(); ++c)
                    parts << grid()->cell(c, r);
            parts << QString::number(grid()->gridRowCount()) << QString::number(G);
            return parts;
        };
        const QStringList typed = contents();

        ShownErrors errors;
        QStringList messages;
        controls::setMessageSink([&](const QString&, const QString& text) { messages << text; });
        int asked = 0;
        controls::setUnsavedAnswer([&](const QString&, const QString&) {
            ++asked;
            // Had the question been asked, this answer would have stopped the end, so the result
            // of prepareToEnd() would show it as well.
            return controls::UnsavedWork::GoBack;
        });
        // True means that nothing was lost: the pending row is posted and the dialog's contents
        // are in the kept file.
        QVERIFY(program::prepareToEnd(program::Asking::Nobody));
        QCOMPARE(asked, 0);
        QCOMPARE(messages, QStringList());
        QCOMPARE(errors.messages, QStringList());
        // Browse says that the edit was finished inside prepareToEnd(), before the windows go.
        QCOMPARE(dm.tStud.state(), data::Dataset::State::Browse);
        QVERIFY(QFile::exists(kept));
        // The first program must be gone before the second start on the same folder.
        program::destroyWindows();
        QCOMPARE(countInDatabase(dir, QStringLiteral("SELECT COUNT(*) FROM Student WHERE Phone = "
                                                     "'+7 SIGTERM'")),
                 qint64(1));

        // The next start.
        program::createWindows({acceptLogin, dir});
        // The sinks stay set until this has returned, since the message about the restored student
        // comes up while the main window is being shown.
        program::showMainWindow();
        controls::setMessageSink(nullptr);
        controls::setUnsavedAnswer(nullptr);
        // made() creates nothing, so the dialog found here was brought up by the start itself.
        QVERIFY(fAddStud.made());
        QVERIFY(fAddStud->isVisible());
        QCOMPARE(contents(), typed);
        QCOMPARE(messages.size(), 1);
        QVERIFY2(messages.front().contains(QStringLiteral("восстановлено")),
                 qPrintable(messages.front()));
        // Removed once it has been read, or the same student would come back at each start.
        QVERIFY(!QFile::exists(kept));
        QCOMPARE(errors.messages, QStringList());
    }

    // With nobody to ask, a row the engine refuses is not written and the end
    // says so (false, and the standard error); the other rows are posted all
    // the same, and no box is shown.
    void endWithNobodyToAskTellsARefusedRow()
    {
        QVERIFY(startOnDemo());
        const QString dir = m_copy.directory();
        program::showMainWindow();
        QVERIFY(QTest::qWaitForWindowExposed(fMain));
        TfDataModule& dm = *fDataModule;
        // A new parent the engine will refuse, as no parent status has the code set below.
        VERIFY_ENGINE(dm.tParents.Insert());
        VERIFY_ENGINE(dm.tParents.fieldByName("SurnameP")
                          ->setValue(engine::Value::text(QStringLiteral("R"))));
        VERIFY_ENGINE(
            dm.tParents.fieldByName("ID_legal")->setValue(engine::Value::integer(987654)));
        // A second pending row, a sound one; the refusal of the first must not keep it from being
        // posted.
        VERIFY_ENGINE(dm.tStud.Edit());
        VERIFY_ENGINE(dm.tStud.fieldByName("Phone")->setValue(
            engine::Value::text(QStringLiteral("+7 posted anyway"))));

        ShownErrors errors;
        // Has to be set before the call. It also works as a check: the test fails if no critical
        // message matching the pattern arrives.
        QTest::ignoreMessage(QtCriticalMsg,
                             QRegularExpression(QStringLiteral(
                                 "^velmora: .*There is no parent status with this code")));
        // False, as one row is lost; the student's change is nevertheless in the file, which the
        // two counts below tell apart.
        QVERIFY(!program::prepareToEnd(program::Asking::Nobody));
        QCOMPARE(errors.messages, QStringList());
        program::destroyWindows();
        QCOMPARE(countInDatabase(dir, QStringLiteral("SELECT COUNT(*) FROM Student WHERE Phone = "
                                                     "'+7 posted anyway'")),
                 qint64(1));
        QCOMPARE(countInDatabase(dir, QStringLiteral("SELECT COUNT(*) FROM Parents WHERE "
                                                     "SurnameP = 'R'")),
                 qint64(0));
    }

    // A file that is not the dialog's kept file is told, and the dialog stays empty.
    void keptFileNotTheDialogsIsTold()
    {
        // The file is written between creating the windows and showing the main one, because the
        // kept file is read when the main window is shown.
        const QString dir = demoFolder();
        QVERIFY(!dir.isEmpty());
        program::createWindows({acceptLogin, dir});
        const QString kept = program::keptStudentFile();
        QFile file(kept);
        QVERIFY(file.open(QIODevice::WriteOnly));
        // Well-formed JSON, so the refusal has to come from its contents and not from the reading
        // of the text.
        file.write("{\"student\": 1}");
        file.close();
        ShownErrors errors;
        program::showMainWindow();
        QCOMPARE(errors.messages.size(), 1);
        // The path may be given with the platform's separators or with plain slashes; both are
        // accepted.
        QVERIFY2(errors.messages.front().contains(QDir::toNativeSeparators(kept)) ||
                     errors.messages.front().contains(kept),
                 qPrintable(errors.messages.front()));
        QVERIFY(!fAddStud->holdsWork());
        QVERIFY(QFile::exists(kept)); // left for the user to look at
    }

    // ------------------------------------------------- one velmora per file

    // A second claim on a file held reaches the holder by any path to the
    // file; a claim on another file holds its own.
    void secondClaimOnAFileMeetsTheHolder_data()
    {
        // The column names the way in which the second path is built below; "held" says whether it
        // must meet the first claim.
        QTest::addColumn<QString>("second"); // how the second start names the file
        QTest::addColumn<bool>("held");      // by the first
        QTest::newRow("same path") << "same" << true;
        QTest::newRow("through a linked folder") << "link" << true;
        QTest::newRow("with dots in the path") << "dots" << true;
        QTest::newRow("file not made yet, same folder") << "missing" << true;
        QTest::newRow("another folder") << "other" << false;
    }

    void secondClaimOnAFileMeetsTheHolder()
    {
        QFETCH(QString, second);
        QFETCH(bool, held);
        QTemporaryDir root;
        QVERIFY(root.isValid());
        const QString folder = root.filePath(QStringLiteral("group"));
        QVERIFY(QDir().mkpath(folder + QStringLiteral("/sub")));
        QVERIFY(QDir().mkpath(root.filePath(QStringLiteral("other"))));
        QVERIFY(QFile::link(folder, root.filePath(QStringLiteral("link"))));
        // In this case the file is never created, so the two claims must meet by the path alone.
        const bool missing = second == u"missing";
        const QString file = program::databaseFile(folder);
        if (!missing) {
            QFile made(file);
            QVERIFY(made.open(QIODevice::WriteOnly));
        }

        // Held by a pointer so that the claim can be ended in the middle of the test, while its
        // folder is still there.
        auto first = std::make_unique<OpenFileClaim>(file);
        QVERIFY(first->holds());
        int shown = 0;
        first->setShowRequested([&] { ++shown; });

        // All but "other" lead to the same file: the link points to the folder, and "group/sub/.."
        // is "group" again.
        const QString path = second == u"link" ? program::databaseFile(root.filePath("link"))
                             : second == u"dots"
                                 ? program::databaseFile(folder + QStringLiteral("/sub/.."))
                             : second == u"other" ? program::databaseFile(root.filePath("other"))
                                                  : file;
        {
            // Lives in a block of its own, so a claim that did hold is given up before the checks
            // that follow.
            OpenFileClaim again(path);
            QCOMPARE(again.holds(), !held);
            if (held) {
                QVERIFY(again.askHolderToShow());
                // The request reaches the holder through its event loop, so the test waits for it
                // while events are handled.
                QTRY_COMPARE(shown, 1);
            }
        }
        // While the first lives the file stays held; once it ends, the file is free.
        QVERIFY(!OpenFileClaim(file).holds());
        first.reset();
        // The check uses the second path, so the file must be free by that way too; the claim ends
        // with the statement.
        QVERIFY(OpenFileClaim(path).holds());
    }

    // The second start's message names the file and the program.
    void secondStartIsTold()
    {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString file = program::databaseFile(dir.path());
        OpenFileClaim first(file);
        int shown = 0;
        // Counts how often the holder is asked to come forward.
        first.setShowRequested([&] { ++shown; });
        OpenFileClaim second(file);
        QVERIFY(!second.holds());
        QStringList messages;
        controls::setMessageSink([&](const QString& title, const QString& text) {
            messages << title + QStringLiteral(": ") + text;
            // Runs while the message is being shown. A failure here returns from the lambda alone,
            // but still marks the test as failed.
            QCOMPARE(shown, 0); // the holder comes forward once the message is read
        });
        program::tellOpenElsewhere(second, file);
        controls::setMessageSink(nullptr);
        // The message names the file by its canonical path, which can differ from the path given
        // if the temporary folder is reached through a link.
        QCOMPARE(messages,
                 QStringList{controls::applicationTitle() + QStringLiteral(": Файл ") +
                             QDir::toNativeSeparators(OpenFileClaim::canonicalPath(file)) +
                             QStringLiteral(" уже открыт в ") + controls::applicationTitle() +
                             u'.'});
        // Once, and only after the message has been answered.
        QTRY_COMPARE(shown, 1);
    }

    // ------------------------------------------------- start without a database

    void startWithoutDatabase_data()
    {
        // Either the user cancels each login or he confirms it and the connect fails; the folder
        // holds no database in any of the rows.
        QTest::addColumn<bool>("confirm");
        QTest::addColumn<QString>("password");

        QTest::newRow("every login cancelled") << false << QString();
        QTest::newRow("logins confirmed, file missing") << true << QString();
        QTest::newRow("logins confirmed, wrong password") << true << QStringLiteral("secret");
    }

    void startWithoutDatabase()
    {
        QFETCH(bool, confirm);
        QFETCH(QString, password);

        QTemporaryDir empty;
        QVERIFY(empty.isValid());
        QStringList log;
        // Notes each login in the log that the error box writes to as well, so the order of the
        // two can be checked, and types the row's password.
        const data::LoginPrompt login = [&](const QString& database, QString&, QString& typed) {
            log << QStringLiteral("login: ") + database;
            typed = password;
            return confirm;
        };
        const QString message = connectFailure(empty.path(), login);
        QVERIFY(!message.isEmpty());
        // The trial connect above has asked for a login too, which does not belong to the start.
        log.clear();

        ShownErrors box(&log);
        program::createWindows({login, empty.path()});

        // One login for the connection and one for each of the thirteen
        // datasets that open at start, each followed by its error box.
        QStringList expected;
        // 1 + 13 = 14 rounds of two entries each, so the log must hold 28 in strict turns: a
        // failed dataset does not stop the next from trying.
        for (int i = 0; i < 14; ++i)
            expected << QStringLiteral("login: adoc") << QStringLiteral("error: ") + message;
        QCOMPARE(log, expected);

        QCOMPARE(existingWindows().size(), 7);
        // The windows exist as usual, yet no dataset is open, and showing the main window has to
        // cope with that.
        for (data::Dataset* ds : fDataModule->datasets())
            QVERIFY2(!ds->isActive(), qPrintable(ds->name()));
        program::showMainWindow();
        QVERIFY(QTest::qWaitForWindowExposed(fMain));
        QVERIFY(fMain->isVisible());
        QCOMPARE(log.size(), expected.size()); // showing it asks nothing more
    }

    // ------------------------------------------------------------- the file

    void damagedFileOpensReadOnlyWithOneMessage_data()
    {
        // The names of the tables or indexes whose pages are spoilt in the copy.
        QTest::addColumn<QStringList>("damage");
        QTest::addColumn<QStringList>("closed"); // datasets that meet it as they open
        // Opening reads no rows: the datasets over these tables open, and
        // meet the damage when they read (the message stays one).
        QTest::newRow("two tables") << QStringList{"Parents", "Activity"} << QStringList{};
        // Only the check of the file, beside the start, finds this one.
        QTest::newRow("an index") << QStringList{"Activity_ID_event"} << QStringList{};
    }

    void damagedFileOpensReadOnlyWithOneMessage()
    {
        QFETCH(QStringList, damage);
        QFETCH(QStringList, closed);
        const QString dir = demoFolder();
        QVERIFY(!dir.isEmpty());
        const QString file = dir + QStringLiteral("/velmora.mdb");
        // Done before the program starts, so the damage is met by a connection that has never seen
        // the file whole.
        QVERIFY(testsupport::damagePages(file, damage));
        // The whole file, byte for byte, to prove at the end that nothing was written to it.
        const QByteArray before = testsupport::fileContents(file);

        ShownErrors box;
        program::createWindows({acceptLogin, dir});
        // The check of the file begins once the main window is shown.
        program::showMainWindow();
        // It ends with an apostrophe, whose code lies below that of the full stop, so the error
        // box adds none.
        const QString damaged =
            QStringLiteral("The file '%1' is damaged; velmora saves nothing more to it. Restore "
                           "it from a backup in the folder '%2/velmora-backups'")
                .arg(file, dir);
        // Waits, as the check runs beside the program and its result comes later. The whole list
        // is compared, so a second message would fail the test.
        QTRY_COMPARE(box.messages, QStringList{damaged});
        QStringList notOpen;
        for (data::Dataset* ds : fDataModule->openedAtStart())
            if (!ds->isActive())
                notOpen << ds->name();
        QCOMPARE(notOpen, closed);
        // All the datasets must refuse changes, including those whose own tables are whole.
        for (data::Dataset* ds : fDataModule->datasets())
            QVERIFY2(!ds->canModify(), qPrintable(ds->name()));

        // Typing on the student tab is refused, saying why.
        QVERIFY(QTest::qWaitForWindowActive(fMain));
        auto* surname = fMain->findChild<QLineEdit*>(QStringLiteral("DBESurname"));
        QVERIFY(surname);
        const QString shown = surname->text();
        surname->setFocus();
        // The refused key must leave the field's text as it was.
        QTest::keyClick(surname, Qt::Key_X);
        QCOMPARE(surname->text(), shown);
        // value(1) gives an empty text if there is no second message, so a missing refusal fails
        // the comparison instead of reading past the end.
        QCOMPARE(box.messages.value(1),
                 QStringLiteral("tStud: Cannot modify a read-only dataset (the file '%1' is "
                                "damaged)")
                     .arg(file));
        program::destroyWindows();
        QVERIFY2(testsupport::fileContents(file) == before, "the damaged file was written");
        // No backup is made of a damaged file; the message sends the user to this folder for an
        // older, whole one.
        QVERIFY(!QFileInfo::exists(dir + QStringLiteral("/velmora-backups")));
    }

    void lockWaitShowsTheBusyCursor()
    {
        QVERIFY(startOnDemo());
        const QString file = QDir(m_copy.directory()).filePath(QStringLiteral("velmora.mdb"));
        QStringList seen;
        // Called when a wait begins and when it ends. The cursor is read at that very moment, so
        // each entry tells whether the wait cursor was already on or already off.
        controls::setBusyObserver([&seen](bool busy) {
            const QCursor* cursor = QApplication::overrideCursor();
            seen << QStringLiteral("%1 %2").arg(
                busy ? "busy" : "done",
                cursor && cursor->shape() == Qt::WaitCursor ? "wait cursor" : "no wait cursor");
        });
        data::Dataset& student = fDataModule->tStud;
        // One complete change, from Edit to Post; the Post is where the program has to wait for
        // the file.
        auto post = [&student](const char* phone) {
            student.Edit();
            student.fieldByName(QStringLiteral("Phone"))->setAsString(QString::fromLatin1(phone));
            student.Post();
        };

        // The day's first change waits for the backup of the day.
        post("111");
        QCOMPARE(seen, QStringList({"busy wait cursor", "done no wait cursor"}));
        // count() includes "." and "..", so more than 2 means that at least one backup is there.
        QVERIFY(QDir(QDir(m_copy.directory()).filePath(QStringLiteral("velmora-backups"))).count() >
                2);
        // The second wait is judged on its own.
        seen.clear();

        // Another connection holds the write lock for a moment.
        sqlite3* other = nullptr;
        QCOMPARE(sqlite3_open(QFile::encodeName(file).constData(), &other), SQLITE_OK);
        // Takes the write lock at once and not at the first write, so the program's next change is
        // sure to meet it.
        QCOMPARE(sqlite3_exec(other, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK);
        // The release needs a thread of its own, since the main thread is held up in post() for as
        // long as the lock stands.
        std::thread release([other] {
            std::this_thread::sleep_for(std::chrono::milliseconds(400));
            sqlite3_exec(other, "ROLLBACK", nullptr, nullptr, nullptr);
            sqlite3_close(other);
        });
        QElapsedTimer waited;
        waited.start();
        post("555");
        const qint64 ms = waited.elapsed();
        // Joined before any of the checks below: a failing one returns at once, and destroying a
        // thread not yet joined ends the process.
        release.join();
        controls::setBusyObserver(nullptr);

        QCOMPARE(seen, QStringList({"busy wait cursor", "done no wait cursor"}));
        // The lock is held for 400 ms, but the thread may have begun its sleep before the clock
        // was started, so 300 is asked for.
        QVERIFY2(ms >= 300, qPrintable(QString::number(ms)));
        // The wait cursor must be taken off again, not left lying under another one.
        QCOMPARE(QApplication::overrideCursor(), nullptr);
        QCOMPARE(
            countInDatabase(m_copy.directory(),
                            QStringLiteral("SELECT count(*) FROM Student WHERE Phone = '555'")),
            qint64(1));
    }

    void switchToAStudentWhileLockedWaitsOnceAndPaints()
    {
        QVERIFY(startOnDemo());
        program::showMainWindow();
        QVERIFY(QTest::qWaitForWindowExposed(fMain));
        // The check of the file also reads it, so it has to be over before the waits are counted.
        QTRY_VERIFY(fDataModule->adoc.isCheckFinished());
        auto* list = fMain->findChild<controls::DBGrid*>(QStringLiteral("TBGStud"));
        QVERIFY(list);
        const int row = 3; // a student whose rows nothing has read
        // Records are counted from 0, so the list stands on its first student and a click on row 3
        // is a real change.
        QCOMPARE(fDataModule->ADOQ1.recNo(), 0);

        // How long the program is busy, how it looks, and what runs meanwhile.
        int depth = 0;
        QStringList waits;
        controls::setBusyObserver([&](bool busy) {
            // Waits can lie within one another; the cursor is noted when the outermost begins, so
            // one entry stands for one whole wait.
            depth += busy ? 1 : -1;
            if (busy && depth == 1) {
                const QCursor* cursor = QApplication::overrideCursor();
                waits << (cursor && cursor->shape() == Qt::WaitCursor ? "wait cursor"
                                                                      : "no wait cursor");
            }
        });
        // Does two jobs: as a filter on the list it counts the paints that come during the wait,
        // and as a receiver it notes whether a posted event and a timer run inside the wait or
        // after it.
        struct Watch : QObject
        {
            const int& depth;
            int paintsWhileBusy = 0;
            QStringList handled; // other events, and whether busy then
            explicit Watch(const int& d) : depth(d) {}
            bool eventFilter(QObject*, QEvent* e) override
            {
                if (e->type() == QEvent::Paint && depth > 0)
                    ++paintsWhileBusy;
                // Lets the event go on to the list, so watching changes nothing.
                return false;
            }
            bool event(QEvent* e) override
            {
                if (e->type() != FailingReceiver::markType)
                    return QObject::event(e);
                handled << (depth > 0 ? "posted event while busy" : "posted event");
                return true;
            }
        } watch(depth);
        list->viewport()->installEventFilter(&watch);
        // Falls due after 50 ms, well inside the wait. Bound to the watcher, it is dropped if the
        // watcher goes first.
        QTimer::singleShot(50, &watch, [&watch] {
            watch.handled << (watch.depth > 0 ? "timer while busy" : "timer");
        });
        ShownErrors box;

        // Another program writes: readers wait too.
        const QString file = QDir(m_copy.directory()).filePath(QStringLiteral("velmora.mdb"));
        // An exclusive lock keeps out readers too, so merely moving to another student has to
        // wait. Held by a pointer, it can be released in the middle of the test.
        auto other = std::make_unique<testsupport::OtherProgramsLock>(
            file, testsupport::OtherProgramsLock::Exclusive);
        QVERIFY(other->isHeld());
        std::thread poster([&watch] {
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            // postEvent() may be called from any thread; the event is delivered on the main
            // thread, where the watcher lives.
            QCoreApplication::postEvent(&watch, new QEvent(FailingReceiver::markType));
        });
        QElapsedTimer took;
        took.start();
        const QRect cell = list->cellRect(row, 0);
        QVERIFY(!cell.isEmpty());
        // The click returns only after the wait for the student's rows is over, so the time around
        // it is the length of the wait.
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, cell.center());
        const qint64 ms = took.elapsed();
        // The thread refers to the watcher, so it must have finished before the checks below can
        // return from the function.
        poster.join();
        list->viewport()->removeEventFilter(&watch);
        controls::setBusyObserver(nullptr);

        // One wait for the student's rows, with the busy cursor from its
        // start and the list painted meanwhile; then one message.
        QCOMPARE(waits, QStringList{"wait cursor"});
        // Less than two timeouts means that the program gave up once; had each dataset of the
        // student waited on its own, the times would add up to two or more.
        QVERIFY2(ms < 2 * engine::kBusyTimeoutMs, qPrintable(QStringLiteral("%1 ms").arg(ms)));
        QVERIFY(watch.paintsWhileBusy > 0);
        QCOMPARE(box.messages, QStringList{QStringLiteral("The database is locked by another "
                                                          "program; nothing was done. Try again "
                                                          "in a moment.")});
        QCOMPARE(depth, 0);
        // The list stays on the student clicked, although his rows could not be read.
        QCOMPARE(fDataModule->ADOQ1.recNo(), row);
        // Nothing else ran inside the wait; it runs after.
        QTRY_COMPARE(watch.handled.size(), 2);
        // The order in which the two run after the wait is not fixed, so they are sorted. A run
        // inside the wait would show as "while busy".
        watch.handled.sort();
        QCOMPARE(watch.handled, QStringList({"posted event", "timer"}));

        // The lock gone, the next student and this one again show their rows.
        other.reset();
        // The neighbour comes first because the list already stands on this row, and a click on it
        // would change no student.
        for (const int next : {row + 1, row}) {
            QTest::mouseClick(list->viewport(), Qt::LeftButton, {},
                              list->cellRect(next, 0).center());
            QCOMPARE(fDataModule->ADOQ1.recNo(), next);
            QCOMPARE(fDataModule->tStud.recordCount(), 1);
            // The tab's record must be that of the list's current student, not rows left from
            // before the lock.
            QCOMPARE(fDataModule->tStud.fieldByName(QStringLiteral("ID"))->asString(),
                     fDataModule->ADOQ1.fieldByName(QStringLiteral("ID"))->asString());
        }
        // Still the one message of the wait: reading after the release fails no more.
        QCOMPARE(box.messages.size(), 1);
    }
};

int main(int argc, char** argv)
{
    // The program's own application object, so that every event reaches its
    // handler through the same guarded notify as in velmora.
    program::Application app(argc, argv);
    // Takes the screen as 96 dots to the inch whatever it really has, so the sizes compared in the
    // tests do not change with the machine.
    app.setAttribute(Qt::AA_Use96Dpi, true);
    TestShell test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_shell.moc"
