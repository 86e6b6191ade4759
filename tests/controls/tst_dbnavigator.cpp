// The navigator bar on the datasets of the data module.

#include "Confirm.h"
#include "DBNavigator.h"
#include "ErrorBox.h"
#include "ModuleFixture.h"
#include "TestSupport.h"

#include <QLineEdit>
#include <QTest>
#include <QToolButton>

#include <memory>

using controls::DBNavigator;
using data::Dataset;

// Drives a DBNavigator bar over the datasets of a freshly copied database and checks which buttons
// are enabled, how they divide the bar, and what a click does to the dataset and to the stored
// table. A test first runs OPEN_MODULE, then addNavigator, because the bar is a child of the
// window that openModule creates. Handlers installed in init() collect error messages and
// confirmation questions in m_errors and m_questions and reply with m_answer, so clicks can be
// checked without a user. cleanup() takes everything down again after each data row.
class TestDBNavigator : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void enabledButtons_data();
    void enabledButtons();
    void buttonsShareTheBar_data();
    void buttonsShareTheBar();
    void insertAndDelete_data();
    void insertAndDelete();
    void refusedDeleteKeepsRow();
    void postAndCancel_data();
    void postAndCancel();
    void buttonsTakeNoFocus();

private:
    void openModule(bool demo = true);
    DBNavigator* addNavigator(data::DataSource* source);

    // Declared before the source and the window, so it is destroyed after them, the same order
    // that cleanup() follows.
    testsupport::ModuleFixture m_dm;
    // Filled only by insertAndDelete, as a second source on the events table. It must outlive the
    // navigator bound to it.
    std::unique_ptr<data::DataSource> m_manual;
    std::unique_ptr<QWidget> m_window;
    QStringList m_errors;
    QStringList m_questions;
    // Read when a question is asked, not when the handler is installed, so a test may change it at
    // any point before the click.
    bool m_answer = true;
};

// A failed QVERIFY inside openModule returns only from openModule. The macro therefore checks for
// failure and leaves the test function itself, which would otherwise go on with a null m_window.
// The do/while wrapper makes it a single statement that takes a semicolon.
#define OPEN_MODULE(demo)                                                                          \
    do {                                                                                           \
        openModule(demo);                                                                          \
        if (QTest::currentTestFailed())                                                            \
            return;                                                                                \
    } while (false)

// Qt Test calls this before every data row, so recorded messages and a changed m_answer never leak
// from one row into the next.
void TestDBNavigator::init()
{
    m_errors.clear();
    m_questions.clear();
    m_answer = true;
    controls::setErrorSink([this](const QString&, const QString& message) { m_errors << message; });
    // Title and text are joined with a bar, so one string comparison covers both, as in
    // "Confirm|Delete record?".
    controls::setConfirmAnswer([this](const QString& title, const QString& text) {
        m_questions << title + u'|' + text;
        return m_answer;
    });
}

// Order matters: the window goes first and takes the navigator with it, then the extra source the
// navigator may point to, then the module that owns the datasets. The handlers capture this, so
// they must not stay installed once the object is gone; they are removed last, so a message raised
// during teardown still has a receiver.
void TestDBNavigator::cleanup()
{
    m_window.reset();
    m_manual.reset();
    m_dm.close();
    controls::setErrorSink(nullptr);
    controls::setConfirmAnswer(nullptr);
}

// With demo false the template is copied without the "--demo" argument, which the tests rely on
// for an empty events table. The window is created last, so after a failure m_window is still
// null.
void TestDBNavigator::openModule(bool demo)
{
    QVERIFY(m_dm.copyTemplate(demo ? QStringList{QStringLiteral("--demo")} : QStringList{}));
    m_dm.open();
    QVERIFY2(m_dm.errors().isEmpty(), qPrintable(m_dm.errors().join(u'\n')));
    m_window = std::make_unique<QWidget>();
    m_window->resize(400, 200);
}

