// The main window over a demo group: where each control stands and what it is
// bound to, the tab order, the start, choosing a student, editing on the
// student tab, deleting a student, the events button and the lookup cells.

#include "Confirm.h"
#include "DBEdit.h"
#include "DBGrid.h"
#include "DBMemo.h"
#include "DBNavigator.h"
#include "DataSource.h"
#include "Dataset.h"
#include "DialogAnswer.h"
#include "EngineError.h"
#include "ErrorBox.h"
#include "Field.h"
#include "LookupList.h"
#include "Message.h"
#include "ModuleFixture.h"
#include "Program.h"
#include "TestSupport.h"
#include "uDataModule.h"
#include "uEvent.h"
#include "uMain.h"

#include <QAbstractButton>
#include <QCalendarWidget>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QTabBar>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <memory>

using controls::DBGrid;
using controls::DBNavigator;
using data::Dataset;
using testsupport::queryColumn;
using testsupport::querySql;

namespace {

// An SQL expression for the columns as one text, "|" between them and a null
// as empty: a row as the controls show it side by side.
QString joined(const QStringList& columns)
{
    // SQLite's || gives null as soon as one operand is null, so each column is wrapped in ifnull
    // on its own. {"Surnames", "NameST"} becomes ifnull(Surnames, '') || '|' || ifnull(NameST,
    // ''), and a row without a first name still yields its surname followed by the bar.
    QStringList parts;
    for (const QString& column : columns)
        parts << QStringLiteral("ifnull(%1, '')").arg(column);
    return parts.join(QStringLiteral(" || '|' || "));
}

// The login callback that start() hands to createWindows. It accepts at once and leaves both
// reference parameters as they came.
bool acceptLogin(const QString&, QString&, QString&)
{
    return true;
}

// The database maker's arguments for the demo group and for an empty file.
const QStringList kDemo{QStringLiteral("--demo")};
const QStringList kEmpty;

// The ten edit boxes of "О студенте" with their columns of Student, in tab order.
const char* const kStudentBoxes[][2] = {
    {"DBESurname", "Surnames"},
    {"DBEName", "NameST"},
    {"DBEMiddle_name", "Middle_nameS"},
    {"DBEPhone", "Phone"},
    {"DBEAverage_score", "Average_score"},
    {"DBESchool", "School"},
    {"DBEWhere_lives", "Where_lives"},
    {"DBEFamily", "Family"},
    {"DBEFamily_status", "Family_status"},
    {"DBEEnrollment_date", "Enrollment_date"},
};

// What a grid shows: its bound data source, then "field:caption:width" per
// column as the grid resolved them (a field it could not find shows as "?").
QString gridBinding(const DBGrid* grid)
{
    // Builds texts such as "DSSectVisits Look_section:Название:506", the form the binding column
    // of the layout table uses. A grid without a data source reads "unbound", so a lost binding
    // shows up as a readable difference instead of a crash.
    QStringList columns;
    for (int c = 0; c < grid->columnCount(); ++c) {
        const data::Field* f = grid->columnField(c);
        // The two-string arg() fills %1 and %2 in one pass and leaves %3 for the width, which
        // follows as a number.
        columns << QStringLiteral("%1:%2:%3")
                       .arg(f ? f->name() : QStringLiteral("?"), grid->columnCaption(c))
                       .arg(grid->columnWidth(c));
    }
    return (grid->dataSource() ? grid->dataSource()->name() : QStringLiteral("unbound")) + u' ' +
           columns.join(u';');
}

// A navigator bar's data source and its shown buttons with their sizes.
QString navigatorBinding(const DBNavigator* bar)
{
    // The loop below uses the enumerators as indexes into this array, so its order must match
    // DBNavigator::Button from Insert to Cancel, with Insert as 0.
    static const char* const names[] = {"Insert", "Delete", "Post", "Cancel"};
    QStringList buttons;
    for (int b = DBNavigator::Insert; b <= DBNavigator::Cancel; ++b) {
        const QToolButton* button = bar->button(DBNavigator::Button(b));
        // isVisibleTo() asks whether the button would show if the bar did. A bar on a tab page
        // that is not in front therefore still reports its buttons, and one hidden on purpose is
        // left out.
        if (button->isVisibleTo(bar))
            buttons << QStringLiteral("%1 %2x%3")
                           .arg(QLatin1String(names[b]))
                           .arg(button->width())
                           .arg(button->height());
    }
    return bar->dataSourceName() + u' ' + buttons.join(QStringLiteral(", "));
}

// Gives the binding as the layout table spells it, one form for each kind of data control. Only
// the first matching cast counts; a plain button, label or page control falls through to the empty
// text.
QString bindingOf(QWidget* w)
{
    if (auto* grid = qobject_cast<DBGrid*>(w))
        return gridBinding(grid);
    if (auto* bar = qobject_cast<DBNavigator*>(w))
        return navigatorBinding(bar);
    // The field comes from the edit's link, as it was resolved, and not from a stored name. A box
    // whose column was not found reads "DSStud.?" and fails the comparison.
    if (auto* edit = qobject_cast<controls::DBEdit*>(w)) {
        const data::Field* f = edit->link().field();
        return edit->dataSourceName() + u'.' + (f ? f->name() : QStringLiteral("?"));
    }
    // No dot goes between the two parts, so a memo with neither a source nor a field gives an
    // empty text, which is what the DBMNotes row expects.
    if (auto* memo = qobject_cast<controls::DBMemo*>(w))
        return memo->dataSourceName() + memo->dataField();
    return QString();
}

// A control's caption or fixed content.
QString captionOf(QWidget* w)
{
    if (auto* button = qobject_cast<QAbstractButton*>(w))
        return button->text();
    if (auto* label = qobject_cast<QLabel*>(w))
        return label->text();
    // The page control is described by its pages in tab order, each as object name and tab text. A
    // swapped, renamed or missing page changes this one string.
    if (auto* pages = qobject_cast<QTabWidget*>(w)) {
        QStringList tabs;
        for (int i = 0; i < pages->count(); ++i)
            tabs << pages->widget(i)->objectName() + u':' + pages->tabText(i);
        return tabs.join(u';');
    }
    // Two things are told apart here: the selected date and the month page on display, as in
    // "2019-04-01 shown 2019-4". The month has no leading zero because it is inserted as a plain
    // number.
    if (auto* calendar = qobject_cast<QCalendarWidget*>(w))
        return QStringLiteral("%1 shown %2-%3")
            .arg(calendar->selectedDate().toString(Qt::ISODate))
            .arg(calendar->yearShown())
            .arg(calendar->monthShown());
    if (auto* memo = qobject_cast<QPlainTextEdit*>(w))
        return memo->toPlainText();
    // Edit boxes, grids and navigator bars end up here. Their rows in the layout table have an
    // empty caption, and their contents take no part in that comparison.
    return QString();
}

// The name a focused widget stands for: the page control for its tab row.
QString focusName(const QWidget* w)
{
    // A lost focus becomes an entry of its own in the walked list, so tabOrder() can show at which
    // step it went missing.
    if (!w)
        return QStringLiteral("(none)");
    // In a QTabWidget the inner tab bar is what receives the focus, so its parent's name is
    // reported to match "PageControl1" in the expected order.
    if (qobject_cast<const QTabBar*>(w) && w->parentWidget())
        return w->parentWidget()->objectName();
    return w->objectName();
}

} // namespace

class TestMain : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();

    void controlsStandAsLaidOut_data();
    void controlsStandAsLaidOut();
    void everyControlIsInTheLayout();
    void calendarMonthButtonsShowArrows();
    void tabOrder_data();
    void tabOrder();
    void ctrlTabLeavesEveryGrid_data();
    void ctrlTabLeavesEveryGrid();
    void fileMenuExitEndsProgram();
    void savedCopyHoldsWhatTheFileStores();
    void copyThatCannotBeSavedLeavesNothing();
    void startShowsEventsTabAndFocusesStudentList();
    void choosingStudentFillsTheTabs_data();
    void choosingStudentFillsTheTabs();
    void typingOnExistingStudentChangesNothing_data();
    void typingOnExistingStudentChangesNothing();
    void studentPostAndCancelWaitForAnEdit_data();
    void studentPostAndCancelWaitForAnEdit();
    void studentChangeShowsInListAtOnce_data();
    void studentChangeShowsInListAtOnce();
    void deleteButtonDeletesCurrentStudent_data();
    void deleteButtonDeletesCurrentStudent();
    void deleteQuestionNamesStudentAndWhatGoesWithHim_data();
    void deleteQuestionNamesStudentAndWhatGoesWithHim();
    void studentDeleteWithoutItsCopyIsRefused_data();
    void studentDeleteWithoutItsCopyIsRefused();
    void deleteButtonNeedsAStoredStudent();
    void eventsButtonOpensEventTable_data();
    void eventsButtonOpensEventTable();
    void lookupCellTakesOnlyAChoice_data();
    void lookupCellTakesOnlyAChoice();
    void detailRowTypedUnderNewStudentIsHis_data();
    void detailRowTypedUnderNewStudentIsHis();
    void detailRowOnEmptyListIsRefused_data();
    void detailRowOnEmptyListIsRefused();
    void studentTabEditsTheStudentBeingTyped();
    void controlsLetGoOfDataModuleBeforeItGoes();

private:
    // Starts the program over a copy of the file the maker makes with
    // `makerArgs`, `sql` run on it.
    bool start(const QStringList& makerArgs = kDemo, const QString& sql = {});
    template <typename T = QWidget> T* control(const QString& name) const
    {
        return fMain ? fMain->findChild<T*>(name) : nullptr;
    }
    QTabWidget* pages() const { return control<QTabWidget>(QStringLiteral("PageControl1")); }
    DBGrid* studentList() const { return control<DBGrid>(QStringLiteral("TBGStud")); }
    void key(int k, Qt::KeyboardModifiers modifiers = Qt::NoModifier);
    void type(const QString& latinText);
    void clickTab(int index);
    void clickRow(DBGrid* grid, int row, int column = 0);
    // The ID of the list's row `n`, from the file: the list's query reads
    // Student in the order of its key.
    QString studentId(int n) const;
    QString backups() const { return m_copy.directory() + QStringLiteral("/velmora-backups"); }
    // The copies in the folder of the backups made before a student's deletion.
    QStringList copiesBeforeDeleting(const QString& id) const;

    testsupport::ModuleFixture m_copy; // of the demo group or the empty file
    QString m_file;
    QStringList m_errors;   // what the error box would have shown
    QStringList m_confirms; // "title: text" of each delete confirmation and question
    // Read at the moment the question is asked, not when start() installs the handler. A test may
    // therefore set it after start(), as deleteButtonDeletesCurrentStudent() does; cleanup() puts
    // it back to true.
    bool m_confirmAnswer = true;
};

