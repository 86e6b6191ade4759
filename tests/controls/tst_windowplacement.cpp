// A window's anchors (how its controls follow a larger window) and its
// placement (size, position and column widths remembered between starts).

#include "Anchors.h"
#include "DBGrid.h"
#include "ErrorBox.h"
#include "TestSupport.h"
#include "UserConfiguration.h"
#include "WindowPlacement.h"

#include <QApplication>
#include <QDir>
#include <QHeaderView>
#include <QPushButton>
#include <QScreen>
#include <QSettings>
#include <QTest>

#include <memory>
#include <stdexcept>

using namespace controls;

// Shows small windows built by makeWindow(), resizes, closes or destroys them, and compares the
// resulting geometry with worked-out rectangles. Half of the tests cover a live resize: controls
// shift or stretch, and the window stops at its minimum. The others pass state from one window to
// the next through the user configuration, where the window's object name is part of the key. A
// second window made with the same name therefore stands for the next start of the program.
// Because that configuration is shared by all the tests, it is cleared after each of them.
class TestWindowPlacement : public QObject
{
    Q_OBJECT

private slots:
    void cleanup();

    void controlFollowsTheEdgesItKeeps_data();
    void controlFollowsTheEdgesItKeeps();
    void windowGoesNoSmallerThanLaidOut();
    void unknownControlInTheTableIsRefused();

    void sizePositionAndColumnsComeBack();
    void positionOffEveryScreenIsNotRestored();
    void windowNeverShownForgetsNothing();
    void configurationThatCannotBeWrittenIsSaidOnce();

private:
    // A window of 300 × 200 with one grid of two columns and one button, as
    // a window of the program is laid out: anchors declared, then placement.
    std::unique_ptr<QWidget> makeWindow(unsigned gridEdges = AnchorAll);
};

// Qt Test calls this after every test function and data row, failed ones included. Without it a
// size kept by one test would be restored in the next, as makeWindow() gives every window the same
// name.
void TestWindowPlacement::cleanup()
{
    testsupport::forgetConfiguration();
}

// Object names are set before the anchors are declared, because the table finds controls by name
// and refuses one it cannot find. The geometries set here are the base of every expected
// rectangle: the button ends at 217 + 75 = 292 and 167 + 25 = 192, 8 short of the window's right
// and bottom edges.
std::unique_ptr<QWidget> TestWindowPlacement::makeWindow(unsigned gridEdges)
{
    auto window = std::make_unique<QWidget>();
    window->setObjectName(QStringLiteral("TfSample"));
    window->resize(300, 200);
    auto* grid = new DBGrid(window.get());
    grid->setObjectName(QStringLiteral("DBGrid1"));
    // The number closing each column's entry is its starting width, so column 0 begins at 100.
    grid->setColumns(QStringLiteral("Title:Название:100;Data:Описание:80"));
    grid->setGeometry(8, 8, 284, 150);
    auto* button = new QPushButton(QStringLiteral("Добавить"), window.get());
    button->setObjectName(QStringLiteral("BBAdd"));
    button->setGeometry(217, 167, 75, 25);
    new Anchors(window.get(),
                {{"DBGrid1", gridEdges}, {"BBAdd", unsigned(AnchorRight | AnchorBottom)}});
    new WindowPlacement(window.get());
    return window;
}

// The window grows by 100 × 40. A control that keeps both opposite edges stretches by the growth,
// one that keeps only the far edge moves by it, and one that keeps only the near edge stays. For
// "bottom, left right" the width becomes 284 + 100 = 384 and the top 8 + 40 = 48, with the height
// still 150.
void TestWindowPlacement::controlFollowsTheEdgesItKeeps_data()
{
    QTest::addColumn<unsigned>("edges");
    QTest::addColumn<QRect>("larger"); // the grid at 300 + 100 by 200 + 40

    QTest::newRow("left top") << unsigned(AnchorLeft | AnchorTop) << QRect(8, 8, 284, 150);
    QTest::newRow("all") << unsigned(AnchorAll) << QRect(8, 8, 384, 190);
    QTest::newRow("left right") << unsigned(AnchorLeft | AnchorRight) << QRect(8, 8, 384, 150);
    QTest::newRow("top bottom") << unsigned(AnchorTop | AnchorBottom) << QRect(8, 8, 284, 190);
    QTest::newRow("right bottom") << unsigned(AnchorRight | AnchorBottom)
                                  << QRect(108, 48, 284, 150);
    QTest::newRow("bottom, left right")
        << unsigned(AnchorLeft | AnchorRight | AnchorBottom) << QRect(8, 48, 384, 150);
}

void TestWindowPlacement::controlFollowsTheEdgesItKeeps()
{
    QFETCH(unsigned, edges);
    QFETCH(QRect, larger);

    const auto window = makeWindow(edges);
    window->show();
    QVERIFY(QTest::qWaitForWindowExposed(window.get()));
    auto* grid = window->findChild<DBGrid*>();
    auto* button = window->findChild<QPushButton*>();
    QCOMPARE(grid->geometry(), QRect(8, 8, 284, 150));

    window->resize(400, 240);
    // Lets pending resize events through before the geometry is read.
    QCoreApplication::processEvents();
    QCOMPARE(grid->geometry(), larger);
    QCOMPARE(button->geometry(), QRect(317, 207, 75, 25));
    // Back at the size it was laid out at, everything is where it was.
    window->resize(300, 200);
    QCoreApplication::processEvents();
    QCOMPARE(grid->geometry(), QRect(8, 8, 284, 150));
    QCOMPARE(button->geometry(), QRect(217, 167, 75, 25));
}