// The window owns the returned navigator, so callers must not delete it. Needs openModule to have
// run: with a null parent the bar would be a separate top-level widget that nobody frees.
DBNavigator* TestDBNavigator::addNavigator(data::DataSource* source)
{
    auto* navigator = new DBNavigator(m_window.get());
    navigator->setGeometry(8, 8, 216, 25);
    navigator->setDataSource(source);
    return navigator;
}

// ---------------------------------------------------------------- enabling

enum class Situation
{
    Closed,
    ReadOnly,
    // The one situation that opens the module without demo data.
    Empty,
    Browse,
    Edit,
    Insert,
    EditPosted
};

// The expected pattern: Insert needs an open, writable dataset, Delete also needs a row, and Post
// and Cancel need a pending edit or insert.
void TestDBNavigator::enabledButtons_data()
{
    QTest::addColumn<Situation>("situation");
    QTest::addColumn<bool>("insert");
    QTest::addColumn<bool>("del");
    QTest::addColumn<bool>("post");
    QTest::addColumn<bool>("cancel");

    QTest::newRow("closed dataset") << Situation::Closed << false << false << false << false;
    QTest::newRow("read-only join query")
        << Situation::ReadOnly << false << false << false << false;
    QTest::newRow("empty table") << Situation::Empty << true << false << false << false;
    QTest::newRow("browse") << Situation::Browse << true << true << false << false;
    QTest::newRow("edit") << Situation::Edit << true << true << true << true;
    QTest::newRow("insert") << Situation::Insert << true << true << true << true;
    QTest::newRow("edit, then posted") << Situation::EditPosted << true << true << false << false;
}

void TestDBNavigator::enabledButtons()
{
    QFETCH(Situation, situation);
    QFETCH(bool, insert);
    QFETCH(bool, del);
    QFETCH(bool, post);
    QFETCH(bool, cancel);
    OPEN_MODULE(situation != Situation::Empty);

    // The bar is bound first and must follow every later change of state.
    data::DataSource* source = situation == Situation::ReadOnly ? &m_dm->DSADOQ2 : &m_dm->DSEvent;
    DBNavigator* navigator = addNavigator(source);
    Dataset* ds = source->dataset();
    // The dataset must start open, so that the closed case is a real change of state seen by a bar
    // already bound.
    QVERIFY(ds->isActive());
    switch (situation) {
    case Situation::Closed:
        ds->Close();
        break;
    case Situation::ReadOnly:
        // Rows are present, so an empty result cannot be the reason why Delete is disabled here.
        QVERIFY(ds->recordCount() > 0);
        break;
    case Situation::Empty:
        QCOMPARE(ds->recordCount(), 0);
        break;
    case Situation::Browse:
        break;
    case Situation::Edit:
        ds->Edit();
        break;
    case Situation::Insert:
        ds->Insert();
        break;
    case Situation::EditPosted:
        ds->Edit();
        // Gives Post a changed value to write before the bar is expected to fall back to its
        // browse state.
        ds->fieldByName(QStringLiteral("Result"))->setAsString(QStringLiteral("Перенесено"));
        ds->Post();
        break;
    }

    QCOMPARE(navigator->button(DBNavigator::Insert)->isEnabled(), insert);
    QCOMPARE(navigator->button(DBNavigator::Delete)->isEnabled(), del);
    QCOMPARE(navigator->button(DBNavigator::Post)->isEnabled(), post);
    QCOMPARE(navigator->button(DBNavigator::Cancel)->isEnabled(), cancel);
}

// ---------------------------------------------------------------- layout