void TestMain::initTestCase()
{
    // Runs once, before any window exists. If one of the checks below fails, Qt Test skips the
    // test functions altogether, so a missing template is reported here and not once for every
    // row.
    program::prepareApplication(*qApp);
    QVERIFY(!testsupport::ModuleFixture::templateFile(kDemo).isEmpty());
    QVERIFY(!testsupport::ModuleFixture::templateFile(kEmpty).isEmpty());
}

void TestMain::cleanup()
{
    // The windows go first, while the error sink is still installed, so that an error raised
    // during their destruction also lands in m_errors. The condition covers a start() that failed
    // early and a test that destroyed the windows itself.
    if (fMain || fDataModule)
        program::destroyWindows();
    controls::setErrorSink(nullptr);
    controls::setConfirmAnswer(nullptr);
    // QVERIFY2 returns from the function when it fails. The errors are copied and the members
    // reset before it, or a failing test would pass its errors and its confirm answer on to the
    // next one.
    const QStringList errors = m_errors;
    m_errors.clear();
    m_confirms.clear();
    m_confirmAnswer = true;
    QVERIFY2(errors.isEmpty(), qPrintable(errors.join(u'\n')));
}

bool TestMain::start(const QStringList& makerArgs, const QString& sql)
{
    controls::setErrorSink([this](const QString&, const QString& message) { m_errors << message; });
    controls::setConfirmAnswer([this](const QString& title, const QString& text) {
        m_confirms << title + QStringLiteral(": ") + text;
        return m_confirmAnswer;
    });
    if (!m_copy.copyTemplate(makerArgs, sql))
        return false;
    m_file = m_copy.file();
    QFile(m_file).setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    program::createWindows({acceptLogin, m_copy.directory()});
    program::showMainWindow();
    return QTest::qWaitForWindowActive(fMain);
}

void TestMain::key(int k, Qt::KeyboardModifiers modifiers)
{
    // Keys go to whatever has the focus, as they would for a user, so a test also depends on the
    // focus being in the right place. A QVERIFY failing in here marks the test as failed but
    // returns from this helper only; the calling test runs on.
    QWidget* target = QApplication::focusWidget();
    QVERIFY(target);
    QTest::keyClick(target, Qt::Key(k), modifiers);
}

void TestMain::type(const QString& latinText)
{
    // The focus is looked up again for each character, because the first one may open a cell
    // editor that takes the focus for the rest. toLatin1() gives 0 for a character outside
    // Latin-1, so Cyrillic text cannot be typed this way.
    for (QChar c : latinText) {
        QWidget* target = QApplication::focusWidget();
        QVERIFY(target);
        QTest::keyClick(target, c.toLatin1());
    }
}

void TestMain::clickTab(int index)
{
    // Clicks the tab itself instead of setting the index, so focus and page change happen as they
    // do for a user. The comparison afterwards makes sure that the click hit the tab.
    QTabBar* bar = pages()->tabBar();
    QTest::mouseClick(bar, Qt::LeftButton, {}, bar->tabRect(index).center());
    QCOMPARE(pages()->currentIndex(), index);
}

void TestMain::clickRow(DBGrid* grid, int row, int column)
{
    // The cell's rectangle is used in viewport coordinates, and the click goes to the viewport,
    // where a scrolling view receives its mouse events. An empty rectangle has no centre worth
    // clicking, so it fails the test first.
    const QRect cell = grid->cellRect(row, column);
    QVERIFY(!cell.isEmpty());
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, cell.center());
}

QString TestMain::studentId(int n) const
{
    // Rows count from 0, so studentId(1) is the second student. value() gives an empty string for
    // a row past the end. The file is read on each call: after a delete the same n names another
    // student, so tests fetch the IDs they need beforehand.
    return queryColumn(m_file, QStringLiteral("SELECT ID FROM Student ORDER BY ID")).value(n);
}

QStringList TestMain::copiesBeforeDeleting(const QString& id) const
{
    return QDir(backups()).entryList(
        {QStringLiteral("velmora-\?\?\?\?-\?\?-\?\?-\?\?.\?\?.\?\?-before-"
                        "deleting-student-%1.mdb")
             .arg(id)},
        QDir::Files);
}

// ------------------------------------------------------------------ layout

void TestMain::controlsStandAsLaidOut_data()
{
    QTest::addColumn<QString>("page");   // empty: on the window's client area
    QTest::addColumn<QRect>("geometry"); // a size of -1 x -1: sized to its text
    QTest::addColumn<QString>("caption");
    QTest::addColumn<bool>("enabled");
    QTest::addColumn<QString>("binding");

    // The name serves as the row's tag and as the object name that the test looks up, so it has to
    // be unique and match the control exactly. Captions and bindings are read as UTF-8 because
    // they hold Cyrillic text; page names are plain Latin.
    auto row = [](const char* name, const char* page, QRect geometry, const char* caption,
                  bool enabled, const char* binding) {
        QTest::newRow(name) << QString::fromLatin1(page) << geometry << QString::fromUtf8(caption)
                            << enabled << QString::fromUtf8(binding);
    };
    // Shared by the two bars that are 216 wide: four buttons of 54 fill them exactly. DBNavigator1
    // is 208 wide and has buttons of 52, so it spells out its own text.
    const char* const nav4 = "Insert 54x25, Delete 54x25, Post 54x25, Cancel 54x25";

    row("BBAdd", "", {8, 1, 86, 25}, "Добавить", true, "");
    row("BBDel", "", {115, 1, 85, 25}, "Удалить", true, "");
    row("BBActive", "", {261, 1, 107, 25}, "Активность", true, "");
    row("BBEvent", "", {383, 1, 107, 25}, "Мероприятия", true, "");
    row("BBSection", "", {512, 1, 107, 25}, "Секции", true, "");
    row("BBreports", "", {637, 1, 107, 25}, "Отчеты", true, "");
    row("TBGStud", "", {0, 126, 200, 289}, "", true, "DSADOQ1 Surnames:Фамилия:76;NameST:Имя:90");
    row("PageControl1", "", {206, 32, 538, 217},
        "TSheetStud:О студенте;TSheetPerents:О родителях;TSheetSection:О секциях;"
        "TSheetEvent:О мероприятиях",
        true, "");
    row("MonthCalendar1", "", {520, 255, 231, 160}, "2019-04-01 shown 2019-4", false, "");
    row("DBMNotes", "", {206, 255, 308, 159}, "", false, "");

    // Entry i describes the label and the place of the box named in kStudentBoxes[i]. The two
    // arrays must keep the same length and order.
    const struct
    {
        const char* label;
        const char* caption;
        QPoint at;
        QPoint boxAt;
    } student[] = {
        {"Label1", "Фамилия", {3, 11}, {85, 3}},
        {"Label2", "Имя", {3, 46}, {85, 43}},
        {"Label3", "Отчество", {3, 84}, {85, 81}},
        {"Label4", "Телефон", {3, 124}, {85, 124}},
        {"Label5", "Средний балл", {3, 165}, {85, 165}},
        {"Label6", "Школа", {230, 11}, {368, 3}},
        {"Label7", "Где проживает", {230, 46}, {369, 43}},
        {"Label8", "Семья (Полная/Неполная) ", {233, 84}, {369, 81}},
        {"Label9", "Семейное положение", {233, 124}, {369, 124}},
        {"Label10", "Дата зачисления", {233, 167}, {368, 165}},
    };
    // Each turn adds two rows. For i = 0 these are Label1 at (3, 11), sized to its text, and
    // DBESurname at (85, 3) with 121 x 21 pixels, bound to "DSStud.Surnames".
    for (size_t i = 0; i < std::size(student); ++i) {
        const auto& s = student[i];
        row(s.label, "TSheetStud", QRect(s.at, QSize(-1, -1)), s.caption, true, "");
        // row() converts the text to a QString before it returns, so this buffer only has to last
        // through the call.
        const QByteArray binding = QByteArray("DSStud.") + kStudentBoxes[i][1];
        row(kStudentBoxes[i][0], "TSheetStud", QRect(s.boxAt, QSize(121, 21)), "", true,
            binding.constData());
    }
    // Two buttons of 31 x 33 make up the bar's 31 x 66, so they stand one above the other.
    row("DBNavigator3", "TSheetStud", {496, 58, 31, 66}, "", true,
        "DSStud Post 31x33, Cancel 31x33");

    row("DBGrid3", "TSheetPerents", {3, 3, 524, 86}, "", true,
        "DSParents SurnameP:Фамилия:87;NameP:Имя:90;Middle_NameP:Отчество:95;"
        "Phohe:Телефон:131;look_leg:Статус:100");
    // The object name is Cyrillic here, the same text as the caption. This is why the test reads
    // its data tag back as UTF-8.
    row("Данные", "TSheetPerents", {12, 98, -1, -1}, "Данные", true, "");
    row("DBEdit11", "TSheetPerents", {72, 95, 455, 21}, "", true, "DSParents.Data");
    row("DBNavigator4", "TSheetPerents", {310, 161, 216, 25}, "", true,
        (QByteArray("DSParents ") + nav4).constData());

    row("DBGrid2", "TSheetSection", {3, 0, 524, 78}, "", true,
        "DSSectVisits Look_section:Название:506");
    row("DBNavigator2", "TSheetSection", {311, 161, 216, 25}, "", true,
        (QByteArray("DSSectVisits ") + nav4).constData());

    row("DBGrid1", "TSheetEvent", {3, 0, 524, 110}, "", true,
        "DSActivity look_statusE:Название:142;Personal_results:Личные результаты:346");
    row("DBNavigator1", "TSheetEvent", {319, 161, 208, 25}, "", true,
        "DSActivity Insert 52x25, Delete 52x25, Post 52x25, Cancel 52x25");
}

