// The tab pages and the month calendar are Qt's own widgets; these checks pin
// down the behaviour the windows rely on, so that a Qt upgrade that changes it
// is noticed.

#include <QCalendarWidget>
#include <QLineEdit>
#include <QTabWidget>
#include <QTableView>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>

// Builds small windows around plain Qt widgets, sends them input and compares the state they end
// in. The tab test puts a line edit on each of three pages and one beside the tabs, then sends
// Ctrl+Tab from one of them. The calendar test disables the calendar, sends one kind of input per
// data row to its inner widgets and expects the date and page set at the start.
class TestPageCalendar : public QObject
{
    Q_OBJECT

private slots:
    void ctrlTabSwitchesPagesWhileFocusInside_data();
    void ctrlTabSwitchesPagesWhileFocusInside();
    void disabledCalendarNeverChanges_data();
    void disabledCalendarNeverChanges();
};

void TestPageCalendar::ctrlTabSwitchesPagesWhileFocusInside_data()
{
    QTest::addColumn<bool>("focusInside");
    QTest::addColumn<int>("startPage");
    QTest::addColumn<bool>("backwards");
    QTest::addColumn<int>("expectedPage");

    QTest::newRow("Ctrl+Tab, next page") << true << 0 << false << 1;
    // Pages run from 0 to 2, so a step forward from 2 lands on 0.
    QTest::newRow("Ctrl+Tab on the last page wraps") << true << 2 << false << 0;
    QTest::newRow("Ctrl+Shift+Tab, previous page") << true << 2 << true << 1;
    QTest::newRow("Ctrl+Shift+Tab on the first page wraps") << true << 0 << true << 2;
    // Here the expected page equals the start page: the keys must have no effect on the tabs.
    QTest::newRow("Ctrl+Tab with the focus outside") << false << 0 << false << 0;
    QTest::newRow("Ctrl+Shift+Tab with the focus outside") << false << 1 << true << 1;
}

void TestPageCalendar::ctrlTabSwitchesPagesWhileFocusInside()
{
    QFETCH(bool, focusInside);
    QFETCH(int, startPage);
    QFETCH(bool, backwards);
    QFETCH(int, expectedPage);

    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    auto* outside = new QLineEdit(&window);
    auto* tabs = new QTabWidget(&window);
    layout->addWidget(outside);
    layout->addWidget(tabs);
    QList<QLineEdit*> edits;
    for (const char* caption : {"О студенте", "Родители", "Мероприятия"}) {
        // Created without a parent because addTab takes the page over; the edits are appended in
        // the same order, so edits[i] sits on page i.
        auto* page = new QWidget;
        edits << new QLineEdit(page);
        tabs->addTab(page, QString::fromUtf8(caption));
    }
    window.show();
    // Being exposed is not enough here: QApplication::focusWidget() reports a widget only in the
    // active window.
    QVERIFY(QTest::qWaitForWindowActive(&window));
    // Has to come before setFocus, since an edit on a hidden page cannot hold the focus.
    tabs->setCurrentIndex(startPage);

    QWidget* target = focusInside ? static_cast<QWidget*>(edits[startPage]) : outside;
    target->setFocus();
    QTRY_COMPARE(QApplication::focusWidget(), target);
    // Qt reports Shift+Tab as Key_Backtab. The line edit leaves the Ctrl combination unhandled, so
    // it travels up through the parents and reaches the tab widget only from an edit inside it.
    if (backwards)
        QTest::keyClick(target, Qt::Key_Backtab, Qt::ControlModifier | Qt::ShiftModifier);
    else
        QTest::keyClick(target, Qt::Key_Tab, Qt::ControlModifier);

    QCOMPARE(tabs->currentIndex(), expectedPage);
}

void TestPageCalendar::disabledCalendarNeverChanges_data()
{
    QTest::addColumn<QString>("action");

    QTest::newRow("click on 15 April") << "click";
    QTest::newRow("arrow keys") << "keys";
    QTest::newRow("page keys") << "pages";
    QTest::newRow("next-month button") << "next";
    QTest::newRow("mouse wheel") << "wheel";
}

void TestPageCalendar::disabledCalendarNeverChanges()
{
    QFETCH(QString, action);

    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    auto* calendar = new QCalendarWidget(&window);
    layout->addWidget(calendar);
    calendar->setSelectedDate(QDate(2019, 4, 1));
    calendar->setCurrentPage(2019, 4);
    // Disabling a widget disables its children too, which covers the view and the button that
    // receive the input below.
    calendar->setEnabled(false);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));

    // This object name is internal to Qt; if it changes, the next check fails instead of a null
    // pointer being used.
    auto* view = calendar->findChild<QTableView*>(QStringLiteral("qt_calendar_calendarview"));
    QVERIFY(view);
    if (action == u"click") {
        // Row 0 holds the day names and column 0 the week numbers.
        QAbstractItemModel* model = view->model();
        QModelIndex cell;
        // The break leaves only the inner loop; isValid() ends the outer one. Skipping column 0
        // matters, because the week of 8 April 2019 is ISO week 15 and would match too early.
        for (int r = 1; r < model->rowCount() && !cell.isValid(); ++r)
            for (int c = 1; c < model->columnCount(); ++c) {
                const QModelIndex i = model->index(r, c);
                if (model->data(i).toString() == u"15") {
                    cell = i;
                    break;
                }
            }
        QVERIFY(cell.isValid());
        // visualRect gives viewport coordinates, so the clicks go to the viewport and not to the
        // view.
        const QPoint at = view->visualRect(cell).center();
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, at);
        QTest::mouseDClick(view->viewport(), Qt::LeftButton, {}, at);
    } else if (action == u"keys") {
        // Right and Left cancel out, but Down between them would still move an enabled calendar
        // from 1 to 8 April, so the final comparison would notice.
        for (Qt::Key key : {Qt::Key_Right, Qt::Key_Down, Qt::Key_Left, Qt::Key_End})
            QTest::keyClick(view, key);
    } else if (action == u"pages") {
        QTest::keyClick(view, Qt::Key_PageDown);
    } else if (action == u"next") {
        auto* next = calendar->findChild<QToolButton*>(QStringLiteral("qt_calendar_nextmonth"));
        QVERIFY(next);
        QTest::mouseClick(next, Qt::LeftButton);
    } else if (action == u"wheel") {
        const QPoint at = view->viewport()->rect().center();
        // An angle delta of -120 is one notch of a common wheel, turned towards the user.
        QWheelEvent wheel(at, view->viewport()->mapToGlobal(at), QPoint(), QPoint(0, -120),
                          Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(view->viewport(), &wheel);
    }

    QCOMPARE(calendar->selectedDate(), QDate(2019, 4, 1));
    // The page can move while the selected date stays, so month and year need their own checks.
    QCOMPARE(calendar->monthShown(), 4);
    QCOMPARE(calendar->yearShown(), 2019);
    QVERIFY(!calendar->hasFocus());
}

QTEST_MAIN(TestPageCalendar)
#include "tst_pagecalendar.moc"