void TestDBNavigator::buttonsShareTheBar_data()
{
    QTest::addColumn<QString>("shown");
    QTest::addColumn<bool>("vertical");
    QTest::addColumn<QSize>("bar");
    QTest::addColumn<QList<int>>("order"); // the buttons shown, in order
    QTest::addColumn<QSize>("button");

    const QList<int> all{DBNavigator::Insert, DBNavigator::Delete, DBNavigator::Post,
                         DBNavigator::Cancel};
    // The width is shared equally: 216 / 4 = 54 per button, at full bar height.
    QTest::newRow("four in 216") << "Insert,Delete,Post,Cancel" << false << QSize(216, 25) << all
                                 << QSize(54, 25);
    QTest::newRow("four in 208") << "Insert,Delete,Post,Cancel" << false << QSize(208, 25) << all
                                 << QSize(52, 25);
    QTest::newRow("four in 220") << "Insert,Delete,Post,Cancel" << false << QSize(220, 25) << all
                                 << QSize(55, 25);
    // In a vertical bar the height is divided instead, 66 / 2 = 33, and each button keeps the full
    // width of 25.
    QTest::newRow("two, vertical, 66 high")
        << "Insert,Delete" << true << QSize(25, 66)
        << QList<int>{DBNavigator::Insert, DBNavigator::Delete} << QSize(25, 33);
    // The list also mixes case and has a space after the comma. Post still comes before Cancel,
    // each 100 / 2 = 50 wide.
    QTest::newRow("listed out of order, shown in order")
        << "Cancel, post" << false << QSize(100, 25)
        << QList<int>{DBNavigator::Post, DBNavigator::Cancel} << QSize(50, 25);
}

void TestDBNavigator::buttonsShareTheBar()
{
    QFETCH(QString, shown);
    QFETCH(bool, vertical);
    QFETCH(QSize, bar);
    QFETCH(QList<int>, order);
    QFETCH(QSize, button);
    OPEN_MODULE(true);

    DBNavigator* navigator = addNavigator(&m_dm->DSEvent);
    navigator->setVisibleButtons(shown);
    navigator->setVertical(vertical);
    navigator->resize(bar);
    m_window->show();
    // isVisible() is true only once the parent window is shown too, so the checks below have to
    // wait for it.
    QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));

    // Walks the enumerators from Insert to Cancel, which relies on their values being consecutive.
    // A button missing from the order list gets position -1 and must be hidden.
    for (int b = DBNavigator::Insert; b <= DBNavigator::Cancel; ++b) {
        QToolButton* tb = navigator->button(DBNavigator::Button(b));
        const int position = int(order.indexOf(b));
        QCOMPARE(tb->isVisible(), position >= 0);
        if (position < 0)
            continue;
        // Buttons follow each other without gaps. Cancel at position 1 with a width of 50 starts
        // at (50, 0); Delete at position 1 in the vertical bar starts at (0, 33).
        const QPoint expected =
            vertical ? QPoint(0, position * button.height()) : QPoint(position * button.width(), 0);
        QCOMPARE(tb->geometry(), QRect(expected, button));
    }
}

// ---------------------------------------------------------------- actions

void TestDBNavigator::insertAndDelete_data()
{
    QTest::addColumn<bool>("autoEdit");
    QTest::addColumn<int>("button");
    QTest::addColumn<bool>("answer");

    // Two kinds of source times three actions gives six rows. The answer in the Insert rows has no
    // effect, since Insert must not ask anything.
    for (bool autoEdit : {true, false}) {
        const char* source = autoEdit ? "auto-edit on" : "auto-edit off";
        QTest::addRow("%s, Insert", source) << autoEdit << int(DBNavigator::Insert) << true;
        QTest::addRow("%s, Delete, OK", source) << autoEdit << int(DBNavigator::Delete) << true;
        QTest::addRow("%s, Delete, Cancel", source)
            << autoEdit << int(DBNavigator::Delete) << false;
    }
}

