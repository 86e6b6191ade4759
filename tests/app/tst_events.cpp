// The events dialog and the activity window over a demo group (or an empty
// one): where each control stands, the tab order, what "Добавить" and
// "Отмена" do with the shared Event dataset across repeated showings, the
// date box, the text limits, the failures, and the two windows working on
// one current event and one pending row.

#include "Confirm.h"
#include "DBEdit.h"
#include "DBGrid.h"
#include "DBLookupComboBox.h"
#include "DBNavigator.h"
#include "DataSource.h"
#include "Dataset.h"
#include "ErrorBox.h"
#include "Field.h"
#include "FieldText.h"
#include "LookupList.h"
#include "ModuleFixture.h"
#include "Program.h"
#include "TestSupport.h"
#include "uActivity.h"
#include "uDataModule.h"
#include "uEvent.h"
#include "uMain.h"

#include <QComboBox>
#include <QFile>
#include <QHeaderView>
#include <QLabel>
#include <QListView>
#include <QListWidget>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>
#include <QToolButton>

#include <memory>

using controls::DBEdit;
using controls::DBGrid;
using controls::DBLookupComboBox;
using controls::DBNavigator;
using data::Dataset;
using testsupport::queryColumn;
using testsupport::querySql;

namespace {

bool acceptLogin(const QString&, QString&, QString&)
{
    return true;
}

// The database maker's arguments for the demo group and for an empty file.
const QStringList kDemo{QStringLiteral("--demo")};
const QStringList kEmpty;

// The first student of the demo group, whom the student choice offers first
// for an event without participants.
const char* const kFirstStudent = "Орлова Алёна Романовна";

// An event row of the file as the dialog's boxes hold it, "|" between the
// columns and a missing value as empty.
const char* const kEventColumns = "ifnull(Title, '') || '|' || ifnull(Date, '') || '|' || "
                                  "ifnull(Data, '') || '|' || ifnull(Result, '') || '|' || "
                                  "ifnull(ID_statutes_of_the_event, '')";

// The text the date box shows for a stored date-time, and that the user
// types to give it.
QString dateText(const QDate& date, const QTime& time = QTime(0, 0))
{
    const QDateTime utc(date, time, Qt::UTC);
    return data::formatValue(engine::Value::dateTime(utc.toSecsSinceEpoch()),
                             engine::FieldKind::DateTime);
}

QString captionOf(QWidget* w)
{
    if (auto* button = qobject_cast<QAbstractButton*>(w))
        return button->text();
    if (auto* label = qobject_cast<QLabel*>(w))
        return label->text();
    if (auto* combo = qobject_cast<QComboBox*>(w))
        return combo->currentText();
    return QString();
}

// What a control is bound to: a grid's data source and columns as it
// resolved them, a bar's data source and buttons, a box's data source and
// field (a lookup box's list too).
QString bindingOf(QWidget* w)
{
    if (auto* grid = qobject_cast<DBGrid*>(w)) {
        QStringList columns;
        for (int c = 0; c < grid->columnCount(); ++c) {
            const data::Field* f = grid->columnField(c);
            columns << QStringLiteral("%1:%2:%3")
                           .arg(f ? f->name() : QStringLiteral("?"), grid->columnCaption(c))
                           .arg(grid->columnWidth(c));
        }
        return (grid->dataSource() ? grid->dataSource()->name() : QStringLiteral("unbound")) +
               u' ' + columns.join(u';');
    }
    if (auto* bar = qobject_cast<DBNavigator*>(w)) {
        static const char* const names[] = {"Insert", "Delete", "Post", "Cancel"};
        QStringList buttons;
        for (int b = DBNavigator::Insert; b <= DBNavigator::Cancel; ++b) {
            const QToolButton* button = bar->button(DBNavigator::Button(b));
            if (button->isVisibleTo(bar))
                buttons << QStringLiteral("%1 %2x%3")
                               .arg(QLatin1String(names[b]))
                               .arg(button->width())
                               .arg(button->height());
        }
        return bar->dataSourceName() + u' ' + buttons.join(QStringLiteral(", "));
    }
    if (auto* edit = qobject_cast<DBEdit*>(w)) {
        const data::Field* f = edit->link().field();
        return edit->dataSourceName() + u'.' + (f ? f->name() : QStringLiteral("?"));
    }
    if (auto* box = qobject_cast<DBLookupComboBox*>(w))
        return QStringLiteral("%1.%2 list %3 %4 %5")
            .arg(box->dataSourceName(), box->dataField(), box->listSourceName(), box->keyField(),
                 box->listField());
    return QString();
}

// Types `text` character by character as the keyboard would, Cyrillic too,
// into whatever holds the focus.
void typeText(const QString& text)
{
    for (const QChar c : text) {
        QWidget* target = QApplication::focusWidget();
        QVERIFY(target);
        QTest::sendKeyEvent(QTest::Click, target, Qt::Key(c.toUpper().unicode()), QString(c),
                            Qt::NoModifier);
    }
}

void key(int k, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
{
    QWidget* target = QApplication::focusWidget();
    QVERIFY(target);
    QTest::keyClick(target, Qt::Key(k), modifiers);
}

} // namespace

class TestEvents : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();

    // layout
    void controlsStandAsLaidOut_data();
    void controlsStandAsLaidOut();
    void everyControlIsInTheLayout_data();
    void everyControlIsInTheLayout();
    void eventsTabOrder();
    void activityGridTakesFocusFirst();

    // the events dialog
    void firstShowingStartsNewEvent_data();
    void firstShowingStartsNewEvent();
    void emptyEventTableOffersNewRow_data();
    void emptyEventTableOffersNewRow();
    void untypedAddStoresNothing();
    void cancelAsksBeforeDroppingTypedEvent_data();
    void cancelAsksBeforeDroppingTypedEvent();
    void cancelAsksBeforeDroppingChangesOfAnEvent();
    void typedEventIsShownAsLeft();
    void backInDialogAfterItsRowWasDroppedStartsNewEvent();
    void statusChoiceStoresItsId_data();
    void statusChoiceStoresItsId();
    void dateBoxReadsAndShowsLocaleDates_data();
    void dateBoxReadsAndShowsLocaleDates();
    void textBoxesTakeFiftyCharacters_data();
    void textBoxesTakeFiftyCharacters();
    void unreadableDateIsRefused_data();
    void unreadableDateIsRefused();
    void refusedRowStaysPending();

    // the two windows on one Event dataset
    void valueWrittenBackShowsInOtherWindow_data();
    void valueWrittenBackShowsInOtherWindow();
    void navigatorFinishesDialogRow_data();
    void navigatorFinishesDialogRow();
    void activityStatusColumnOnlyTakesAChoice();
    void emptyActivityGrid();
    void mainWindowOffersNewEventAtOnce();
    void eventsOfOneNameToldApartByDate();
    void pendingRowAtProgramEnd_data();
    void pendingRowAtProgramEnd();

    // the event's participants
    void participantsAddedAndResultPosted();
    void participantRemovedAfterQuestion_data();
    void participantRemovedAfterQuestion();
    void untypedNewEventTakesNoParticipant();
    void studentTabParticipationShowsInDialog();

private:
    bool start(const QStringList& makerArgs = kDemo);
    // Shows a window by the main window's button, as the user does. The
    // dialog's focus is where it was left; on the first showing in the
    // title box.
    void showEvents();
    void showActivity();
    void activateMain();
    template <typename T = QWidget> T* dialogControl(const QString& name) const
    {
        return fEvents ? fEvents->findChild<T*>(name) : nullptr;
    }
    DBEdit* box(const char* name) const { return dialogControl<DBEdit>(QLatin1String(name)); }
    DBLookupComboBox* statusBox() const
    {
        return dialogControl<DBLookupComboBox>(QStringLiteral("DBLookupComboBox1"));
    }
    DBGrid* activityGrid() const
    {
        return fActivity ? fActivity->findChild<DBGrid*>(QStringLiteral("DBGrid1")) : nullptr;
    }
    DBNavigator* activityBar() const
    {
        return fActivity ? fActivity->findChild<DBNavigator*>(QStringLiteral("DBNavigator1"))
                         : nullptr;
    }
    void click(const char* button);
    void focus(QWidget* w);
    int eventCount() const;
    QString eventRow(const QString& id) const;
    // The last event of the file, or "<none>".
    QString lastEventRow() const;