void TestMain::controlsStandAsLaidOut()
{
    QFETCH(QString, page);
    QFETCH(QRect, geometry);
    QFETCH(bool, enabled);

    QVERIFY(start());
    const QString name = QString::fromUtf8(QTest::currentDataTag());
    QWidget* w = control(name);
    QVERIFY2(w, "no such control");
    QWidget* area = page.isEmpty() ? fMain->centralWidget() : control(page);
    QVERIFY(area);
    QCOMPARE(w->parentWidget(), area);
    if (!page.isEmpty())
        pages()->setCurrentWidget(area);
    QVERIFY(w->isVisible());

    auto checkGeometry = [&] {
        if (geometry.width() >= 0) {
            QCOMPARE(w->geometry(), geometry);
        } else {
            // Sized to its text: one line of the window's font high (13
            // pixels with the metrics of the system Tahoma), as wide as the
            // text.
            QCOMPARE(w->pos(), geometry.topLeft());
            QCOMPARE(w->height(), w->fontMetrics().height());
            QVERIFY(w->width() >= w->fontMetrics().horizontalAdvance(captionOf(w)));
        }
    };
    checkGeometry();
    if (QTest::currentTestFailed())
        return;
    // Made larger and back, or smaller than it was laid out (it goes no
    // smaller), the window has every control where it was laid out (how they
    // follow a larger window: TestMain::largerWindowGivesListsTheRoom).
    const QSize laidOut = fMain->size();
    for (const QSize size : {laidOut + QSize(160, 90), laidOut, laidOut - QSize(300, 200)}) {
        fMain->resize(size);
        QCoreApplication::processEvents();
        if (size != laidOut + QSize(160, 90))
            checkGeometry();
        if (QTest::currentTestFailed())
            return;
    }
    QCOMPARE(fMain->size(), laidOut);

    QTEST(captionOf(w), "caption");
    QCOMPARE(w->isEnabled(), enabled);
    QTEST(bindingOf(w), "binding");

    // One font for the window and every control, grid titles included.
    const QFont font = fMain->font();
    QCOMPARE(font.family(), QStringLiteral("Tahoma"));
    QCOMPARE(font.pixelSize(), 11);
    QCOMPARE(w->font(), font);
    if (auto* grid = qobject_cast<DBGrid*>(w))
        QCOMPARE(grid->titleRow()->font(), font);
    if (auto* button = qobject_cast<QPushButton*>(w))
        QVERIFY2(button->icon().isNull(), "the buttons show their caption only");
    if (auto* memo = qobject_cast<QPlainTextEdit*>(w))
        QVERIFY(memo->isReadOnly());
}

// The calendar's month buttons carry arrows, drawn by the program's style
// rather than looked up in the desktop's icon theme: one pointing left, one
// pointing right, in the disabled look the calendar is shown in.
void TestMain::calendarMonthButtonsShowArrows()
{
    QVERIFY(start());
    auto* calendar = control<QCalendarWidget>(QStringLiteral("MonthCalendar1"));
    // Filled in the order of the names below: the previous month's picture at 0, the next month's
    // at 1.
    QImage pictures[2];
    int i = 0;
    for (const char* name : {"qt_calendar_prevmonth", "qt_calendar_nextmonth"}) {
        // These are the object names QCalendarWidget gives its own navigation buttons.
        auto* button = calendar->findChild<QToolButton*>(QLatin1String(name));
        QVERIFY2(button, name);
        const QImage picture = button->icon().pixmap(QSize(16, 16), QIcon::Disabled).toImage();
        // Counts the pixels that are not fully transparent. A missing icon gives an image of
        // height 0 and a blank one has no such pixels, so both stay at 0 and fail the test.
        int inked = 0;
        for (int y = 0; y < picture.height(); ++y)
            for (int x = 0; x < picture.width(); ++x)
                inked += qAlpha(picture.pixel(x, y)) > 0 ? 1 : 0;
        QVERIFY2(inked > 4, name);
        pictures[i++] = picture;
    }
    // Mirror images of each other, and so not the same picture.
    QVERIFY(pictures[0] != pictures[1]);
    // Flipped from left to right only. The inequality above is needed as well, since one symmetric
    // picture on both buttons would pass this comparison.
    QCOMPARE(pictures[0].mirrored(true, false), pictures[1]);
}

// The window holds exactly the controls of the layout table: none missing,
// none more.
void TestMain::everyControlIsInTheLayout()
{
    QVERIFY(start());
    QStringList laidOut;
    // The rows of controlsStandAsLaidOut's table, by name, and the find
    // fields, hidden until Ctrl+F.
    const QStringList expected{"BBAdd",
                               "BBDel",
                               "BBActive",
                               "BBEvent",
                               "BBSection",
                               "BBreports",
                               "TBGStud",
                               "PageControl1",
                               "MonthCalendar1",
                               "DBMNotes",
                               "Label1",
                               "Label2",
                               "Label3",
                               "Label4",
                               "Label5",
                               "Label6",
                               "Label7",
                               "Label8",
                               "Label9",
                               "Label10",
                               "DBESurname",
                               "DBEName",
                               "DBEMiddle_name",
                               "DBEPhone",
                               "DBEAverage_score",
                               "DBESchool",
                               "DBEWhere_lives",
                               "DBEFamily",
                               "DBEFamily_status",
                               "DBEEnrollment_date",
                               "DBNavigator3",
                               "DBGrid3",
                               "Данные",
                               "DBEdit11",
                               "DBNavigator4",
                               "DBGrid2",
                               "DBNavigator2",
                               "DBGrid1",
                               "DBNavigator1",
                               "TBGStudFind",
                               "DBGrid2Find",
                               "DBGrid1Find"};
    QList<QWidget*> areas{fMain->centralWidget()};
    for (int i = 0; i < pages()->count(); ++i)
        areas << pages()->widget(i);
    for (QWidget* area : areas)
        for (QWidget* child : area->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
            laidOut << child->objectName();
    QStringList sortedExpected = expected;
    sortedExpected.sort();
    laidOut.sort();
    QCOMPARE(laidOut, sortedExpected);
}

void TestMain::tabOrder_data()
{
    QTest::addColumn<int>("page");
    QTest::addColumn<QStringList>("order"); // from the student list round to it

    // The calendar and the memo are disabled and the navigator bars take no
    // focus; a page's controls come right after the page control's tab row.
    const QStringList before{"TBGStud",   "BBActive",  "BBEvent",
                             "BBSection", "BBreports", "PageControl1"};
    // TBGStud closes each list as it opened it, so a walk has to come full circle. For the
    // sections page that is 6 + 1 + 3 = 10 entries and 9 presses of Tab; for the student page it
    // is 6 + 10 + 3 = 19 entries and 18 presses.
    const QStringList after{"BBDel", "BBAdd", "TBGStud"};
    QStringList student;
    for (const auto& box : kStudentBoxes)
        student << QString::fromLatin1(box[0]);
    QTest::newRow("О студенте") << 0 << before + student + after;
    QTest::newRow("О родителях") << 1 << before + QStringList{"DBGrid3", "DBEdit11"} + after;
    QTest::newRow("О секциях") << 2 << before + QStringList{"DBGrid2"} + after;
    QTest::newRow("О мероприятиях") << 3 << before + QStringList{"DBGrid1"} + after;
}

// Tab as the window handles it for every control: a grid keeps Tab for its
// columns, so the key goes to the window itself, which moves the focus along
// its chain as it would from any control that does not use the key.
void TestMain::tabOrder()
{
    QFETCH(int, page);
    QFETCH(QStringList, order);

    QVERIFY(start());
    // The index is set directly because a click on the tab would move the focus; the walk has to
    // begin at the student list.
    pages()->setCurrentIndex(page);
    studentList()->setFocus();
    QTRY_COMPARE(QApplication::focusWidget(), studentList());
    QStringList walked{focusName(QApplication::focusWidget())};
    // Begins at 1 because the starting control is already in the list.
    for (int i = 1; i < order.size(); ++i) {
        QTest::keyClick(fMain, Qt::Key_Tab);
        walked << focusName(QApplication::focusWidget());
    }
    QCOMPARE(walked, order);
    // Passing over the tab row must not have switched the page, or the later stops would belong to
    // another one.
    QCOMPARE(pages()->currentIndex(), page);

    // Shift+Tab walks the same round backwards.
    QStringList back{focusName(QApplication::focusWidget())};
    for (int i = 1; i < order.size(); ++i) {
        // Qt reports Shift+Tab as a key of its own, Key_Backtab, together with the Shift modifier.
        QTest::keyClick(fMain, Qt::Key_Backtab, Qt::ShiftModifier);
        back << focusName(QApplication::focusWidget());
    }
    // The forward walk ended on the list where it began, so the backward one starts from there
    // too. Reversed, it has to equal the same expected order.
    std::reverse(back.begin(), back.end());
    QCOMPARE(back, order);

    // The disabled calendar and memo keep their places among the window's
    // own controls, for when they take the focus.
    const QStringList own{"TBGStud",   "MonthCalendar1", "BBActive", "BBEvent", "BBSection",
                          "BBreports", "PageControl1",   "DBMNotes", "BBDel",   "BBAdd"};
    QStringList chain;
    QWidget* w = studentList();
    // The focus chain is a ring of every widget in the window, disabled ones and inner parts
    // included. The loop tests at its end, since it starts on the very widget that ends it, and
    // the filter leaves just the window's own controls.
    do {
        if (own.contains(w->objectName()) && !chain.contains(w->objectName()))
            chain << w->objectName();
        w = w->nextInFocusChain();
    } while (w != studentList());
    QCOMPARE(chain, own);
}

void TestMain::ctrlTabLeavesEveryGrid_data()
{
    QTest::addColumn<int>("page");
    QTest::addColumn<QString>("grid");
    QTest::addColumn<bool>("editing"); // with the cell editor open
    QTest::addColumn<QString>("next"); // where Ctrl+Tab goes, and Ctrl+Shift+Tab
    QTest::addColumn<QString>("previous");

    QTest::newRow("student list") << 3 << "TBGStud" << false << "BBActive"
                                  << "BBAdd";
    QTest::newRow("parents") << 1 << "DBGrid3" << false << "DBEdit11"
                             << "PageControl1";
    QTest::newRow("parents, a cell being typed") << 1 << "DBGrid3" << true << "DBEdit11"
                                                 << "PageControl1";
    QTest::newRow("sections") << 2 << "DBGrid2" << false << "BBDel"
                              << "PageControl1";
    QTest::newRow("events") << 3 << "DBGrid1" << false << "BBDel"
                            << "PageControl1";
}

// Tab moves between a grid's cells; Ctrl+Tab and Ctrl+Shift+Tab, sent to
// the grid as a user's keys are, leave it along the window's chain, and the
// page shown stays.
void TestMain::ctrlTabLeavesEveryGrid()
{
    QFETCH(int, page);
    QFETCH(QString, grid);
    QFETCH(bool, editing);
    QFETCH(QString, next);
    QFETCH(QString, previous);

    QVERIFY(start());
    pages()->setCurrentIndex(page);
    auto* g = control<DBGrid>(grid);
    for (bool forward : {true, false}) {
        g->setFocus();
        QTRY_COMPARE(QApplication::focusWidget(), g);
        if (editing) {
            QTest::keyClick(g, Qt::Key_F2);
            QVERIFY(g->isEditorOpen());
        }
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab,
                        forward ? Qt::ControlModifier : Qt::ControlModifier | Qt::ShiftModifier);
        QCOMPARE(focusName(QApplication::focusWidget()), forward ? next : previous);
        QCOMPARE(pages()->currentIndex(), page);
    }
    QCOMPARE(m_errors, QStringList());
}