void TestDBNavigator::insertAndDelete()
{
    QFETCH(bool, autoEdit);
    QFETCH(int, button);
    QFETCH(bool, answer);
    // Events of their own: the demo events have participations, which keep
    // them from being deleted.
    OPEN_MODULE(false);

    Dataset& ds = m_dm->tEvent;
    for (int i = 1; i <= 6; ++i) {
        ds.Append();
        ds.fieldByName(QStringLiteral("Title"))->setAsString(QStringLiteral("Событие %1").arg(i));
        ds.Post();
    }
    m_manual = std::make_unique<data::DataSource>(QStringLiteral("DSManual"), &ds, false);
    DBNavigator* navigator = addNavigator(autoEdit ? &m_dm->DSEvent : m_manual.get());
    m_window->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
    // Rows count from 0, so of the six events this is the fourth, with neighbours on both sides.
    ds.MoveTo(3);
    const int count = ds.recordCount();
    data::Field* title = ds.fieldByName(QStringLiteral("Title"));
    const QString current = title->asString();
    // Read before the click, because a confirmed delete should bring this row up to position 3.
    const QString next = title->textAt(4);
    m_answer = answer;

    QTest::mouseClick(navigator->button(DBNavigator::Button(button)), Qt::LeftButton);

    QVERIFY2(m_errors.isEmpty(), qPrintable(m_errors.join(u'\n')));
    if (button == DBNavigator::Insert) {
        QVERIFY(m_questions.isEmpty());
        QCOMPARE(ds.state(), Dataset::State::Insert);
        // The blank row takes position 3 and pushes the old current row to 4, so the count goes
        // from 6 to 7 before anything is posted.
        QCOMPARE(ds.recordCount(), count + 1);
        QCOMPARE(ds.recNo(), 3);
        QCOMPARE(ds.insertRow(), 3);
        QCOMPARE(title->asString(), QString());
        QCOMPARE(title->textAt(4), current);
        return;
    }
    QCOMPARE(m_questions, QStringList{QStringLiteral("Confirm|Delete record?")});
    QCOMPARE(ds.state(), Dataset::State::Browse);
    QCOMPARE(ds.recNo(), 3);
    // A confirmed delete leaves 5 rows with the cursor still at 3, now on the former row 4. A
    // declined one leaves all 6 and the same title.
    QCOMPARE(ds.recordCount(), answer ? count - 1 : count);
    QCOMPARE(title->asString(), answer ? next : current);
    // Gone from the database too, not only from the snapshot.
    ds.Close();
    ds.Open();
    QCOMPARE(ds.recordCount(), answer ? count - 1 : count);
}

// m_answer is still true from init(), so the question is confirmed and the delete is really
// attempted. The refusal must arrive as one error message and leave state, count, cursor and title
// as they were.
void TestDBNavigator::refusedDeleteKeepsRow()
{
    OPEN_MODULE(true);
    Dataset& ds = m_dm->tEvent;
    DBNavigator* navigator = addNavigator(&m_dm->DSEvent);
    m_window->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
    ds.MoveTo(1);
    const int count = ds.recordCount();
    const QString title = ds.fieldByName(QStringLiteral("Title"))->asString();

    QTest::mouseClick(navigator->button(DBNavigator::Delete), Qt::LeftButton);

    QCOMPARE(m_questions.size(), 1);
    QCOMPARE(m_errors, QStringList{QStringLiteral(
                           "This event cannot be deleted: students' participation in it is "
                           "recorded.")});
    QCOMPARE(ds.state(), Dataset::State::Browse);
    QCOMPARE(ds.recordCount(), count);
    QCOMPARE(ds.recNo(), 1);
    QCOMPARE(ds.fieldByName(QStringLiteral("Title"))->asString(), title);
    QVERIFY(navigator->button(DBNavigator::Delete)->isEnabled());
}

void TestDBNavigator::postAndCancel_data()
{
    QTest::addColumn<bool>("inserting");
    QTest::addColumn<int>("button");

    QTest::newRow("edit, Post") << false << int(DBNavigator::Post);
    QTest::newRow("edit, Cancel") << false << int(DBNavigator::Cancel);
    QTest::newRow("insert, Post") << true << int(DBNavigator::Post);
    QTest::newRow("insert, Cancel") << true << int(DBNavigator::Cancel);
}