    testsupport::ModuleFixture m_copy; // of the demo group or the empty file
    QString m_file;
    QStringList m_errors;    // what the error box would have shown
    QStringList m_questions; // the questions asked, "title: text"
    bool m_answer = false;   // given to each: true for "Да"
};

void TestEvents::initTestCase()
{
    program::prepareApplication(*qApp);
    QVERIFY(!testsupport::ModuleFixture::templateFile(kDemo).isEmpty());
    QVERIFY(!testsupport::ModuleFixture::templateFile(kEmpty).isEmpty());
}

void TestEvents::cleanup()
{
    if (fMain || fDataModule)
        program::destroyWindows();
    controls::setErrorSink(nullptr);
    controls::setConfirmAnswer(nullptr);
    const QStringList errors = m_errors;
    m_errors.clear();
    const QStringList questions = m_questions;
    m_questions.clear();
    m_answer = false;
    QVERIFY2(errors.isEmpty(), qPrintable(errors.join(u'\n')));
    QVERIFY2(questions.isEmpty(), qPrintable(questions.join(u'\n')));
}

bool TestEvents::start(const QStringList& makerArgs)
{
    controls::setErrorSink([this](const QString&, const QString& message) { m_errors << message; });
    controls::setConfirmAnswer([this](const QString& title, const QString& text) {
        m_questions << title + QStringLiteral(": ") + text;
        return m_answer;
    });
    if (!m_copy.copyTemplate(makerArgs))
        return false;
    m_file = m_copy.file();
    QFile(m_file).setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    program::createWindows({acceptLogin, m_copy.directory()});
    program::showMainWindow();
    return QTest::qWaitForWindowActive(fMain);
}

void TestEvents::activateMain()
{
    // The click that brings the main window forward comes before its
    // button's click.
    fMain->activateWindow();
    QTRY_COMPARE(QApplication::activeWindow(), static_cast<QWidget*>(fMain));
}

void TestEvents::showEvents()
{
    activateMain();
    QTest::mouseClick(fMain->findChild<QPushButton*>(QStringLiteral("BBEvent")), Qt::LeftButton);
    QVERIFY(fEvents->isVisible());
    // A window owned by the main window counts as active with it; wait for
    // it to be the active window itself.
    QTRY_COMPARE(QApplication::activeWindow(), static_cast<QWidget*>(fEvents));
}

void TestEvents::showActivity()
{
    activateMain();
    QTest::mouseClick(fMain->findChild<QPushButton*>(QStringLiteral("BBActive")), Qt::LeftButton);
    QVERIFY(fActivity->isVisible());
    QTRY_COMPARE(QApplication::activeWindow(), static_cast<QWidget*>(fActivity));
}

void TestEvents::click(const char* button)
{
    auto* b = dialogControl<QPushButton>(QLatin1String(button));
    QVERIFY(b);
    QTest::mouseClick(b, Qt::LeftButton);
}

void TestEvents::focus(QWidget* w)
{
    // A click on the status box opens its list: the user tabs into it.
    if (qobject_cast<DBLookupComboBox*>(w))
        w->setFocus(Qt::TabFocusReason);
    else
        QTest::mouseClick(w, Qt::LeftButton, {}, QPoint(4, w->height() / 2));
    QTRY_COMPARE(QApplication::focusWidget(), w);
}

int TestEvents::eventCount() const
{
    return querySql(m_file, QStringLiteral("SELECT count(*) FROM Event")).toInt();
}

QString TestEvents::eventRow(const QString& id) const
{
    return querySql(
        m_file,
        QStringLiteral("SELECT %1 FROM Event WHERE ID = %2").arg(QLatin1String(kEventColumns), id));
}

QString TestEvents::lastEventRow() const
{
    return querySql(m_file, QStringLiteral("SELECT %1 FROM Event ORDER BY ID DESC LIMIT 1")
                                .arg(QLatin1String(kEventColumns)));
}

// ------------------------------------------------------------------ layout

void TestEvents::controlsStandAsLaidOut_data()
{
    QTest::addColumn<QString>("window");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QRect>("geometry"); // a size of -1 x -1: sized to its text
    QTest::addColumn<QString>("caption");
    QTest::addColumn<bool>("enabled");
    QTest::addColumn<QString>("binding");

    auto row = [](const char* window, const char* name, QRect geometry, const char* caption,
                  bool enabled, const char* binding) {
        QTest::addRow("%s.%s", window, name)
            << QString::fromLatin1(window) << QString::fromLatin1(name) << geometry
            << QString::fromUtf8(caption) << enabled << QString::fromUtf8(binding);
    };
    const QSize text(-1, -1);
    row("fEvents", "Label1", {QPoint(16, 16), text}, "Название", true, "");
    row("fEvents", "Label2", {QPoint(16, 51), text}, "Дата", true, "");
    row("fEvents", "Label3", {QPoint(16, 89), text}, "Информация", true, "");
    row("fEvents", "Label4", {QPoint(16, 128), text}, "Результат", true, "");
    row("fEvents", "Label5", {QPoint(16, 167), text}, "Статус", true, "");
    row("fEvents", "DBEdit1", {96, 8, 137, 21}, "", true, "DSEvent.Title");
    row("fEvents", "DBEdit2", {96, 48, 137, 21}, "", true, "DSEvent.Date");
    row("fEvents", "DBEdit3", {96, 86, 137, 21}, "", true, "DSEvent.Data");
    row("fEvents", "DBEdit4", {96, 125, 137, 21}, "", true, "DSEvent.Result");
    row("fEvents", "DBLookupComboBox1", {96, 162, 137, 21}, "", true,
        "DSEvent.ID_statutes_of_the_event list DSStEvent ID Statutes");
    row("fEvents", "BBAdd", {8, 199, 89, 25}, "Добавить", true, "");
    row("fEvents", "BBCancel", {144, 199, 89, 25}, "Отмена", true, "");
    row("fEvents", "ListBox1", {272, 8, 153, 150}, "", true,
        "DSEventStud look_stud:Студент:76;Personal_results:Результат:60");
    row("fEvents", "ComboBox1", {272, 164, 153, 21}, kFirstStudent, true, "");
    row("fEvents", "BBAddStud", {272, 199, 153, 25}, "Добавить студента", true, "");

    row("fActivity", "DBGrid1", {8, 9, 625, 153}, "", true,
        "DSEvent Title:Название:151;Date:Дата:80;Data:Описание:136;look_status:Статус:68;"
        "Result:Результат:151");
    row("fActivity", "DBNavigator1", {411, 168, 220, 25}, "", true,
        "DSEvent Insert 55x25, Delete 55x25, Post 55x25, Cancel 55x25");
}

void TestEvents::controlsStandAsLaidOut()
{
    QFETCH(QString, window);
    QFETCH(QString, name);
    QFETCH(QRect, geometry);
    QFETCH(bool, enabled);

    QVERIFY(start());
    const bool events = window == u"fEvents";
    if (events)
        showEvents();
    else
        showActivity();
    QWidget* form = events ? static_cast<QWidget*>(fEvents) : fActivity;
    QCOMPARE(form->windowTitle(), QString::fromUtf8(events ? "Мероприятия" : "Активность"));
    QCOMPARE(form->size(), events ? QSize(447, 232) : QSize(639, 196));

    QWidget* w = form->findChild<QWidget*>(name);
    QVERIFY2(w, "no such control");
    QCOMPARE(w->parentWidget(), form);
    QVERIFY(w->isVisible());
    auto checkGeometry = [&] {
        if (geometry.width() >= 0) {
            QCOMPARE(w->geometry(), geometry);
        } else {
            QCOMPARE(w->pos(), geometry.topLeft());
            QCOMPARE(w->height(), w->fontMetrics().height());
            QVERIFY(w->width() >= w->fontMetrics().horizontalAdvance(captionOf(w)));
        }
    };
    checkGeometry();
    if (QTest::currentTestFailed())
        return;
    // Made larger and back, or smaller than it was laid out (it goes no
    // smaller), the window has every control where it was laid out.
    const QSize laidOut = form->size();
    for (const QSize size : {laidOut + QSize(200, 120), laidOut, laidOut - QSize(150, 100)}) {
        form->resize(size);
        QCoreApplication::processEvents();
        if (size != laidOut + QSize(200, 120))
            checkGeometry();
        if (QTest::currentTestFailed())
            return;
    }
    QCOMPARE(form->size(), laidOut);

    QTEST(captionOf(w), "caption");
    QCOMPARE(w->isEnabled(), enabled);
    QTEST(bindingOf(w), "binding");

    const QFont font = form->font();
    QCOMPARE(font.family(), QStringLiteral("Tahoma"));
    QCOMPARE(font.pixelSize(), 11);
    QCOMPARE(w->font(), font);
    if (auto* grid = qobject_cast<DBGrid*>(w))
        QCOMPARE(grid->titleRow()->font(), font);
    if (auto* button = qobject_cast<QPushButton*>(w))
        QVERIFY2(button->icon().isNull(), "the buttons show their caption only");
}