void TestMain::fileMenuExitEndsProgram()
{
    QVERIFY(start());
    auto* bar = control<QMenuBar>(QStringLiteral("MainMenu1"));
    QVERIFY(bar);
    QCOMPARE(fMain->menuBar(), bar);
    // The designed client area starts below the menu bar.
    QCOMPARE(fMain->centralWidget()->geometry(), QRect(0, bar->height(), 752, 438));

    const QList<QAction*> menus = bar->actions();
    QCOMPARE(menus.size(), 2);
    // "Правка" beside it holds the find, on Ctrl+F.
    QCOMPARE(menus[1]->text(), QStringLiteral("&Правка"));
    QCOMPARE(menus[1]->menu()->actions().size(), 1);
    QCOMPARE(menus[1]->menu()->actions().front()->text(), QStringLiteral("Найти…"));
    QCOMPARE(menus[1]->menu()->actions().front()->shortcut(),
             QKeySequence(QStringLiteral("Ctrl+F")));
    // Alt and the Ф key open "Файл".
    QCOMPARE(menus.front()->text(), QStringLiteral("&Файл"));
    QMenu* file = menus.front()->menu();
    QVERIFY(file);
    QTest::sendKeyEvent(QTest::Click, fMain, Qt::Key(U'Ф'), QStringLiteral("ф"), Qt::AltModifier);
    QTRY_VERIFY(file->isVisible());
    QTest::keyClick(file, Qt::Key_Escape);
    QTRY_VERIFY(!file->isVisible());
    QCOMPARE(file->objectName(), QStringLiteral("N1"));
    // The whole-file actions come first, then a separator and "Выход".
    const QList<QAction*> items = file->actions();
    QCOMPARE(items.size(), 9);
    QCOMPARE(items.front()->text(), QStringLiteral("Импорт из таблицы…"));
    QCOMPARE(items[1]->text(), QStringLiteral("Экспорт класса в Excel…"));
    QCOMPARE(items[2]->text(), QStringLiteral("Сведения о группе…"));
    QCOMPARE(items[3]->text(), QStringLiteral("Сохранить копию…"));
    QCOMPARE(items[4]->text(), QStringLiteral("Восстановить из копии…"));
    QCOMPARE(items[5]->text(), QStringLiteral("История изменений…"));
    QCOMPARE(items[6]->text(), QStringLiteral("История изменений студента…"));
    QVERIFY(items[items.size() - 2]->isSeparator());
    QCOMPARE(items.back()->text(), QStringLiteral("Выход"));

    QTimer watchdog;
    watchdog.setSingleShot(true);
    QObject::connect(&watchdog, &QTimer::timeout, [] { QCoreApplication::exit(99); });
    watchdog.start(10000);
    QTimer::singleShot(0, fMain, [item = items.back()] { item->trigger(); });
    QCOMPARE(QCoreApplication::exec(), 0);
    QVERIFY(!fMain->isVisible());
}

// ------------------------------------------------------------ saving a copy

namespace {

// Every row of every table of the file at `path`, each value quoted, by
// table and row, with the schema: what two files hold compares equal only
// when they hold the same.
QStringList everyRow(const QString& path)
{
    QStringList rows =
        queryColumn(path, QStringLiteral("SELECT type || ' ' || name || ': ' || ifnull(sql, '') "
                                         "FROM sqlite_schema ORDER BY name"));
    for (const QString& table :
         queryColumn(path, QStringLiteral("SELECT name FROM sqlite_schema WHERE type = 'table' "
                                          "AND name NOT LIKE 'sqlite_%' ORDER BY name"))) {
        QStringList quoted;
        for (const QString& column : queryColumn(
                 path, QStringLiteral("SELECT name FROM pragma_table_info('%1')").arg(table)))
            quoted << QStringLiteral("quote(\"%1\")").arg(column);
        for (const QString& row :
             queryColumn(path, QStringLiteral("SELECT %1 FROM \"%2\" ORDER BY rowid")
                                   .arg(quoted.join(QStringLiteral(" || ',' || ")), table)))
            rows << table + QStringLiteral(": ") + row;
    }
    return rows;
}

} // namespace

void TestMain::savedCopyHoldsWhatTheFileStores()
{
    QVERIFY(start());
    QStringList messages;
    controls::setMessageSink([&](const QString&, const QString& text) { messages << text; });
    const auto noSink = qScopeGuard([] { controls::setMessageSink(nullptr); });
    QTemporaryDir stick;
    QVERIFY(stick.isValid());
    // A surname being typed and not yet posted is not in the copy.
    const QString surname = querySql(m_file, QStringLiteral("SELECT Surnames FROM Student WHERE "
                                                            "ID = %1")
                                                 .arg(studentId(0)));
    fDataModule->ADOQ1.Edit();
    fDataModule->ADOQ1.fieldByName(QStringLiteral("Surnames"))
        ->setAsString(QStringLiteral("Непроведённая"));

    // Chosen from the menu, the folder asked for from the documents folder
    // (one of this test's, named where the desktop names it).
    QTemporaryDir home;
    QVERIFY(home.isValid());
    QVERIFY(QDir(home.path()).mkpath(QStringLiteral("Документы")));
    QFile dirs(home.filePath(QStringLiteral("user-dirs.dirs")));
    QVERIFY(dirs.open(QIODevice::WriteOnly));
    dirs.write(QStringLiteral("XDG_DOCUMENTS_DIR=\"%1/Документы\"\n").arg(home.path()).toUtf8());
    dirs.close();
    const QByteArray config = qgetenv("XDG_CONFIG_HOME");
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(home.path()));
    const auto configBack = qScopeGuard([&] {
        if (config.isEmpty())
            qunsetenv("XDG_CONFIG_HOME");
        else
            qputenv("XDG_CONFIG_HOME", config);
    });
    QString startedIn;
    // Typed into the name box, as a user would.
    testsupport::answerFileDialog(fMain, stick.path(), [&startedIn](QFileDialog* dialog) {
        startedIn = dialog->directory().absolutePath();
    });
    fMain->findChild<QAction*>(QStringLiteral("NSaveCopy"))->trigger();
    QCOMPARE(startedIn, home.filePath(QStringLiteral("Документы")));

    const QStringList made = QDir(stick.path()).entryList(QDir::Files | QDir::Hidden);
    QCOMPARE(made.size(), 1);
    QVERIFY2(QRegularExpression(
                 QStringLiteral("^velmora-\\d{4}-\\d\\d-\\d\\d-\\d\\d\\.\\d\\d\\.\\d\\d\\.mdb$"))
                 .match(made.front())
                 .hasMatch(),
             qPrintable(made.front()));
    const QString copy = stick.filePath(made.front());
    QCOMPARE(
        messages,
        QStringList{QStringLiteral("Копия сохранена: %1").arg(QDir::toNativeSeparators(copy))});
    const QStringList stored = everyRow(m_file);
    QVERIFY(stored.size() > 20);
    QCOMPARE(everyRow(copy), stored);
    QCOMPARE(
        querySql(copy,
                 QStringLiteral("SELECT Surnames FROM Student WHERE ID = %1").arg(studentId(0))),
        surname);
    QCOMPARE(querySql(copy, QStringLiteral("PRAGMA integrity_check")), QStringLiteral("ok"));
    fDataModule->ADOQ1.Cancel();
}

void TestMain::copyThatCannotBeSavedLeavesNothing()
{
    QVERIFY(start());
    QTemporaryDir stick;
    QVERIFY(stick.isValid());
    // Folders by the names the copy may take in the next seconds: it is
    // written whole and then cannot take its name.
    const QDateTime now = QDateTime::currentDateTime();
    QStringList inTheWay;
    for (int s = 0; s < 5; ++s)
        inTheWay << QStringLiteral("velmora-%1.mdb")
                        .arg(now.addSecs(s).toString(QStringLiteral("yyyy-MM-dd-HH.mm.ss")));
    for (const QString& name : inTheWay)
        QVERIFY(QDir(stick.path()).mkdir(name));
    QString path;
    EXPECT_ENGINE_ERROR(path = fMain->saveCopyTo(stick.path()),
                        QStringLiteral("No copy of the file could be saved in the folder '%1': "
                                       "the copy cannot be put into the folder '%1'")
                            .arg(stick.path()));
    QVERIFY(path.isEmpty());
    QCOMPARE(QDir(stick.path())
                 .entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name),
             inTheWay);

    // A folder that is not there: said so, nothing made.
    const QString gone = stick.filePath(QStringLiteral("gone"));
    QVERIFY_THROWS_EXCEPTION(engine::EngineError, fMain->saveCopyTo(gone));
    QVERIFY(!QFileInfo::exists(gone));
}

// ------------------------------------------------------------------- start