void TestDBNavigator::postAndCancel()
{
    QFETCH(bool, inserting);
    QFETCH(int, button);
    OPEN_MODULE(true);

    Dataset& ds = m_dm->tEvent;
    DBNavigator* navigator = addNavigator(&m_dm->DSEvent);
    m_window->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
    ds.MoveTo(2);
    const int count = ds.recordCount();
    data::Field* title = ds.fieldByName(QStringLiteral("Title"));
    // Kept to tell a restored title from an overwritten one, both in the snapshot and after
    // reopening.
    const QString before = title->asString();
    if (inserting)
        ds.Insert();
    else
        ds.Edit();
    title->setAsString(QStringLiteral("Турнир по шахматам"));

    QTest::mouseClick(navigator->button(DBNavigator::Button(button)), Qt::LeftButton);

    QVERIFY2(m_errors.isEmpty(), qPrintable(m_errors.join(u'\n')));
    QCOMPARE(ds.state(), Dataset::State::Browse);
    QVERIFY(!navigator->button(DBNavigator::Post)->isEnabled());
    QVERIFY(!navigator->button(DBNavigator::Cancel)->isEnabled());
    const bool posted = button == DBNavigator::Post;
    // Only an insert that is posted adds a row. A cancelled insert drops its blank row and returns
    // the cursor to the row it started from.
    QCOMPARE(ds.recordCount(), inserting && posted ? count + 1 : count);
    QCOMPARE(title->asString(), posted ? QStringLiteral("Турнир по шахматам") : before);

    // What the database holds after opening the table again.
    ds.Close();
    ds.Open();
    QStringList titles;
    for (int row = 0; row < ds.recordCount(); ++row)
        titles << ds.fieldByName(QStringLiteral("Title"))->textAt(row);
    // Relies on the demo data not already holding this title; otherwise the Cancel rows would
    // fail.
    QCOMPARE(titles.contains(QStringLiteral("Турнир по шахматам")), posted);
    // The old title disappears in one case only, a posted edit, which overwrites it. This needs
    // the title to be unique among the events.
    QCOMPARE(titles.contains(before), inserting || !posted);
}

void TestDBNavigator::buttonsTakeNoFocus()
{
    OPEN_MODULE(true);
    auto* edit = new QLineEdit(m_window.get());
    edit->setGeometry(8, 60, 120, 21);
    DBNavigator* navigator = addNavigator(&m_dm->DSEvent);
    m_window->show();
    // Waits for activation, not just exposure, because an application has a focus widget only
    // while one of its windows is active.
    QVERIFY(QTest::qWaitForWindowActive(m_window.get()));
    edit->setFocus();
    // Polls, since the focus change may need the event loop to run.
    QTRY_COMPARE(QApplication::focusWidget(), edit);

    // Insert, then Cancel: each click acts and leaves the focus alone.
    QTest::mouseClick(navigator->button(DBNavigator::Insert), Qt::LeftButton);
    QCOMPARE(m_dm->tEvent.state(), Dataset::State::Insert);
    QCOMPARE(QApplication::focusWidget(), edit);
    QTest::mouseClick(navigator->button(DBNavigator::Cancel), Qt::LeftButton);
    QCOMPARE(m_dm->tEvent.state(), Dataset::State::Browse);
    QCOMPARE(QApplication::focusWidget(), edit);
    // Nor does Tab ever stop on the bar.
    QTest::keyClick(edit, Qt::Key_Tab);
    // The line edit is the only other widget in the window, so Tab comes back to it unless some
    // part of the bar accepts focus.
    QCOMPARE(QApplication::focusWidget(), edit);
}

// Supplies a main() with a QApplication, which widgets need. The moc output is included below
// because the Q_OBJECT class is defined in a source file, not a header.
QTEST_MAIN(TestDBNavigator)
#include "tst_dbnavigator.moc"