void TestEvents::everyControlIsInTheLayout_data()
{
    QTest::addColumn<QString>("window");
    QTest::addColumn<QStringList>("names");
    QTest::newRow("fEvents")
        << "fEvents"
        << QStringList{"Label1",  "Label2",   "Label3",   "Label4",    "Label5",
                       "DBEdit1", "DBEdit2",  "DBEdit3",  "DBEdit4",   "DBLookupComboBox1",
                       "BBAdd",   "BBCancel", "ListBox1", "ComboBox1", "BBAddStud"};
    QTest::newRow("fActivity") << "fActivity" << QStringList{"DBGrid1", "DBNavigator1"};
}

// Each window holds exactly the controls of its layout: none missing, none more.
void TestEvents::everyControlIsInTheLayout()
{
    QFETCH(QString, window);
    QFETCH(QStringList, names);

    QVERIFY(start());
    QWidget* form = window == u"fEvents" ? static_cast<QWidget*>(fEvents) : fActivity;
    QStringList laidOut;
    for (QWidget* child : form->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
        if (!child->isWindow())
            laidOut << child->objectName();
    laidOut.sort();
    names.sort();
    QCOMPARE(laidOut, names);
}

// The tab order runs the right half first, but the dialog opens in the
// title box: Tab walks the event's boxes, the two buttons, then the
// participants' button and list.
void TestEvents::eventsTabOrder()
{
    QVERIFY(start());
    showEvents();
    // Within the list Tab moves from cell to cell, as in every grid.
    const QStringList order{"DBEdit1", "DBEdit2",  "DBEdit3",   "DBEdit4", "DBLookupComboBox1",
                            "BBAdd",   "BBCancel", "BBAddStud", "ListBox1"};
    QTRY_COMPARE(QApplication::focusWidget(), box("DBEdit1"));
    QStringList walked{QApplication::focusWidget()->objectName()};
    while (walked.size() < order.size()) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        walked << QApplication::focusWidget()->objectName();
    }
    QCOMPARE(walked, order);

    // The whole chain, in the window's tab order.
    const QStringList all{"ListBox1", "ComboBox1",         "DBEdit1", "DBEdit2",  "DBEdit3",
                          "DBEdit4",  "DBLookupComboBox1", "BBAdd",   "BBCancel", "BBAddStud"};
    QStringList chain;
    QWidget* first = dialogControl(QStringLiteral("ListBox1"));
    QWidget* w = first;
    do {
        if (all.contains(w->objectName()) && !chain.contains(w->objectName()))
            chain << w->objectName();
        w = w->nextInFocusChain();
    } while (w != first);
    QCOMPARE(chain, all);
}

// The participants of a new event: the first click posts the event typed and
// adds the student the combo shows; the combo then stands on the next one,
// so the second click adds him without a choice. A result typed in the list
// is posted as the grid posts, and the student tab shows both at once.
void TestEvents::participantsAddedAndResultPosted()
{
    QVERIFY(start());
    showEvents();
    auto* combo = dialogControl<QComboBox>(QStringLiteral("ComboBox1"));
    auto* list = dialogControl<DBGrid>(QStringLiteral("ListBox1"));
    const QStringList students =
        queryColumn(m_file, QStringLiteral("SELECT ID FROM Student ORDER BY rowid"));
    QCOMPARE(combo->count(), students.size());
    QCOMPARE(combo->currentText(), QString::fromUtf8(kFirstStudent));

    focus(box("DBEdit1"));
    typeText(QStringLiteral("Поход"));
    const int events = eventCount();
    click("BBAddStud");
    click("BBAddStud");
    QCOMPARE(eventCount(), events + 1);
    const QString event = querySql(m_file, QStringLiteral("SELECT max(ID) FROM Event"));
    QCOMPARE(eventRow(event).section(u'|', 0, 0), QStringLiteral("Поход"));
    QCOMPARE(queryColumn(m_file, QStringLiteral("SELECT ID_stud FROM Activity WHERE ID_event = "
                                                "%1 ORDER BY ID")
                                     .arg(event)),
             students.mid(0, 2));
    QCOMPARE(fDataModule->tEventStud.recordCount(), 2);
    QCOMPARE(combo->count(), students.size() - 2);
    QCOMPARE(combo->currentData().toString(), students.at(2));
    QVERIFY(fDataModule->tEventStud.fieldByName(QStringLiteral("look_stud"))
                ->textAt(0)
                .startsWith(QString::fromUtf8(kFirstStudent).section(u' ', 0, 0)));

    // The result of the first participant, typed in the list.
    fDataModule->tEventStud.First();
    focus(list);
    list->setCurrentColumn(1);
    typeText(QStringLiteral("1 место"));
    key(Qt::Key_Return);
    // Written back, the row is posted as the grid leaves it.
    key(Qt::Key_Down);
    QCOMPARE(querySql(m_file, QStringLiteral("SELECT Personal_results FROM Activity WHERE "
                                             "ID_event = %1 AND ID_stud = %2")
                                  .arg(event, students.at(0))),
             QStringLiteral("1 место"));

    // The first student's events tab, without a restart.
    Dataset& activity = fDataModule->tActivity;
    QCOMPARE(fDataModule->ADOQ1.fieldByName(QStringLiteral("ID"))->asString(), students.at(0));
    const int row =
        activity.locate(QStringLiteral("ID_event"), engine::Value::integer(event.toLongLong()));
    QVERIFY(row >= 0);
    QCOMPARE(activity.fieldByName(QStringLiteral("Personal_results"))->textAt(row),
             QStringLiteral("1 место"));
    QVERIFY(activity.fieldByName(QStringLiteral("look_statusE"))
                ->textAt(row)
                .startsWith(QStringLiteral("Поход")));
}

// Ctrl+Delete in the list asks the grid's question: "Нет" keeps the
// participant, "Да" deletes him from the file, the list and the student tab,
// and the combo offers him again.
void TestEvents::participantRemovedAfterQuestion_data()
{
    QTest::addColumn<bool>("yes");
    QTest::newRow("Да") << true;
    QTest::newRow("Нет") << false;
}

void TestEvents::participantRemovedAfterQuestion()
{
    QFETCH(bool, yes);
    QVERIFY(start());
    showEvents();
    auto* combo = dialogControl<QComboBox>(QStringLiteral("ComboBox1"));
    focus(box("DBEdit1"));
    typeText(QStringLiteral("Экскурсия"));
    const QString student = combo->currentData().toString();
    click("BBAddStud");
    const QString event = querySql(m_file, QStringLiteral("SELECT max(ID) FROM Event"));
    const QString participation =
        QStringLiteral("SELECT count(*) FROM Activity WHERE ID_event = %1").arg(event);
    QCOMPARE(querySql(m_file, participation), QStringLiteral("1"));
    QCOMPARE(combo->findData(student.toLongLong()), -1);
    QVERIFY(fDataModule->tActivity.locate(QStringLiteral("ID_event"),
                                          engine::Value::integer(event.toLongLong())) >= 0);

    m_answer = yes;
    focus(dialogControl(QStringLiteral("ListBox1")));
    key(Qt::Key_Delete, Qt::ControlModifier);
    QCOMPARE(m_questions.size(), 1);
    m_questions.clear();
    QCOMPARE(querySql(m_file, participation), yes ? QStringLiteral("0") : QStringLiteral("1"));
    QCOMPARE(fDataModule->tEventStud.recordCount(), yes ? 0 : 1);
    QCOMPARE(fDataModule->tActivity.locate(QStringLiteral("ID_event"),
                                           engine::Value::integer(event.toLongLong())) >= 0,
             !yes);
    QCOMPARE(combo->findData(student.toLongLong()) >= 0, yes);
}