void TestMain::startShowsEventsTabAndFocusesStudentList()
{
    QVERIFY(start());
    QCOMPARE(pages()->currentWidget(), control(QStringLiteral("TSheetEvent")));
    QCOMPARE(QApplication::focusWidget(), studentList());
    // recNo() counts from 0, so this is the first student.
    QCOMPARE(fDataModule->ADOQ1.recNo(), 0);

    // Back from another window, the focus is where it was.
    program::showWindow(fEvents);
    QVERIFY(QTest::qWaitForWindowActive(fEvents));
    program::showWindow(fMain);
    QVERIFY(QTest::qWaitForWindowActive(fMain));
    QCOMPARE(QApplication::focusWidget(), studentList());
}

// ------------------------------------------------------ choosing a student

void TestMain::choosingStudentFillsTheTabs_data()
{
    QTest::addColumn<QString>("how");
    QTest::addColumn<int>("student"); // row in the list

    QTest::newRow("Down") << "down" << 1;
    QTest::newRow("a click on the third row") << "click" << 2;
    // Rows count from 0, so row 23 as the last one stands for a demo group of 24 students.
    QTest::newRow("Ctrl+End: the last student") << "last" << 23;
}

void TestMain::choosingStudentFillsTheTabs()
{
    QFETCH(QString, how);
    QFETCH(int, student);

    QVERIFY(start());
    DBGrid* list = studentList();
    if (how == u"down")
        key(Qt::Key_Down);
    else if (how == u"click")
        clickRow(list, student);
    else
        key(Qt::Key_End, Qt::ControlModifier);
    QCOMPARE(fDataModule->ADOQ1.recNo(), student);
    QCOMPARE(list->dataset()->state(), Dataset::State::Browse);

    const QString id = studentId(student);
    QVERIFY(!id.isEmpty());

    // "О студенте": his own row.
    QStringList columns;
    QStringList shown;
    for (const auto& box : kStudentBoxes) {
        columns << QString::fromLatin1(box[1]);
        shown << control<QLineEdit>(QString::fromLatin1(box[0]))->text();
    }
    QCOMPARE(
        shown.join(u'|'),
        querySql(m_file,
                 QStringLiteral("SELECT %1 FROM Student WHERE ID = %2").arg(joined(columns), id)));
    QCOMPARE(list->cellText(student, 0), shown[0]);

    // The grids: his rows only, each as its cells show it.
    const struct
    {
        const char* grid;
        QStringList columns;
        const char* table;
    } grids[] = {
        {"DBGrid3",
         {"SurnameP", "NameP", "Middle_NameP", "Phohe",
          "(SELECT Name_statutes FROM Legal_representative WHERE ID = ID_legal)"},
         "Parents"},
        {"DBGrid2", {"(SELECT Title FROM Sections WHERE ID = ID_section)"}, "Section_visits"},
        // The event's key, shown as its title beside its date.
        {"DBGrid1", {"ID_event", "Personal_results"}, "Activity"},
    };
    for (const auto& g : grids) {
        auto* grid = control<DBGrid>(QString::fromLatin1(g.grid));
        QStringList expected =
            queryColumn(m_file, QStringLiteral("SELECT %1 FROM %2 WHERE ID_stud = %3 ORDER BY ID")
                                    .arg(joined(g.columns), QLatin1String(g.table), id));
        if (g.columns.front() == u"ID_event")
            for (QString& line : expected)
                line = testsupport::eventChoiceText(m_file, line.section(u'|', 0, 0)) + u'|' +
                       line.section(u'|', 1);
        QStringList cells;
        for (int r = 0; r < grid->dataset()->recordCount(); ++r) {
            QStringList line;
            for (int c = 0; c < grid->columnCount(); ++c)
                line << grid->cellText(r, c);
            cells << line.join(u'|');
        }
        QCOMPARE(cells, expected);
        QCOMPARE(grid->dataset()->recNo(), expected.isEmpty() ? -1 : 0);
    }
    const QString firstParentData =
        queryColumn(m_file, QStringLiteral("SELECT ifnull(Data, '') FROM Parents "
                                           "WHERE ID_stud = %1 ORDER BY ID")
                                .arg(id))
            .value(0);
    QCOMPARE(control<QLineEdit>(QStringLiteral("DBEdit11"))->text(), firstParentData);
}

void TestMain::typingOnExistingStudentChangesNothing_data()
{
    QTest::addColumn<QList<int>>("keys");

    QTest::newRow("letters") << QList<int>{Qt::Key_A, Qt::Key_B};
    QTest::newRow("Backspace") << QList<int>{Qt::Key_Backspace};
    QTest::newRow("F2, then a letter and Enter")
        << QList<int>{Qt::Key_F2, Qt::Key_Z, Qt::Key_Return};
    QTest::newRow("Enter, Backspace, Enter")
        << QList<int>{Qt::Key_Return, Qt::Key_Backspace, Qt::Key_Return};
    QTest::newRow("Right, then a letter") << QList<int>{Qt::Key_Right, Qt::Key_Q};
}

void TestMain::typingOnExistingStudentChangesNothing()
{
    QFETCH(QList<int>, keys);

    QVERIFY(start());
    DBGrid* list = studentList();
    const Dataset& students = fDataModule->ADOQ1;
    const int count = students.recordCount();
    const QString surname = list->cellText(0, 0);
    const QString name = list->cellText(0, 1);
    // The keys go to the focused widget one by one, so Enter or F2 gets its chance to open an
    // editor before the next key arrives.
    for (int k : keys)
        key(k);
    // Moving on would post a changed row: nothing may be pending.
    key(Qt::Key_Down);

    // Down moves from row 0 to row 1. Any other number would mean that one of the earlier keys had
    // already moved the list or that Down was held back.
    QCOMPARE(students.recNo(), 1);
    QCOMPARE(students.recordCount(), count);
    QCOMPARE(list->cellText(0, 0), surname);
    QCOMPARE(list->cellText(0, 1), name);
    // The grid alone could show an old text over a changed row, so the file is compared as well.
    QCOMPARE(querySql(m_file, QStringLiteral("SELECT %1 FROM Student WHERE ID = %2")
                                  .arg(joined({"Surnames", "NameST"}), studentId(0))),
             surname + u'|' + name);
    QCOMPARE(fDataModule->tStud.state(), Dataset::State::Browse);
}

// ------------------------------------------------------- the student tab

void TestMain::studentPostAndCancelWaitForAnEdit_data()
{
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("modifiers");
    QTest::addColumn<bool>("edits");

    // The casts here and below keep the values in the int type the columns were declared with; Qt
    // Test insists that each value matches its column's type.
    const int none = Qt::NoModifier;
    QTest::newRow("End") << int(Qt::Key_End) << none << false;
    QTest::newRow("Left") << int(Qt::Key_Left) << none << false;
    QTest::newRow("Shift+Home") << int(Qt::Key_Home) << int(Qt::ShiftModifier) << false;
    QTest::newRow("Ctrl+A") << int(Qt::Key_A) << int(Qt::ControlModifier) << false;
    QTest::newRow("Ctrl+C") << int(Qt::Key_C) << int(Qt::ControlModifier) << false;
    QTest::newRow("Esc") << int(Qt::Key_Escape) << none << false;
    QTest::newRow("a letter") << int(Qt::Key_X) << none << true;
    QTest::newRow("Backspace") << int(Qt::Key_Backspace) << none << true;
    QTest::newRow("Delete") << int(Qt::Key_Delete) << none << true;
    // The test puts nothing on the clipboard, so what is expected here is the edit state itself
    // and not a particular text.
    QTest::newRow("Ctrl+V") << int(Qt::Key_V) << int(Qt::ControlModifier) << true;
}

void TestMain::studentPostAndCancelWaitForAnEdit()
{
    QFETCH(int, key);
    QFETCH(int, modifiers);
    QFETCH(bool, edits);

    QVERIFY(start());
    auto* bar = control<DBNavigator>(QStringLiteral("DBNavigator3"));
    QToolButton* post = bar->button(DBNavigator::Post);
    QToolButton* cancel = bar->button(DBNavigator::Cancel);
    // The program starts on the events page, so the student page has to come forward before its
    // boxes can be clicked.
    clickTab(0);
    QVERIFY(!post->isEnabled());
    QVERIFY(!cancel->isEnabled());

    auto* box = control<QLineEdit>(QStringLiteral("DBEName"));
    QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(4, box->height() / 2));
    QTRY_COMPARE(QApplication::focusWidget(), box);
    QVERIFY(!post->isEnabled()); // the focus alone edits nothing
    const QString before = box->text();
    // The fetched variable hides the member function of the same name, hence the explicit this.
    this->key(key, Qt::KeyboardModifiers(modifiers));

    QCOMPARE(post->isEnabled(), edits);
    QCOMPARE(cancel->isEnabled(), edits);
    // The buttons are compared with the dataset's state too: enabled buttons over a dataset still
    // in Browse, or the reverse, would fail here.
    QCOMPARE(fDataModule->tStud.state(), edits ? Dataset::State::Edit : Dataset::State::Browse);
    if (!edits)
        QCOMPARE(box->text(), before);

    // Cancel puts the whole row back and disables both again.
    if (edits) {
        // Cancel is tried only where an edit began, since in the other rows the button is disabled
        // and a click would do nothing.
        QTest::mouseClick(cancel, Qt::LeftButton);
        QCOMPARE(box->text(), before);
        QCOMPARE(fDataModule->tStud.state(), Dataset::State::Browse);
        QVERIFY(!post->isEnabled());
        QVERIFY(!cancel->isEnabled());
    }
}

void TestMain::studentChangeShowsInListAtOnce_data()
{
    QTest::addColumn<QString>("box");
    QTest::addColumn<int>("column"); // of the list
    QTest::addColumn<QString>("finish");
    QTest::addColumn<bool>("stored");
    QTest::addColumn<int>("current"); // the list's row afterwards

    QTest::newRow("surname, Post") << "DBESurname" << 0 << "post" << true << 1;
    QTest::newRow("first name, Post") << "DBEName" << 1 << "post" << true << 1;
    // Choosing row 3 leaves row 2 free to act as the untouched neighbour. No button is pressed:
    // leaving the changed row is what posts it.
    QTest::newRow("surname, posted by choosing another student")
        << "DBESurname" << 0 << "another" << true << 3;
    QTest::newRow("surname, Cancel") << "DBESurname" << 0 << "cancel" << false << 1;
}