void TestWindowPlacement::windowGoesNoSmallerThanLaidOut()
{
    const auto window = makeWindow();
    QCOMPARE(window->minimumSize(), QSize(300, 200));
    window->show();
    QVERIFY(QTest::qWaitForWindowExposed(window.get()));
    // Smaller than the minimum both ways, so Qt holds the window at 300 × 200 and the button stays
    // where it was laid out.
    window->resize(200, 100);
    QCoreApplication::processEvents();
    QCOMPARE(window->size(), QSize(300, 200));
    QCOMPARE(window->findChild<QPushButton*>()->geometry(), QRect(217, 167, 75, 25));
}

// The window has no controls, so any name in the table is unknown. The constructor itself throws,
// which shows a misspelt name as soon as the window is made.
void TestWindowPlacement::unknownControlInTheTableIsRefused()
{
    QWidget window;
    window.setObjectName(QStringLiteral("TfSample"));
    QVERIFY_THROWS_EXCEPTION(std::logic_error, Anchors(&window, {{"DBGrid9", AnchorAll}}));
}

void TestWindowPlacement::sizePositionAndColumnsComeBack()
{
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    // Counted from the primary screen's usable corner, so the position is on a screen wherever
    // that screen begins.
    const QPoint at = screen.topLeft() + QPoint(120, 90);
    {
        const auto window = makeWindow();
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
        window->resize(520, 330);
        window->move(at);
        window->findChild<DBGrid*>()->titleRow()->resizeSection(1, 143);
        // Closed (hidden), then destroyed at the program's end.
        window->close();
        window->show();
        // Changed after the close, so only the saving done on destruction can bring 61 back.
        window->findChild<DBGrid*>()->titleRow()->resizeSection(0, 61);
    }
    const auto window = makeWindow();
    auto* grid = window->findChild<DBGrid*>();
    // Nothing comes back before the window is shown.
    QCOMPARE(window->size(), QSize(300, 200));
    QCOMPARE(grid->columnWidth(0), 100);
    window->show();
    QVERIFY(QTest::qWaitForWindowExposed(window.get()));
    QCOMPARE(window->size(), QSize(520, 330));
    QCOMPARE(window->pos(), at);
    QCOMPARE(grid->columnWidth(0), 61);
    QCOMPARE(grid->columnWidth(1), 143);
    // The controls follow the size it came back at.
    QCOMPARE(grid->geometry(), QRect(8, 8, 504, 280));
    // The window came back 220 wider and 130 taller than laid out: 217 + 220 = 437 and 167 + 130 =
    // 297.
    QCOMPARE(window->findChild<QPushButton*>()->geometry(), QRect(437, 297, 75, 25));
}

void TestWindowPlacement::positionOffEveryScreenIsNotRestored()
{
    QRect everyScreen;
    for (const QScreen* screen : QGuiApplication::screens())
        everyScreen |= screen->geometry();
    {
        // The inner block destroys the settings object, which writes out its values, before the
        // window that reads them is made.
        QSettings settings = data::userConfiguration();
        settings.setValue(QStringLiteral("windows/TfSample/size"), QSize(410, 260));
        settings.setValue(QStringLiteral("windows/TfSample/position"),
                          everyScreen.bottomRight() + QPoint(200, 200));
    }
    const auto window = makeWindow();
    // Where the window stands with nothing restored; showing it must leave it there, though the
    // size stored beside the bad position is still used.
    const QPoint placed = window->pos();
    window->show();
    QVERIFY(QTest::qWaitForWindowExposed(window.get()));
    QCOMPARE(window->size(), QSize(410, 260));
    QVERIFY(everyScreen.contains(window->pos()));
    QCOMPARE(window->pos(), placed);
}

// If a window never shown saved its state on destruction, its 300 × 200 would replace the 450 ×
// 280 kept by the first.
void TestWindowPlacement::windowNeverShownForgetsNothing()
{
    {
        const auto window = makeWindow();
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
        window->resize(450, 280);
    }
    // Made and destroyed unseen, as a window of a start that never used it.
    makeWindow().reset();
    const auto window = makeWindow();
    window->show();
    QVERIFY(QTest::qWaitForWindowExposed(window.get()));
    QCOMPARE(window->size(), QSize(450, 280));
}

void TestWindowPlacement::configurationThatCannotBeWrittenIsSaidOnce()
{
    // A folder where the configuration file should be: no user can write it.
    const QString file = data::userConfiguration().fileName();
    QVERIFY(QDir().mkpath(file));
    QStringList errors;
    controls::setErrorSink(
        [&errors](const QString&, const QString& message) { errors << message; });
    // Declared before the window and after the list, so on leaving, the window goes first, then
    // the sink is reset, then the list dies. An error raised by the window's destruction still
    // finds a live list.
    const auto back = qScopeGuard([] { controls::setErrorSink(nullptr); });

    const auto window = makeWindow();
    // Each close is an occasion to save and fails, yet one message is expected for both.
    for (int time = 0; time < 2; ++time) {
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
        window->close();
    }
    QCOMPARE(errors, QStringList{QStringLiteral("Where the windows stand could not be kept in "
                                                "'%1'; they open as before next time.")
                                     .arg(file)});
    QVERIFY(!window->isVisible());
}

// Widgets need the QApplication this macro creates. The moc include below is needed because the
// Q_OBJECT class is declared in a source file.
QTEST_MAIN(TestWindowPlacement)
#include "tst_windowplacement.moc"