// A new event with nothing typed takes no participant: the user is told to
// enter the event first, and nothing is written.
void TestEvents::untypedNewEventTakesNoParticipant()
{
    QVERIFY(start());
    showEvents();
    const int events = eventCount();
    const QString participations =
        querySql(m_file, QStringLiteral("SELECT count(*) FROM Activity"));
    click("BBAddStud");
    QCOMPARE(m_errors, QStringList{TfEvents::needsEventText()});
    m_errors.clear();
    QCOMPARE(eventCount(), events);
    QCOMPARE(querySql(m_file, QStringLiteral("SELECT count(*) FROM Activity")), participations);
    QCOMPARE(fDataModule->tEvent.state(), Dataset::State::Insert);
    QCOMPARE(fDataModule->tEventStud.state(), Dataset::State::Browse);
}

// An existing event's participants, and the other way round: a participation
// posted or deleted on the student tab shows in the dialog's list and offer.
void TestEvents::studentTabParticipationShowsInDialog()
{
    QVERIFY(start());
    showEvents();
    Dataset& events = fDataModule->tEvent;
    events.Cancel();
    events.First();
    const QString event = events.fieldByName(QStringLiteral("ID"))->asString();
    const QStringList taking = queryColumn(
        m_file, QStringLiteral("SELECT ID_stud FROM Activity WHERE ID_event = %1").arg(event));
    auto* combo = dialogControl<QComboBox>(QStringLiteral("ComboBox1"));
    const int students = querySql(m_file, QStringLiteral("SELECT count(*) FROM Student")).toInt();
    QCOMPARE(fDataModule->tEventStud.recordCount(), taking.size());
    QCOMPARE(combo->count(), students - taking.size());
    for (const QString& id : taking)
        QCOMPARE(combo->findData(id.toLongLong()), -1);

    // The list's current student, not taking part yet, on his events tab.
    const QString student = fDataModule->ADOQ1.fieldByName(QStringLiteral("ID"))->asString();
    QVERIFY(!taking.contains(student));
    Dataset& activity = fDataModule->tActivity;
    activity.Append();
    activity.fieldByName(QStringLiteral("ID_event"))->setAsString(event);
    activity.Post();
    QCOMPARE(fDataModule->tEventStud.recordCount(), taking.size() + 1);
    QCOMPARE(combo->findData(student.toLongLong()), -1);

    activity.Delete();
    QCOMPARE(fDataModule->tEventStud.recordCount(), taking.size());
    QVERIFY(combo->findData(student.toLongLong()) >= 0);
}

void TestEvents::activityGridTakesFocusFirst()
{
    QVERIFY(start());
    showActivity();
    QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget*>(activityGrid()));
    // The bar takes no focus: a click on it leaves the focus in the grid.
    QTest::mouseClick(activityBar()->button(DBNavigator::Insert), Qt::LeftButton);
    QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(activityGrid()));
    QCOMPARE(fDataModule->tEvent.state(), Dataset::State::Insert);
}

// ---------------------------------------------------------- the dialog

void TestEvents::firstShowingStartsNewEvent_data()
{
    QTest::addColumn<int>("chosenInActivity"); // -1: the activity window untouched
    QTest::newRow("activity window untouched") << -1;
    QTest::newRow("third event chosen in the activity window") << 2;
}

// The first showing offers a new empty event, whichever event is current:
// what is typed there becomes a new event, and no existing event changes.
// "Добавить" stores it and starts an empty row at the end for the next
// showing.
void TestEvents::firstShowingStartsNewEvent()
{
    QFETCH(int, chosenInActivity);

    QVERIFY(start());
    Dataset& events = fDataModule->tEvent;
    const QStringList ids = queryColumn(m_file, QStringLiteral("SELECT ID FROM Event"));
    QVERIFY(ids.size() > 3);
    int current = 0;
    if (chosenInActivity >= 0) {
        showActivity();
        DBGrid* grid = activityGrid();
        QTest::mouseClick(grid->viewport(), Qt::LeftButton, {},
                          grid->cellRect(chosenInActivity, 0).center());
        current = chosenInActivity;
        QCOMPARE(events.recNo(), current);
    }
    const QString stored = eventRow(ids[current]);
    const int count = eventCount();
    showEvents();
    QTRY_COMPARE(QApplication::focusWidget(), box("DBEdit1"));

    for (const char* name : {"DBEdit1", "DBEdit2", "DBEdit3", "DBEdit4"})
        QVERIFY2(box(name)->text().isEmpty(), name);
    QVERIFY(statusBox()->text().isEmpty());
    QCOMPARE(events.state(), Dataset::State::Insert);
    QCOMPARE(events.recordCount(), count + 1);
    QCOMPARE(events.recNo(), count);
    QVERIFY(!events.isModified());

    typeText(QStringLiteral("Олимпиада 2"));
    click("BBAdd");
    QVERIFY(!fEvents->isVisible());
    QCOMPARE(eventCount(), count + 1);
    QCOMPARE(lastEventRow(), QStringLiteral("Олимпиада 2||||"));
    QCOMPARE(eventRow(ids[current]), stored);
    // A new empty row waits at the end for the next showing.
    QCOMPARE(events.state(), Dataset::State::Insert);
    QCOMPARE(events.recordCount(), count + 2);
    QCOMPARE(events.recNo(), count + 1);
    QVERIFY(!events.isModified());

    showEvents();
    QCOMPARE(events.recordCount(), count + 2);
    for (const char* name : {"DBEdit1", "DBEdit2", "DBEdit3", "DBEdit4"})
        QVERIFY2(box(name)->text().isEmpty(), name);
    QVERIFY(statusBox()->text().isEmpty());
}

void TestEvents::emptyEventTableOffersNewRow_data()
{
    QTest::addColumn<QString>("firstChange");
    QTest::newRow("a title typed") << "title";
    QTest::newRow("a status chosen") << "status";
}

// With no events the showing offers a new empty row all the same, which the
// first change fills and "Добавить" stores.
void TestEvents::emptyEventTableOffersNewRow()
{
    QFETCH(QString, firstChange);

    QVERIFY(start(kEmpty));
    Dataset& events = fDataModule->tEvent;
    QCOMPARE(events.recordCount(), 0);
    showEvents();
    QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget*>(box("DBEdit1")));
    for (const char* name : {"DBEdit1", "DBEdit2", "DBEdit3", "DBEdit4"})
        QVERIFY2(box(name)->text().isEmpty(), name);
    QVERIFY(statusBox()->text().isEmpty());
    QCOMPARE(events.state(), Dataset::State::Insert);
    QCOMPARE(events.recordCount(), 1);

    QString expected;
    if (firstChange == u"title") {
        typeText(QStringLiteral("Выставка"));
        expected = QStringLiteral("Выставка||||");
    } else {
        focus(statusBox());
        key(Qt::Key_Down); // the first status
        expected =
            QStringLiteral("||||") +
            queryColumn(m_file, QStringLiteral("SELECT ID FROM Statutes_of_the_event")).value(0);
    }
    QCOMPARE(events.state(), Dataset::State::Insert);
    QCOMPARE(events.recordCount(), 1);

    click("BBAdd");
    QVERIFY(!fEvents->isVisible());
    QCOMPARE(eventCount(), 1);
    QCOMPARE(lastEventRow(), expected);
    QCOMPARE(events.state(), Dataset::State::Insert);
    QCOMPARE(events.recordCount(), 2);
}

// "Добавить" on two showings without typing stores nothing and leaves one
// empty row pending.
void TestEvents::untypedAddStoresNothing()
{
    QVERIFY(start());
    Dataset& events = fDataModule->tEvent;
    const int count = eventCount();
    const QString last = lastEventRow();
    for (int showing = 0; showing < 2; ++showing) {
        showEvents();
        click("BBAdd");
        QVERIFY(!fEvents->isVisible());
        QCOMPARE(events.state(), Dataset::State::Insert);
        QCOMPARE(events.recordCount(), count + 1);
        QCOMPARE(events.recNo(), count);
    }
    QCOMPARE(eventCount(), count);
    QCOMPARE(lastEventRow(), last);
    QVERIFY(m_errors.isEmpty());
}