// The list shows a changed student as stored, at once and still on him.
void TestMain::studentChangeShowsInListAtOnce()
{
    QFETCH(QString, box);
    QFETCH(int, column);
    QFETCH(QString, finish);
    QFETCH(bool, stored);
    QFETCH(int, current);

    QVERIFY(start());
    DBGrid* list = studentList();
    key(Qt::Key_Down); // the second student
    // Taken now, because the file is queried by this ID at the end, when the list may stand on
    // another student.
    const QString id = studentId(1);
    const QString old = list->cellText(1, column);
    const QString other = list->cellText(2, column); // a neighbour must not change
    const int count = fDataModule->ADOQ1.recordCount();

    clickTab(0);
    auto* edit = control<QLineEdit>(box);
    QCOMPARE(edit->text(), old);
    QTest::mouseClick(edit, Qt::LeftButton);
    QTRY_COMPARE(QApplication::focusWidget(), edit);
    // Ctrl+A selects the old text, so the typed letters replace it whatever place the click gave
    // the caret.
    key(Qt::Key_A, Qt::ControlModifier);
    type(QStringLiteral("Zed"));
    QCOMPARE(edit->text(), QStringLiteral("Zed"));
    QCOMPARE(list->cellText(1, column), old); // not before it is posted

    auto* bar = control<DBNavigator>(QStringLiteral("DBNavigator3"));
    if (finish == u"post")
        QTest::mouseClick(bar->button(DBNavigator::Post), Qt::LeftButton);
    else if (finish == u"cancel")
        QTest::mouseClick(bar->button(DBNavigator::Cancel), Qt::LeftButton);
    else
        clickRow(list, current);

    // One expected text serves the list and the file: the new name where the change was posted,
    // the old one after Cancel.
    const QString expected = stored ? QStringLiteral("Zed") : old;
    QCOMPARE(fDataModule->tStud.state(), Dataset::State::Browse);
    QCOMPARE(list->cellText(1, column), expected);
    QCOMPARE(list->cellText(2, column), other);
    QCOMPARE(fDataModule->ADOQ1.recordCount(), count);
    QCOMPARE(fDataModule->ADOQ1.recNo(), current);
    // The list and the student tab use two datasets, ADOQ1 and tStud. Both have to stand on the
    // same student after the list has taken up the change.
    QCOMPARE(fDataModule->ADOQ1.fieldByName(QStringLiteral("ID"))->asString(), studentId(current));
    QCOMPARE(fDataModule->tStud.fieldByName(QStringLiteral("ID"))->asString(), studentId(current));
    const QString field = QString::fromLatin1(column == 0 ? "Surnames" : "NameST");
    QCOMPARE(
        querySql(m_file, QStringLiteral("SELECT %1 FROM Student WHERE ID = %2").arg(field, id)),
        expected);
    // After another student was chosen the box belongs to that one, so its text is checked only
    // when the list stayed on row 1.
    if (current == 1)
        QCOMPARE(edit->text(), expected);
}

// -------------------------------------------------------------- "Удалить"

void TestMain::deleteButtonDeletesCurrentStudent_data()
{
    QTest::addColumn<bool>("yes");
    QTest::newRow("Да deletes") << true;
    QTest::newRow("Нет keeps") << false;
}

void TestMain::deleteButtonDeletesCurrentStudent()
{
    QFETCH(bool, yes);

    QVERIFY(start());
    key(Qt::Key_Down);
    const QString id = studentId(1);
    const QString next = studentId(2);
    // The student's own row and his rows in the tables that name him.
    const char* const tables[][2] = {{"Student", "ID"},
                                     {"Parents", "ID_stud"},
                                     {"Section_visits", "ID_stud"},
                                     {"Activity", "ID_stud"}};
    auto count = [](const QString& file, const char* const(&table)[2], const QString& student) {
        return querySql(file, QStringLiteral("SELECT count(*) FROM %1 WHERE %2 = %3")
                                  .arg(QLatin1String(table[0]), QLatin1String(table[1]), student))
            .toInt();
    };
    int rows[4] = {};
    for (int t = 0; t < 4; ++t) {
        rows[t] = count(m_file, tables[t], id);
        QVERIFY2(rows[t] > 0, tables[t][0]);
    }
    const int students = fDataModule->ADOQ1.recordCount();

    const QString name =
        querySql(m_file, QStringLiteral(
                             "SELECT Surnames || ' ' || NameST || ' ' || Middle_nameS FROM Student "
                             "WHERE ID = %1")
                             .arg(id));

    m_confirmAnswer = yes;
    auto* del = control<QPushButton>(QStringLiteral("BBDel"));
    QVERIFY(del->isEnabled());
    QTest::mouseClick(del, Qt::LeftButton);
    // The question names the student.
    QCOMPARE(m_confirms.size(), 1);
    QVERIFY2(m_confirms.first().startsWith(
                 QStringLiteral("Удаление студента: Удалить студента «%1»?\n\nВместе с ним "
                                "будут удалены: ")
                     .arg(name)),
             qPrintable(m_confirms.first()));

    for (const auto& table : tables)
        QVERIFY2((count(m_file, table, id) > 0) == !yes, table[0]);
    const Dataset& list = fDataModule->ADOQ1;
    QCOMPARE(list.recordCount(), students - (yes ? 1 : 0));
    const QString currentId = list.fieldByName(QStringLiteral("ID"))->asString();
    QCOMPARE(currentId, yes ? next : id);
    // The tabs follow the list's current student.
    QCOMPARE(fDataModule->tStud.fieldByName(QStringLiteral("ID"))->asString(), currentId);
    QCOMPARE(fDataModule->tParents.filterText(), QStringLiteral("(ID_stud=%1)").arg(currentId));
    QCOMPARE(fDataModule->tParents.recordCount(), count(m_file, tables[1], currentId));
    QVERIFY(del->isEnabled());

    // Just before the deletion the file was copied, the student with all his
    // rows in the copy; "Нет" changed nothing and copied nothing.
    const QStringList copies = copiesBeforeDeleting(id);
    QCOMPARE(copies.size(), yes ? 1 : 0);
    if (yes) {
        const QString copy = backups() + u'/' + copies.first();
        for (int t = 0; t < 4; ++t)
            QCOMPARE(count(copy, tables[t], id), rows[t]);
    } else {
        QVERIFY(!QFileInfo::exists(backups()));
    }
}

// The student the button deletes is the one chosen in the list, whatever tab
// is shown and whatever row is chosen on it; the question names him and counts
// what goes with him as the file holds it, in Russian.
void TestMain::deleteQuestionNamesStudentAndWhatGoesWithHim_data()
{
    QTest::addColumn<QString>("names"); // surname, name and patronymic, "|" between
    QTest::addColumn<int>("parents");
    QTest::addColumn<int>("visits");
    QTest::addColumn<int>("participations");
    QTest::addColumn<QString>("question");

    QTest::newRow("one of each")
        << "Иванова|Анна|Петровна" << 1 << 1 << 1
        << "Удалить студента «Иванова Анна Петровна»?\n\nВместе с ним будут удалены: 1 "
           "родитель, 1 посещение секций, 1 участие в мероприятиях.";
    QTest::newRow("two to four")
        << "Иванова|Анна|Петровна" << 2 << 3 << 4
        << "Удалить студента «Иванова Анна Петровна»?\n\nВместе с ним будут удалены: 2 "
           "родителя, 3 посещения секций, 4 участия в мероприятиях.";
    QTest::newRow("five and more, eleven, twenty-one")
        << "Иванова|Анна|Петровна" << 5 << 11 << 21
        << "Удалить студента «Иванова Анна Петровна»?\n\nВместе с ним будут удалены: 5 "
           "родителей, 11 посещений секций, 21 участие в мероприятиях.";
    QTest::newRow("twelve, twenty-two, fourteen")
        << "Иванова|Анна|Петровна" << 12 << 22 << 14
        << "Удалить студента «Иванова Анна Петровна»?\n\nВместе с ним будут удалены: 12 "
           "родителей, 22 посещения секций, 14 участий в мероприятиях.";
    QTest::newRow("only section visits")
        << "Иванова|Анна|Петровна" << 0 << 2 << 0
        << "Удалить студента «Иванова Анна Петровна»?\n\nВместе с ним будут удалены: 2 "
           "посещения секций.";
    QTest::newRow("nothing goes with him")
        << "Петров|Иван|" << 0 << 0 << 0 << "Удалить студента «Петров Иван»?";
    QTest::newRow("no names") << "||" << 0 << 1 << 0
                              << "Удалить студента без фамилии и имени?\n\nВместе с ним будут "
                                 "удалены: 1 посещение секций.";
}