void TestEvents::cancelAsksBeforeDroppingTypedEvent_data()
{
    QTest::addColumn<bool>("closeBox"); // left by its title bar's close box
    QTest::addColumn<bool>("typed");
    QTest::addColumn<bool>("answer"); // "Да"
    QTest::newRow("Отмена, Да") << false << true << true;
    QTest::newRow("Отмена, Нет") << false << true << false;
    QTest::newRow("close box, Да") << true << true << true;
    QTest::newRow("close box, Нет") << true << true << false;
    QTest::newRow("Отмена, nothing typed") << false << false << false;
    QTest::newRow("close box, nothing typed") << true << false << false;
}

// "Отмена", or the close box, drops the dialog's new event; when anything was
// typed it first asks, in the program's own box. "Да": nothing is stored,
// not by a switch to another student nor at the program's end, and the next
// showing offers an empty event. "Нет": the dialog stays with everything
// typed, which "Добавить" then stores as one event.
void TestEvents::cancelAsksBeforeDroppingTypedEvent()
{
    QFETCH(bool, closeBox);
    QFETCH(bool, typed);
    QFETCH(bool, answer);

    QVERIFY(start());
    Dataset& events = fDataModule->tEvent;
    const int count = eventCount();
    const int rows = events.recordCount();
    showEvents();
    if (typed) {
        focus(box("DBEdit1"));
        typeText(QStringLiteral("Турпоход"));
        // The result is still only in its box when the dialog is left.
        focus(box("DBEdit4"));
        typeText(QStringLiteral("Все дошли"));
    }
    m_answer = answer;
    const bool goes = !typed || answer;
    if (closeBox)
        QCOMPARE(fEvents->close(), goes);
    else
        click("BBCancel");
    QCOMPARE(m_questions, typed ? QStringList{controls::applicationTitle() + QStringLiteral(": ") +
                                              TfEvents::dropNewEventQuestion()}
                                : QStringList());
    m_questions.clear();
    QCOMPARE(fEvents->isVisible(), !goes);
    QCOMPARE(eventCount(), count);

    if (!goes) {
        QCOMPARE(events.state(), Dataset::State::Insert);
        QCOMPARE(box("DBEdit1")->text(), QStringLiteral("Турпоход"));
        QCOMPARE(box("DBEdit4")->text(), QStringLiteral("Все дошли"));
        click("BBAdd");
        QCOMPARE(eventCount(), count + 1);
        QCOMPARE(lastEventRow(), QStringLiteral("Турпоход|||Все дошли|"));
        return;
    }
    QCOMPARE(events.state(), Dataset::State::Browse);
    QCOMPARE(events.recordCount(), rows);
    // Nothing is written later either: not by another student's rows...
    activateMain();
    fMain->findChild<DBGrid*>(QStringLiteral("TBGStud"))->setFocus();
    key(Qt::Key_Down);
    QCOMPARE(fDataModule->ADOQ1.recNo(), 1);
    QCOMPARE(eventCount(), count);
    // ... the next showing offers an empty event ...
    showEvents();
    QCOMPARE(box("DBEdit1")->text(), QString());
    QCOMPARE(box("DBEdit4")->text(), QString());
    QCOMPARE(events.state(), Dataset::State::Insert);
    // ... nor at the program's end.
    QVERIFY(fMain->close());
    QCOMPARE(eventCount(), count);
}

// An edit of an existing event typed in the activity grid is the dialog's
// pending row too, shown there as it was left: "Отмена" asks in words that
// fit it, and "Да" puts the event back as stored.
void TestEvents::cancelAsksBeforeDroppingChangesOfAnEvent()
{
    QVERIFY(start());
    Dataset& events = fDataModule->tEvent;
    const QString id = queryColumn(m_file, QStringLiteral("SELECT ID FROM Event")).value(0);
    const QString stored = eventRow(id);
    showActivity();
    QCOMPARE(events.recNo(), 0);
    key(Qt::Key_F2);
    key(Qt::Key_A, Qt::ControlModifier);
    typeText(QStringLiteral("Фест"));
    key(Qt::Key_Return);
    QCOMPARE(events.state(), Dataset::State::Edit);
    showEvents();
    QCOMPARE(box("DBEdit1")->text(), QStringLiteral("Фест"));

    m_answer = true;
    click("BBCancel");
    QCOMPARE(m_questions, QStringList{controls::applicationTitle() + QStringLiteral(": ") +
                                      TfEvents::dropChangesQuestion()});
    m_questions.clear();
    QVERIFY(!fEvents->isVisible());
    QCOMPARE(events.state(), Dataset::State::Browse);
    QCOMPARE(eventRow(id), stored);
    QCOMPARE(activityGrid()->cellText(0, 0), stored.section(u'|', 0, 0));
}

// An event typed and left pending is shown as it was left: pressing
// "Мероприятия" again while the dialog is open starts no row over it.
void TestEvents::typedEventIsShownAsLeft()
{
    QVERIFY(start());
    Dataset& events = fDataModule->tEvent;
    const int count = eventCount();
    showEvents();
    focus(box("DBEdit1"));
    typeText(QStringLiteral("Ярмарка"));
    focus(box("DBEdit4"));
    typeText(QStringLiteral("Все рады"));
    const int rows = events.recordCount();
    const int row = events.recNo();

    showEvents();
    QCOMPARE(events.state(), Dataset::State::Insert);
    QCOMPARE(events.recordCount(), rows);
    QCOMPARE(events.recNo(), row);
    QCOMPARE(box("DBEdit1")->text(), QStringLiteral("Ярмарка"));
    QCOMPARE(box("DBEdit4")->text(), QStringLiteral("Все рады"));
    QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(box("DBEdit4")));

    click("BBAdd");
    QCOMPARE(eventCount(), count + 1);
    QCOMPARE(lastEventRow(), QStringLiteral("Ярмарка|||Все рады|"));
}

// Left open untouched, the dialog's new row is dropped by a switch to
// another student (working out the events tab's lookups finishes it); the
// current event is then an existing one. Back in the dialog, a new empty
// event is started again, and typing there changes no existing event.
void TestEvents::backInDialogAfterItsRowWasDroppedStartsNewEvent()
{
    QVERIFY(start());
    Dataset& events = fDataModule->tEvent;
    const int count = eventCount();
    showEvents();
    activateMain();
    fMain->findChild<DBGrid*>(QStringLiteral("TBGStud"))->setFocus();
    key(Qt::Key_Down);
    QCOMPARE(events.state(), Dataset::State::Browse);
    QCOMPARE(events.recordCount(), count);
    QVERIFY(fEvents->isVisible());
    const QString shownId = events.fieldByName(QStringLiteral("ID"))->asString();
    const QString stored = eventRow(shownId);

    fEvents->activateWindow();
    QTRY_COMPARE(QApplication::activeWindow(), static_cast<QWidget*>(fEvents));
    QCOMPARE(events.state(), Dataset::State::Insert);
    QCOMPARE(events.recordCount(), count + 1);
    QCOMPARE(box("DBEdit1")->text(), QString());
    focus(box("DBEdit1"));
    typeText(QStringLiteral("Субботник"));
    click("BBAdd");
    QCOMPARE(eventCount(), count + 1);
    QCOMPARE(lastEventRow(), QStringLiteral("Субботник||||"));
    QCOMPARE(eventRow(shownId), stored);
}

void TestEvents::statusChoiceStoresItsId_data()
{
    QTest::addColumn<QString>("how");
    QTest::addColumn<int>("row"); // of the status list
    QTest::newRow("Down on the closed box takes the first") << "Down" << 0;
    QTest::newRow("a click in the open list") << "click" << 3;
    QTest::newRow("typed start of the name") << "type" << 2;
}

// The box shows the chosen status at once (and so does the lookup field);
// what is stored is the status's ID.
void TestEvents::statusChoiceStoresItsId()
{
    QFETCH(QString, how);
    QFETCH(int, row);

    QVERIFY(start());
    Dataset& events = fDataModule->tEvent;
    showEvents();
    click("BBAdd");
    showEvents();
    focus(box("DBEdit1"));
    typeText(QStringLiteral("Диспут"));
    DBLookupComboBox* status = statusBox();
    focus(status);
    const QStringList ids =
        queryColumn(m_file, QStringLiteral("SELECT ID FROM Statutes_of_the_event"));
    const QStringList names =
        queryColumn(m_file, QStringLiteral("SELECT Statutes FROM Statutes_of_the_event"));
    QVERIFY(names.size() > row);
    if (how == u"Down") {
        key(Qt::Key_Down);
    } else if (how == u"click") {
        key(Qt::Key_Down, Qt::AltModifier);
        QVERIFY(status->isDroppedDown());
        QListView* list = status->dropDownList();
        QCOMPARE(list->model()->rowCount(), names.size());
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {},
                          list->visualRect(list->model()->index(row, 0)).center());
        QVERIFY(!status->isDroppedDown());
    } else {
        typeText(names[row].left(3));
    }
    QCOMPARE(status->text(), names[row]);
    QCOMPARE(events.fieldByName(QStringLiteral("ID_statutes_of_the_event"))->asString(), ids[row]);
    QCOMPARE(events.fieldByName(QStringLiteral("look_status"))->asString(), names[row]);
    QCOMPARE(events.state(), Dataset::State::Insert);

    click("BBAdd");
    QCOMPARE(lastEventRow(), QStringLiteral("Диспут||||") + ids[row]);
}

void TestEvents::dateBoxReadsAndShowsLocaleDates_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("shown");  // after the write-back
    QTest::addColumn<QString>("stored"); // in the file; empty: no date

    const QString midnight = dateText(QDate(2026, 9, 1));
    QTest::newRow("short date, midnight") << midnight << midnight << "2026-09-01 00:00:00";
    const QString withTime = dateText(QDate(2026, 2, 28), QTime(14, 30, 5));
    QTest::newRow("date with a time") << withTime << withTime << "2026-02-28 14:30:05";
    QTest::newRow("emptied") << ""
                             << ""
                             << "";
}

// The date box reads the locale's short date (and long time) and shows a
// date so again, the time only when it is not midnight; an emptied box
// stores no date.
void TestEvents::dateBoxReadsAndShowsLocaleDates()
{
    QFETCH(QString, typed);
    QFETCH(QString, shown);
    QFETCH(QString, stored);

    QVERIFY(start());
    showEvents();
    focus(box("DBEdit1"));
    typeText(QStringLiteral("Субботник"));
    DBEdit* date = box("DBEdit2");
    // A date first, written back, so that the box has one to replace.
    focus(date);
    const QString before = dateText(QDate(2025, 1, 31));
    typeText(before);
    key(Qt::Key_Tab);
    QCOMPARE(date->text(), before);
    focus(date);
    key(Qt::Key_A, Qt::ControlModifier);
    key(Qt::Key_Delete);
    typeText(typed);
    key(Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(box("DBEdit3")));
    QCOMPARE(date->text(), shown);
    QVERIFY(!date->hasUnwrittenText());

    click("BBAdd");
    QVERIFY(!fEvents->isVisible());
    QCOMPARE(querySql(m_file, QStringLiteral("SELECT Title || '|' || ifnull(Date, '') FROM Event "
                                             "ORDER BY ID DESC LIMIT 1")),
             QStringLiteral("Субботник|") + stored);
}

void TestEvents::textBoxesTakeFiftyCharacters_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("column");
    QTest::newRow("Название") << "DBEdit1"
                              << "Title";
    QTest::newRow("Информация") << "DBEdit3"
                                << "Data";
    QTest::newRow("Результат") << "DBEdit4"
                               << "Result";
}

void TestEvents::textBoxesTakeFiftyCharacters()
{
    QFETCH(QString, name);
    QFETCH(QString, column);

    QVERIFY(start());
    showEvents();
    click("BBAdd");
    showEvents();
    DBEdit* edit = dialogControl<DBEdit>(name);
    focus(edit);
    const QString fifty = QString(49, u'ж') + u'Z';
    typeText(fifty + QStringLiteral("XYZ"));
    QCOMPARE(edit->text(), fifty);
    click("BBAdd");
    QCOMPARE(querySql(m_file,
                      QStringLiteral("SELECT %1 FROM Event ORDER BY ID DESC LIMIT 1").arg(column)),
             fifty);
}

void TestEvents::unreadableDateIsRefused_data()
{
    QTest::addColumn<QString>("leave"); // how the date box is left
    QTest::newRow("Tab") << "Tab";
    QTest::newRow("click on another box") << "box";
    QTest::newRow("click on Добавить") << "BBAdd";
    QTest::newRow("click on Отмена") << "BBCancel";
}

// One error box with the platform's message; the date box keeps the focus
// and its text, selected; nothing is appended, the dialog stays, and the row
// stays pending with what was typed. Once corrected, "Добавить" stores it.
void TestEvents::unreadableDateIsRefused()
{
    QFETCH(QString, leave);

    QVERIFY(start());
    Dataset& events = fDataModule->tEvent;
    showEvents();
    click("BBAdd");
    showEvents();
    const int count = eventCount();
    focus(box("DBEdit1"));
    typeText(QStringLiteral("Ярмарка"));
    DBEdit* date = box("DBEdit2");
    focus(date);
    typeText(QStringLiteral("32.13.2026"));

    if (leave == u"Tab")
        key(Qt::Key_Tab);
    else if (leave == u"box")
        QTest::mouseClick(box("DBEdit4"), Qt::LeftButton);
    else
        click(leave.toLatin1().constData());
    QCOMPARE(m_errors, QStringList{QStringLiteral("'32.13.2026' is not a valid date and time.")});
    m_errors.clear();
    QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget*>(date));
    QCOMPARE(date->text(), QStringLiteral("32.13.2026"));
    QCOMPARE(date->selectedText(), date->text());
    QVERIFY(fEvents->isVisible());
    QCOMPARE(events.state(), Dataset::State::Insert);
    QCOMPARE(events.recordCount(), count + 1);
    QCOMPARE(box("DBEdit1")->text(), QStringLiteral("Ярмарка"));
    QCOMPARE(eventCount(), count);

    typeText(dateText(QDate(2026, 6, 12)));
    click("BBAdd");
    QVERIFY(m_errors.isEmpty());
    QVERIFY(!fEvents->isVisible());
    QCOMPARE(lastEventRow(), QStringLiteral("Ярмарка|2026-06-12 00:00:00|||"));
}

// A row the engine refuses: its message, no new row, the dialog stays with the
// row pending and its values kept.
void TestEvents::refusedRowStaysPending()
{
    QVERIFY(start(kEmpty));
    Dataset& events = fDataModule->tEvent;
    showEvents();
    QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget*>(box("DBEdit1")));
    typeText(QStringLiteral("Слёт"));
    focus(statusBox());
    // Another program removes the last status after the list was read.
    const QStringList ids =
        queryColumn(m_file, QStringLiteral("SELECT ID FROM Statutes_of_the_event"));
    QVERIFY(testsupport::execSql(
        m_file, QStringLiteral("DELETE FROM Statutes_of_the_event WHERE ID = %1").arg(ids.last())));
    key(Qt::Key_Down, Qt::AltModifier);
    QListView* list = statusBox()->dropDownList();
    const QModelIndex last = list->model()->index(list->model()->rowCount() - 1, 0);
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualRect(last).center());
    QCOMPARE(events.fieldByName(QStringLiteral("ID_statutes_of_the_event"))->asString(),
             ids.last());

    click("BBAdd");
    QCOMPARE(m_errors, QStringList{QStringLiteral("There is no event status with this code.")});
    m_errors.clear();
    QVERIFY(fEvents->isVisible());
    QCOMPARE(events.state(), Dataset::State::Insert);
    QCOMPARE(events.recordCount(), 1);
    QCOMPARE(box("DBEdit1")->text(), QStringLiteral("Слёт"));
    QCOMPARE(eventCount(), 0);

    // Another status, and the same row is stored.
    focus(statusBox());
    key(Qt::Key_Up);
    click("BBAdd");
    QVERIFY(m_errors.isEmpty());
    QCOMPARE(eventCount(), 1);
    QCOMPARE(lastEventRow(), QStringLiteral("Слёт||||") + ids[ids.size() - 2]);
}