void TestMain::deleteQuestionNamesStudentAndWhatGoesWithHim()
{
    QFETCH(QString, names);
    QFETCH(int, parents);
    QFETCH(int, visits);
    QFETCH(int, participations);
    QFETCH(QString, question);

    // A student of the demo group's file with as many rows as the case wants.
    const QStringList parts = names.split(u'|');
    auto literal = [](const QString& text) {
        return text.isEmpty() ? QStringLiteral("NULL") : u'\'' + text + u'\'';
    };
    auto rows = [](int n, const char* table, const char* columns, const char* values) {
        return QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n "
                              "WHERE i < %1) INSERT INTO %2 (ID_stud, %3) SELECT (SELECT max(ID) "
                              "FROM Student), %4 FROM n WHERE %1 > 0;\n")
            .arg(n)
            .arg(QLatin1String(table), QLatin1String(columns), QLatin1String(values));
    };
    const QString sql =
        QStringLiteral(
            "INSERT INTO Student (Surnames, NameST, Middle_nameS) VALUES (%1, %2, %3);\n")
            .arg(literal(parts[0]), literal(parts[1]), literal(parts[2])) +
        rows(parents, "Parents", "SurnameP, NameP, ID_legal",
             "'Иванов', 'Пётр', (SELECT min(ID) FROM Legal_representative)") +
        rows(visits, "Section_visits", "ID_section", "(SELECT min(ID) FROM Sections)") +
        rows(participations, "Activity", "ID_event", "(SELECT min(ID) FROM Event)");
    QVERIFY(start(kDemo, sql));
    const QString id = querySql(m_file, QStringLiteral("SELECT max(ID) FROM Student"));

    // The student chosen in the list, then the parents tab with a parent
    // other than the first chosen: the button still deletes the student.
    key(Qt::Key_End, Qt::ControlModifier);
    QCOMPARE(fDataModule->ADOQ1.fieldByName(QStringLiteral("ID"))->asString(), id);
    clickTab(1);
    QCOMPARE(fDataModule->tParents.recordCount(), parents);
    if (parents > 1) {
        clickRow(control<DBGrid>(QStringLiteral("DBGrid3")), 1);
        QCOMPARE(fDataModule->tParents.recNo(), 1);
    }

    // "Нет" keeps him and everything of his.
    m_confirmAnswer = false;
    auto* del = control<QPushButton>(QStringLiteral("BBDel"));
    QTest::mouseClick(del, Qt::LeftButton);
    QCOMPARE(m_confirms, QStringList{QStringLiteral("Удаление студента: ") + question});
    QCOMPARE(
        querySql(m_file, QStringLiteral("SELECT count(*) FROM Parents WHERE ID_stud = %1").arg(id))
            .toInt(),
        parents);
    QCOMPARE(fDataModule->ADOQ1.recordCount(),
             querySql(m_file, "SELECT count(*) FROM Student").toInt());

    // "Да" deletes the student, not the parent chosen on the tab.
    m_confirms.clear();
    m_confirmAnswer = true;
    QTest::mouseClick(del, Qt::LeftButton);
    QCOMPARE(m_confirms, QStringList{QStringLiteral("Удаление студента: ") + question});
    QCOMPARE(querySql(m_file, QStringLiteral("SELECT count(*) FROM Student WHERE ID = %1").arg(id)),
             QStringLiteral("0"));
    QCOMPARE(querySql(m_file, QStringLiteral("SELECT count(*) FROM Parents WHERE ID_stud = %1 "
                                             "OR ID_stud IS NULL")
                                  .arg(id)),
             QStringLiteral("0"));
    QCOMPARE(copiesBeforeDeleting(id).size(), 1);
}

// Without the copy of the file just before it, a student is not deleted, by
// the button or by Ctrl+Delete in the list, and the user is told why.
void TestMain::studentDeleteWithoutItsCopyIsRefused_data()
{
    QTest::addColumn<bool>("button");
    QTest::newRow("Удалить") << true;
    QTest::newRow("Ctrl+Delete in the list") << false;
}

void TestMain::studentDeleteWithoutItsCopyIsRefused()
{
    QFETCH(bool, button);

    QVERIFY(start());
    // A file where the folder of the backups should be.
    QFile blocker(backups());
    QVERIFY(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    key(Qt::Key_Down);
    const QString id = studentId(1);
    const int students = fDataModule->ADOQ1.recordCount();

    if (button)
        QTest::mouseClick(control<QPushButton>(QStringLiteral("BBDel")), Qt::LeftButton);
    else
        key(Qt::Key_Delete, Qt::ControlModifier);
    QCOMPARE(m_confirms.size(), 1);
    QCOMPARE(m_errors, QStringList{QStringLiteral("No copy of the file could be made before the "
                                                  "deletion: the folder '%1' cannot be made: a "
                                                  "file of that name is in the way. Nothing was "
                                                  "deleted.")
                                       .arg(backups())});
    m_errors.clear();
    QCOMPARE(querySql(m_file, QStringLiteral("SELECT count(*) FROM Student WHERE ID = %1").arg(id)),
             QStringLiteral("1"));
    QCOMPARE(fDataModule->ADOQ1.recordCount(), students);
    QCOMPARE(fDataModule->ADOQ1.fieldByName(QStringLiteral("ID"))->asString(), id);
    QCOMPARE(fDataModule->ADOQ1.state(), Dataset::State::Browse);
}

// Nothing to delete on an empty list, nor while the list holds a new row
// that is not stored yet.
void TestMain::deleteButtonNeedsAStoredStudent()
{
    QVERIFY(start(kEmpty));
    auto* del = control<QPushButton>(QStringLiteral("BBDel"));
    Dataset& list = fDataModule->ADOQ1;
    QCOMPARE(list.recordCount(), 0);
    QVERIFY(!del->isEnabled());
    // A disabled button ignores the click, so not even the question may appear.
    QTest::mouseClick(del, Qt::LeftButton);
    QVERIFY(m_confirms.isEmpty());

    // A new student typed into the list.
    key(Qt::Key_Insert);
    // The Insert key opens a new row in the list. It exists only in the dataset so far, which is
    // the case where the button has to stay disabled.
    QCOMPARE(list.state(), Dataset::State::Insert);
    QVERIFY(!del->isEnabled());
    type(QStringLiteral("Novak"));
    key(Qt::Key_Return);
    // Enter only finishes the cell; the row is stored by this call.
    VERIFY_ENGINE(list.Post());
    QCOMPARE(list.recordCount(), 1);
    QCOMPARE(queryColumn(m_file, QStringLiteral("SELECT Surnames FROM Student")),
             QStringList{QStringLiteral("Novak")});
    // The same row that kept the button disabled enables it once it is in the file.
    QVERIFY(del->isEnabled());

    // m_confirmAnswer still has its default, true, so the question is answered with OK and the
    // list becomes empty again.
    QTest::mouseClick(del, Qt::LeftButton);
    QCOMPARE(m_confirms.size(), 1);
    QCOMPARE(list.recordCount(), 0);
    QVERIFY(!del->isEnabled());
    QCOMPARE(querySql(m_file, QStringLiteral("SELECT count(*) FROM Student")), QStringLiteral("0"));
}

// ---------------------------------------------------------- "Мероприятия"

void TestMain::eventsButtonOpensEventTable_data()
{
    QTest::addColumn<bool>("closedBefore");
    QTest::newRow("events table closed") << true;
    QTest::newRow("events table open") << false;
}

void TestMain::eventsButtonOpensEventTable()
{
    QFETCH(bool, closedBefore);

    QVERIFY(start());
    Dataset& events = fDataModule->tEvent;
    if (closedBefore)
        events.Close();
    QCOMPARE(events.isActive(), !closedBefore);

    QTest::mouseClick(control<QPushButton>(QStringLiteral("BBEvent")), Qt::LeftButton);
    QVERIFY(events.isActive());
    // Every event of the file, and the new empty one the dialog shows.
    QCOMPARE(QString::number(events.recordCount() - 1),
             querySql(m_file, QStringLiteral("SELECT count(*) FROM Event")));
    QCOMPARE(events.state(), Dataset::State::Insert);
    QVERIFY(fEvents->isVisible());
    QVERIFY(QTest::qWaitForWindowActive(fEvents));
    QVERIFY(fMain->isVisible());
}

// -------------------------------------------------------- lookup columns

void TestMain::lookupCellTakesOnlyAChoice_data()
{
    // Each row names a grid and the route from its cell to the stored value: table.keyField holds
    // an ID of lookupTable, and shownField is the text the user sees for it.
    QTest::addColumn<int>("page");
    QTest::addColumn<QString>("grid");
    QTest::addColumn<int>("column");
    QTest::addColumn<QString>("table"); // the grid's table and its key field
    QTest::addColumn<QString>("keyField");
    QTest::addColumn<QString>("lookupTable"); // and where the key points
    QTest::addColumn<QString>("shownField");
    QTest::addColumn<QString>("bar");

    QTest::newRow("Статус") << 1 << "DBGrid3" << 4 << "Parents"
                            << "ID_legal"
                            << "Legal_representative"
                            << "Name_statutes"
                            << "DBNavigator4";
    QTest::newRow("Название, sections") << 2 << "DBGrid2" << 0 << "Section_visits"
                                        << "ID_section"
                                        << "Sections"
                                        << "Title"
                                        << "DBNavigator2";
    QTest::newRow("Название, events") << 3 << "DBGrid1" << 0 << "Activity"
                                      << "ID_event"
                                      << "Event"
                                      << "Title"
                                      << "DBNavigator1";
}

// The cell cannot be typed into; its drop-down list sets the row's key, and
// the key is what is stored.
void TestMain::lookupCellTakesOnlyAChoice()
{
    QFETCH(int, page);
    QFETCH(QString, grid);
    QFETCH(int, column);
    QFETCH(QString, table);
    QFETCH(QString, keyField);
    QFETCH(QString, lookupTable);
    QFETCH(QString, shownField);
    QFETCH(QString, bar);

    QVERIFY(start());
    key(Qt::Key_Down); // the second student
    clickTab(page);
    auto* g = control<DBGrid>(grid);
    Dataset& ds = *g->dataset();
    QVERIFY(ds.recordCount() > 0);
    clickRow(g, 0, column); // on the current cell, this opens the cell editor
    QTRY_VERIFY(g->isAncestorOf(QApplication::focusWidget()) || g->hasFocus());
    QCOMPARE(g->currentColumn(), column);
    const QString rowId = ds.fieldByName(QStringLiteral("ID"))->asString();
    const QString oldKey = ds.fieldByName(keyField)->asString();
    const QString oldText = g->cellText(0, column);

    type(QStringLiteral("xy"));
    key(Qt::Key_Backspace);
    QCOMPARE(g->cellText(0, column), oldText);
    QCOMPARE(ds.fieldByName(keyField)->asString(), oldKey);
    QVERIFY(!ds.isModified());
    if (g->isEditorOpen())
        QCOMPARE(g->editor()->text(), oldText);

    key(Qt::Key_Down, Qt::AltModifier);
    controls::LookupList* list = g->lookupList();
    QVERIFY(list->isVisible());
    QListView* view = list->view();
    QTest::keyClick(view, Qt::Key_Down);
    const int chosenRow = list->selectedRow();
    const QString chosen = view->model()->index(chosenRow, 0).data().toString();
    QVERIFY2(chosen != oldText, "Down stayed on the row's own choice");
    QTest::keyClick(view, Qt::Key_Return);
    QVERIFY(!list->isVisible());

    // The list shows the chosen row as the file holds it, whole; an event
    // beside its date.
    const Dataset& lookup = *g->columnField(column)->definition().lookup->dataset;
    const QString newKey = lookup.fieldByName(QStringLiteral("ID"))->textAt(chosenRow);
    QCOMPARE(chosen, lookupTable == u"Event"
                         ? testsupport::eventChoiceText(m_file, newKey)
                         : querySql(m_file, QStringLiteral("SELECT %1 FROM %2 WHERE ID = %3")
                                                .arg(shownField, lookupTable, newKey)));
    QCOMPARE(ds.state(), Dataset::State::Edit);
    QCOMPARE(ds.fieldByName(keyField)->asString(), newKey);
    QCOMPARE(g->cellText(0, column), chosen);

    QTest::mouseClick(control<DBNavigator>(bar)->button(DBNavigator::Post), Qt::LeftButton);
    QCOMPARE(ds.state(), Dataset::State::Browse);
    QCOMPARE(
        querySql(m_file,
                 QStringLiteral("SELECT %1 FROM %2 WHERE ID = %3").arg(keyField, table, rowId)),
        newKey);
}

// ------------------------------------------------------------ rows of a new student

namespace {

// The three tabs whose rows belong to the current student, and how a row of
// each is filled in: typed into its first cell, or chosen from that cell's
// drop-down list.
struct DetailTab
{
    const char* name;
    int page;
    const char* grid;
    const char* bar;
    const char* table;
    bool typed;
};

const DetailTab kDetailTabs[] = {
    {"parents", 1, "DBGrid3", "DBNavigator4", "Parents", true},
    {"sections", 2, "DBGrid2", "DBNavigator2", "Section_visits", false},
    {"events", 3, "DBGrid1", "DBNavigator1", "Activity", false},
};

} // namespace

Q_DECLARE_METATYPE(const DetailTab*)

void TestMain::detailRowTypedUnderNewStudentIsHis_data()
{
    QTest::addColumn<const DetailTab*>("tab");
    QTest::addColumn<bool>("escapeOnStudent"); // Esc pressed on the new student after

    for (const DetailTab& tab : kDetailTabs) {
        QTest::newRow(qPrintable(QLatin1String(tab.name) + QLatin1String(", another student")))
            << &tab << false;
        QTest::newRow(qPrintable(QLatin1String(tab.name) + QLatin1String(", Esc on the student")))
            << &tab << true;
    }
}

// A student typed into the list, then a row begun for him on a tab: the
// student is stored first, and the row is his, whether the list then moves
// to another student or Esc is pressed on the new one.
void TestMain::detailRowTypedUnderNewStudentIsHis()
{
    QFETCH(const DetailTab*, tab);
    QFETCH(bool, escapeOnStudent);

    QVERIFY(start());
    const QString table = QString::fromLatin1(tab->table);
    const QString orphans =
        QStringLiteral("SELECT count(*) FROM %1 WHERE ID_stud IS NULL").arg(table);
    const QString orphansBefore = querySql(m_file, orphans);
    const int students = querySql(m_file, QStringLiteral("SELECT count(*) FROM Student")).toInt();

    DBGrid* list = studentList();
    QCOMPARE(QApplication::focusWidget(), list);
    key(Qt::Key_Insert);
    type(QStringLiteral("Orlov"));
    key(Qt::Key_Tab);
    type(QStringLiteral("Ivan")); // still in the cell editor
    clickTab(tab->page);
    auto* grid = control<DBGrid>(QString::fromLatin1(tab->grid));
    Dataset& detail = *grid->dataset();
    QTest::mouseClick(
        control<DBNavigator>(QString::fromLatin1(tab->bar))->button(DBNavigator::Insert),
        Qt::LeftButton);
    QCOMPARE(m_errors, QStringList());
    const QString id = querySql(m_file, QStringLiteral("SELECT ID FROM Student WHERE Surnames = "
                                                       "'Orlov' AND NameST = 'Ivan'"));
    QVERIFY2(id.toInt() > 0, "the new student is stored when a row is begun for him");
    QCOMPARE(detail.state(), Dataset::State::Insert);
    QCOMPARE(detail.fieldByName(QStringLiteral("ID_stud"))->asString(), id);

    clickRow(grid, detail.recNo(), 0);
    if (tab->typed) {
        type(QStringLiteral("Orlova")); // in the cell editor, written when the row is left
        QVERIFY(grid->isEditorOpen());
    } else {
        key(Qt::Key_Down, Qt::AltModifier);
        QTest::keyClick(grid->lookupList()->view(), Qt::Key_Return);
        QVERIFY(detail.isModified());
    }

    if (escapeOnStudent) {
        clickRow(list, fDataModule->ADOQ1.recNo());
        key(Qt::Key_Escape);
        key(Qt::Key_Escape);
    }
    clickRow(list, fDataModule->ADOQ1.recNo() == 0 ? 1 : 0);

    QCOMPARE(m_errors, QStringList());
    QCOMPARE(detail.state(), Dataset::State::Browse);
    QCOMPARE(querySql(m_file, QStringLiteral("SELECT count(*) FROM Student")).toInt(),
             students + 1);
    QCOMPARE(querySql(m_file, orphans), orphansBefore);
    QCOMPARE(querySql(m_file,
                      QStringLiteral("SELECT count(*) FROM %1 WHERE ID_stud = %2").arg(table, id)),
             QStringLiteral("1"));
    if (tab->typed)
        QCOMPARE(
            querySql(m_file,
                     QStringLiteral("SELECT SurnameP FROM Parents WHERE ID_stud = %1").arg(id)),
            QStringLiteral("Orlova"));
}

void TestMain::detailRowOnEmptyListIsRefused_data()
{
    QTest::addColumn<const DetailTab*>("tab");
    for (const DetailTab& tab : kDetailTabs)
        QTest::newRow(tab.name) << &tab;
}

// With no student at all, a row can be begun on no tab: by the navigator's
// "+", by Insert or by typing in the grid, each is refused with one message
// and nothing is written.
void TestMain::detailRowOnEmptyListIsRefused()
{
    QFETCH(const DetailTab*, tab);

    QVERIFY(start(kEmpty));
    const QString count = QStringLiteral("SELECT count(*) FROM %1").arg(QLatin1String(tab->table));
    QCOMPARE(querySql(m_file, count), QStringLiteral("0"));
    clickTab(tab->page);
    auto* grid = control<DBGrid>(QString::fromLatin1(tab->grid));
    Dataset& detail = *grid->dataset();
    const QString refusal = QStringLiteral("%1: Cannot insert a row: ADOQ1 has no current row to "
                                           "link it to.")
                                .arg(detail.name());

    QTest::mouseClick(
        control<DBNavigator>(QString::fromLatin1(tab->bar))->button(DBNavigator::Insert),
        Qt::LeftButton);
    QCOMPARE(m_errors, QStringList{refusal});
    m_errors.clear();
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {},
                      QPoint(40, grid->titleRow()->height() + 5));
    QTRY_VERIFY(grid->hasFocus() || grid->isAncestorOf(QApplication::focusWidget()));
    key(Qt::Key_Insert);
    QCOMPARE(m_errors, QStringList{refusal});
    m_errors.clear();
    if (tab->typed) {
        type(QStringLiteral("x"));
        QCOMPARE(m_errors, QStringList{refusal});
        m_errors.clear();
    }
    QCOMPARE(detail.state(), Dataset::State::Browse);
    QCOMPARE(detail.recordCount(), 0);
    QCOMPARE(querySql(m_file, count), QStringLiteral("0"));
}