// ------------------------------------------- the two windows on one dataset

void TestEvents::valueWrittenBackShowsInOtherWindow_data()
{
    QTest::addColumn<QString>("from");
    QTest::addColumn<QString>("writeBack");
    QTest::newRow("grid, Enter") << "grid"
                                 << "Enter";
    QTest::newRow("grid, another cell") << "grid"
                                        << "Right";
    QTest::newRow("grid, another row") << "grid"
                                       << "Down";
    QTest::newRow("dialog, Tab") << "dialog"
                                 << "Tab";
}

void TestEvents::valueWrittenBackShowsInOtherWindow()
{
    QFETCH(QString, from);
    QFETCH(QString, writeBack);

    QVERIFY(start());
    Dataset& events = fDataModule->tEvent;
    showActivity();
    DBGrid* grid = activityGrid();
    const QString id = queryColumn(m_file, QStringLiteral("SELECT ID FROM Event")).value(0);
    showEvents();
    QVERIFY(fActivity->isVisible());

    if (from == u"grid") {
        // An existing event, chosen in the grid; the dialog's untouched new
        // row goes on the way.
        fActivity->activateWindow();
        QTRY_COMPARE(QApplication::activeWindow(), static_cast<QWidget*>(fActivity));
        grid->setFocus();
        QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget*>(grid));
        key(Qt::Key_Home, Qt::ControlModifier);
        QCOMPARE(events.recNo(), 0);
        QCOMPARE(events.state(), Dataset::State::Browse);
        QCOMPARE(grid->currentColumn(), 0);
        key(Qt::Key_F2);
        key(Qt::Key_A, Qt::ControlModifier);
        typeText(QStringLiteral("Кросс"));
        QCOMPARE(box("DBEdit1")->text(), grid->cellText(0, 0)); // not before it is written
        QVERIFY(box("DBEdit1")->text() != QStringLiteral("Кросс"));
        key(writeBack == u"Enter"   ? Qt::Key_Return
            : writeBack == u"Right" ? Qt::Key_Right
                                    : Qt::Key_Down);
        if (writeBack == u"Down") {
            // Moving to the next row posted the first; the dialog follows.
            QCOMPARE(events.recNo(), 1);
            QCOMPARE(eventRow(id).section(u'|', 0, 0), QStringLiteral("Кросс"));
            events.MoveTo(0);
        }
        QCOMPARE(box("DBEdit1")->text(), QStringLiteral("Кросс"));
    } else {
        // The dialog's new event, shown in the grid's last row.
        const int row = events.recNo();
        QCOMPARE(row, events.insertRow());
        QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget*>(box("DBEdit1")));
        typeText(QStringLiteral("Кросс"));
        QCOMPARE(grid->cellText(row, 0), QString());
        key(Qt::Key_Tab);
        QCOMPARE(grid->cellText(row, 0), QStringLiteral("Кросс"));
        QCOMPARE(events.state(), Dataset::State::Insert);
    }
    QVERIFY(m_errors.isEmpty());
}

void TestEvents::navigatorFinishesDialogRow_data()
{
    QTest::addColumn<QString>("row"); // who started the pending row
    QTest::addColumn<QString>("button");
    for (const char* button : {"Post", "Cancel"}) {
        QTest::addRow("the showing's new row, %s", button) << "showing" << button;
        QTest::addRow("the new row of Добавить, %s", button) << "add" << button;
        QTest::addRow("an edit typed in the grid, %s", button) << "grid" << button;
    }
}

// The dialog's pending row is the grid's too: shown there in its state, and
// posted or dropped by the activity window's bar, the title still unwritten
// in the dialog's box included. An edit typed in the grid is the dialog's
// pending row in the same way: shown there as it was left.
void TestEvents::navigatorFinishesDialogRow()
{
    QFETCH(QString, row);
    QFETCH(QString, button);

    QVERIFY(start());
    Dataset& events = fDataModule->tEvent;
    const int count = eventCount();
    const QString id = queryColumn(m_file, QStringLiteral("SELECT ID FROM Event")).value(0);
    const QString stored = eventRow(id);
    showActivity();
    DBGrid* grid = activityGrid();
    DBNavigator* bar = activityBar();
    if (row == u"grid") {
        QCOMPARE(events.recNo(), 0);
        key(Qt::Key_F2);
        key(Qt::Key_A, Qt::ControlModifier);
        typeText(QStringLiteral("Фест"));
        key(Qt::Key_Return);
        QCOMPARE(events.state(), Dataset::State::Edit);
    }
    showEvents();
    if (row == u"add") {
        click("BBAdd");
        showEvents();
    }
    const bool newRow = row != u"grid";
    if (newRow) {
        // The new row shows in the grid, current and in insert state.
        QCOMPARE(events.insertRow(), count);
        QCOMPARE(grid->dataset()->recNo(), count);
        QVERIFY(!grid->cellRect(count, 0).isEmpty());
        QCOMPARE(grid->cellText(count, 0), QString());
    } else {
        QCOMPARE(events.recNo(), 0);
        QCOMPARE(box("DBEdit1")->text(), QStringLiteral("Фест"));
    }
    QVERIFY(bar->button(DBNavigator::Post)->isEnabled());
    focus(box("DBEdit1"));
    key(Qt::Key_A, Qt::ControlModifier);
    typeText(QStringLiteral("Фестиваль"));
    QCOMPARE(events.state(), newRow ? Dataset::State::Insert : Dataset::State::Edit);
    QVERIFY(bar->button(DBNavigator::Post)->isEnabled());
    QVERIFY(bar->button(DBNavigator::Cancel)->isEnabled());

    QTest::mouseClick(bar->button(button == u"Post" ? DBNavigator::Post : DBNavigator::Cancel),
                      Qt::LeftButton);
    QCOMPARE(events.state(), Dataset::State::Browse);
    const bool post = button == u"Post";
    if (newRow) {
        QCOMPARE(eventCount(), count + (post ? 1 : 0));
        QCOMPARE(events.recordCount(), count + (post ? 1 : 0));
        if (post)
            QCOMPARE(lastEventRow(), QStringLiteral("Фестиваль||||"));
    } else {
        QCOMPARE(eventCount(), count);
        QCOMPARE(eventRow(id).section(u'|', 0, 0),
                 post ? QStringLiteral("Фестиваль") : stored.section(u'|', 0, 0));
        QCOMPARE(eventRow(id).section(u'|', 1), stored.section(u'|', 1));
    }
    const QString shown = events.fieldByName(QStringLiteral("Title"))->asString();
    QCOMPARE(box("DBEdit1")->text(), shown);
    QCOMPARE(grid->cellText(events.recNo(), 0), shown);
    QVERIFY(!bar->button(DBNavigator::Post)->isEnabled());
}

// "Статус" in the activity grid cannot be typed into; its list offers the
// statuses, and a choice sets the event's status key, shown in the dialog.
void TestEvents::activityStatusColumnOnlyTakesAChoice()
{
    QVERIFY(start());
    Dataset& events = fDataModule->tEvent;
    showEvents();
    showActivity();
    DBGrid* grid = activityGrid();
    // Up to the first event, from the dialog's new row at the end.
    QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget*>(grid));
    key(Qt::Key_Home, Qt::ControlModifier);
    QCOMPARE(events.recNo(), 0);
    const int column = 3;
    QCOMPARE(grid->columnCaption(column), QStringLiteral("Статус"));
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, grid->cellRect(0, column).center());
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, grid->cellRect(0, column).center());
    QCOMPARE(grid->currentColumn(), column);
    const QString before = grid->cellText(0, column);
    typeText(QStringLiteral("xy"));
    QCOMPARE(grid->cellText(0, column), before);
    QVERIFY(!events.isModified());

    key(Qt::Key_Down, Qt::AltModifier);
    controls::LookupList* list = grid->lookupList();
    QVERIFY(list->isVisible());
    const QStringList names =
        queryColumn(m_file, QStringLiteral("SELECT Statutes FROM Statutes_of_the_event"));
    QCOMPARE(list->view()->model()->rowCount(), names.size());
    QTest::keyClick(list->view(), Qt::Key_Down);
    const int chosen = list->selectedRow();
    QTest::keyClick(list->view(), Qt::Key_Return);
    QVERIFY(!list->isVisible());
    QVERIFY(names[chosen] != before);
    QCOMPARE(grid->cellText(0, column), names[chosen]);
    QCOMPARE(statusBox()->text(), names[chosen]);
    QCOMPARE(events.state(), Dataset::State::Edit);
}

// With no events the grid is empty and only Insert is enabled; Down appends
// an event row, which the dialog shows.
void TestEvents::emptyActivityGrid()
{
    QVERIFY(start(kEmpty));
    Dataset& events = fDataModule->tEvent;
    showActivity();
    DBNavigator* bar = activityBar();
    QCOMPARE(events.recordCount(), 0);
    QVERIFY(bar->button(DBNavigator::Insert)->isEnabled());
    for (auto b : {DBNavigator::Delete, DBNavigator::Post, DBNavigator::Cancel})
        QVERIFY(!bar->button(b)->isEnabled());
    QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget*>(activityGrid()));
    key(Qt::Key_Down);
    QCOMPARE(events.state(), Dataset::State::Insert);
    QCOMPARE(events.recordCount(), 1);
    typeText(QStringLiteral("Семинар"));
    key(Qt::Key_Return);
    showEvents();
    QCOMPARE(box("DBEdit1")->text(), QStringLiteral("Семинар"));
    click("BBAdd");
    QCOMPARE(lastEventRow(), QStringLiteral("Семинар||||"));
}

// An event added with "Добавить" is offered at once by the lookup of the
// main window's tab "О мероприятиях", and choosing it stores its ID for the
// student; the untouched row "Добавить" left is dropped on the way.
void TestEvents::mainWindowOffersNewEventAtOnce()
{
    QVERIFY(start());
    Dataset& events = fDataModule->tEvent;
    showEvents();
    click("BBAdd");
    showEvents();
    focus(box("DBEdit1"));
    typeText(QStringLiteral("Акция"));
    click("BBAdd");
    const QString newId =
        querySql(m_file, QStringLiteral("SELECT ID FROM Event WHERE Title = 'Акция'"));
    QVERIFY(newId.toInt() > 0);
    const int count = eventCount();
    QCOMPARE(events.state(), Dataset::State::Insert);

    activateMain();
    auto* pages = fMain->findChild<QTabWidget*>(QStringLiteral("PageControl1"));
    pages->setCurrentIndex(3);
    auto* grid = fMain->findChild<DBGrid*>(QStringLiteral("DBGrid1"));
    grid->setFocus();
    QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget*>(grid));
    key(Qt::Key_Insert);
    key(Qt::Key_Down, Qt::AltModifier);
    controls::LookupList* list = grid->lookupList();
    QVERIFY(list->isVisible());
    // Opening the list finished the Event dataset's untouched row.
    QCOMPARE(events.state(), Dataset::State::Browse);
    QCOMPARE(events.recordCount(), count);
    QAbstractItemModel* model = list->view()->model();
    QCOMPARE(model->rowCount(), count);
    const QModelIndex last = model->index(count - 1, 0);
    QCOMPARE(last.data().toString(), QStringLiteral("Акция"));
    list->view()->setCurrentIndex(last);
    QTest::keyClick(list->view(), Qt::Key_Return);
    QCOMPARE(grid->cellText(fDataModule->tActivity.recNo(), 0), QStringLiteral("Акция"));
    VERIFY_ENGINE(fDataModule->tActivity.Post());
    const QString student = fDataModule->ADOQ1.fieldByName(QStringLiteral("ID"))->asString();
    QCOMPARE(
        querySql(m_file,
                 QStringLiteral("SELECT ID_stud FROM Activity WHERE ID_event = %1").arg(newId)),
        student);
    QCOMPARE(eventCount(), count);
}

// Two events of one name are told apart where the events tab offers them,
// and in its cell once chosen: each shows its date beside its title.
void TestEvents::eventsOfOneNameToldApartByDate()
{
    QVERIFY(start());
    Dataset& events = fDataModule->tEvent;
    const QString firstId = events.fieldByName(QStringLiteral("ID"))->textAt(0);
    const QString title = events.fieldByName(QStringLiteral("Title"))->textAt(0);
    QVERIFY(!title.isEmpty());
    showEvents();
    focus(box("DBEdit1"));
    typeText(title);
    focus(box("DBEdit2"));
    const QDate day(2026, 6, 12);
    typeText(dateText(day));
    click("BBAdd");
    const QString newId = querySql(m_file, QStringLiteral("SELECT max(ID) FROM Event"));
    QCOMPARE(querySql(m_file, QStringLiteral("SELECT Title FROM Event WHERE ID = %1").arg(newId)),
             title);

    activateMain();
    fMain->findChild<QTabWidget*>(QStringLiteral("PageControl1"))->setCurrentIndex(3);
    auto* grid = fMain->findChild<DBGrid*>(QStringLiteral("DBGrid1"));
    grid->setFocus();
    QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget*>(grid));
    key(Qt::Key_Insert);
    key(Qt::Key_Down, Qt::AltModifier);
    controls::LookupList* list = grid->lookupList();
    QVERIFY(list->isVisible());
    QAbstractItemModel* model = list->view()->model();
    QCOMPARE(model->rowCount(), eventCount());
    const QString first = model->index(0, 0).data().toString();
    const QModelIndex last = model->index(model->rowCount() - 1, 0);
    const QString mine = title + QStringLiteral(" — ") + dateText(day);
    QCOMPARE(first, testsupport::eventChoiceText(m_file, firstId));
    QCOMPARE(last.data().toString(), mine);
    QVERIFY(first != mine);

    list->view()->setCurrentIndex(last);
    QTest::keyClick(list->view(), Qt::Key_Return);
    QCOMPARE(grid->cellText(fDataModule->tActivity.recNo(), 0), mine);
    VERIFY_ENGINE(fDataModule->tActivity.Post());
    QCOMPARE(
        querySql(m_file,
                 QStringLiteral("SELECT count(*) FROM Activity WHERE ID_event = %1").arg(newId)),
        QStringLiteral("1"));
}

void TestEvents::pendingRowAtProgramEnd_data()
{
    QTest::addColumn<QString>("typed"); // into the title of a new row; empty: nothing
    QTest::addColumn<QString>("date");  // into its date box
    QTest::addColumn<bool>("ends");
    QTest::addColumn<int>("stored"); // events added to the file
    QTest::newRow("typed, still in its box") << "Бал"
                                             << "" << true << 1;
    QTest::newRow("untouched") << ""
                               << "" << true << 0;
    QTest::newRow("unreadable date") << "Бал"
                                     << "завтра" << false << 0;
}

// Ending the program finishes a pending row as a move would: posted when
// changed, dropped when not. A refusal keeps the program open with the row.
void TestEvents::pendingRowAtProgramEnd()
{
    QFETCH(QString, typed);
    QFETCH(QString, date);
    QFETCH(bool, ends);
    QFETCH(int, stored);

    QVERIFY(start());
    const int count = eventCount();
    showEvents();
    click("BBAdd");
    showEvents();
    focus(box("DBEdit1"));
    typeText(typed);
    if (!date.isEmpty()) {
        // Written back at the end only: the box never lost the focus.
        box("DBEdit2")->setFocus();
        typeText(date);
    }
    QCOMPARE(fMain->close(), ends);
    QCOMPARE(eventCount(), count + stored);
    if (stored)
        QCOMPARE(lastEventRow(), typed + QStringLiteral("||||"));
    if (!ends) {
        QCOMPARE(m_errors,
                 QStringList{QStringLiteral("'%1' is not a valid date and time.").arg(date)});
        m_errors.clear();
        QVERIFY(fMain->isVisible());
        QCOMPARE(fDataModule->tEvent.state(), Dataset::State::Insert);
        QCOMPARE(box("DBEdit1")->text(), typed);
    }
}

int main(int argc, char** argv)
{
    // The program's own application object: every event reaches its handler
    // through the same guarded notify as in velmora.
    program::Application app(argc, argv);
    app.setAttribute(Qt::AA_Use96Dpi, true);
    TestEvents test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_events.moc"