// A student typed into the list, then his phone typed on "О студенте": the
// student is stored, and the tab edits his row.
void TestMain::studentTabEditsTheStudentBeingTyped()
{
    QVERIFY(start());
    key(Qt::Key_Insert);
    type(QStringLiteral("Orlov"));
    key(Qt::Key_Tab);
    type(QStringLiteral("Ivan"));
    clickTab(0);
    auto* phone = control<controls::DBEdit>(QStringLiteral("DBEPhone"));
    QTest::mouseClick(phone, Qt::LeftButton);
    QTRY_VERIFY(phone->hasFocus());
    type(QStringLiteral("123"));
    QCOMPARE(m_errors, QStringList());
    QCOMPARE(phone->text(), QStringLiteral("123"));
    QCOMPARE(fDataModule->tStud.state(), Dataset::State::Edit);
    QTest::mouseClick(
        control<DBNavigator>(QStringLiteral("DBNavigator3"))->button(DBNavigator::Post),
        Qt::LeftButton);
    QCOMPARE(m_errors, QStringList());
    QCOMPARE(querySql(m_file, QStringLiteral("SELECT NameST || ' ' || Phone FROM Student WHERE "
                                             "Surnames = 'Orlov'")),
             QStringLiteral("Ivan 123"));
}

// ------------------------------------------------------------ the end

// The main window is destroyed after the data module: by then no control may
// still point at the data module's data sources, which would be freed under it.
void TestMain::controlsLetGoOfDataModuleBeforeItGoes()
{
    QVERIFY(start());
    QStringList stillBound;
    // Without this flag the test would pass on an empty list even if the handler had never run.
    bool checked = false;
    // QObject emits destroyed() from its own destructor, when the data module's destructor has
    // already run, so the handler looks only at the main window's controls. The window is the
    // connection's context: had it been destroyed first, the connection would be gone and checked
    // would stay false. The call is direct, within destroyWindows(), so capturing the locals by
    // reference works.
    QObject::connect(fDataModule, &QObject::destroyed, fMain, [&] {
        checked = true;
        for (DBGrid* grid : fMain->findChildren<DBGrid*>())
            if (grid->dataSource())
                stillBound << grid->objectName();
        for (auto* edit : fMain->findChildren<controls::DBEdit*>())
            if (edit->link().dataSource())
                stillBound << edit->objectName();
        // "Удалить" no longer follows the student list either.
        if (control(QStringLiteral("BBDel"))->isEnabled())
            stillBound << QStringLiteral("BBDel");
    });
    program::destroyWindows();
    QVERIFY(checked);
    QCOMPARE(stillBound, QStringList());
}

int main(int argc, char** argv)
{
    // The program's own application object: every event reaches its handler
    // through the same guarded notify as in velmora.
    program::Application app(argc, argv);
    // Fixes the font scaling at 96 dpi, as Qt's own test main does, so that measured sizes do not
    // depend on the screen.
    app.setAttribute(Qt::AA_Use96Dpi, true);
    // Declared after the application object, and so destroyed before it.
    TestMain test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_main.moc"
