// The add-student dialog over a demo group: its layout, the two checks,
// staging parents in the grid, the statements a save sends and what they
// store, a save that fails part-way writing nothing, and the new student
// shown in the main window at once. Text enters the dialog's boxes and cells
// as it enters the main window's: no control character, at most the column's
// size in characters as the user sees them, and the user told what a paste
// left out; a value that holds a control character all the same is refused
// before any statement is made of it.

#include "DBEdit.h"
#include "DBGrid.h"
#include "Dataset.h"
#include "ErrorBox.h"
#include "Field.h"
#include "Message.h"
#include "ModuleFixture.h"
#include "Program.h"
#include "StringGrid.h"
#include "StudentColumns.h"
#include "TestSupport.h"
#include "TextEntry.h"
#include "uAddStud.h"
#include "uDataModule.h"
#include "uMain.h"

#include <QClipboard>
#include <QComboBox>
#include <QCompleter>
#include <QFile>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <memory>

using data::Dataset;
using testsupport::execSql;
using testsupport::queryColumn;
using testsupport::querySql;

namespace {

// Passed to createWindows as the login step. It agrees at once and leaves both strings unchanged,
// so the main window opens without anyone answering a prompt.
bool acceptLogin(const QString&, QString&, QString&)
{
    return true;
}

// The student's ten boxes in the order of the table's columns.
const char* const kStudentBoxes[] = {
    "ESurnameS", "ENameS",       "EMiddle_nameS", "EPhone",         "EAverage_score",
    "ESchool",   "EWhere_lives", "EFamily",       "EFamily_status", "EEnrollment_date"};
const QString kStudentColumns = engine::studentColumnNames().join(QStringLiteral(", "));

// A row as one text, "|" between the columns and "<null>" for a missing value.
QString joined(const QString& columns)
{
    // For "A, B" the result is ifnull(A, '<null>') || '|' || ifnull(B, '<null>'). Without ifnull a
    // single NULL column would make the whole concatenation NULL. The text is cut at every comma,
    // so pass plain column names, not expressions that contain commas.
    QStringList parts;
    for (const QString& c : columns.split(u','))
        parts << QStringLiteral("ifnull(%1, '<null>')").arg(c.trimmed());
    return parts.join(QStringLiteral(" || '|' || "));
}

} // namespace

class TestAddStud : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void controlsStandAsLaidOut_data();
    void controlsStandAsLaidOut();
    void tabOrder();
    void gridAndStatusAtStart();
    void checksStopTheSave_data();
    void checksStopTheSave();
    void stagingFillsTheGrid();
    void saveWritesStudentAndParents_data();
    void saveWritesStudentAndParents();
    void valuesAreStoredAsTyped_data();
    void valuesAreStoredAsTyped();
    void controlCharactersNeverReachTheStatements_data();
    void controlCharactersNeverReachTheStatements();
    void boxesHaveNoLimitOfTheirOwn_data();
    void boxesHaveNoLimitOfTheirOwn();
    void cellChangedInTheEditorIsWritten();
    void parentsJoinTheStudentJustWrittenNotANamesake();
    void failedSaveWritesNothingAndKeepsTheDialog_data();
    void failedSaveWritesNothingAndKeepsTheDialog();
    void typedParentIsSavedWithTheStudent_data();
    void typedParentIsSavedWithTheStudent();
    void statusByCodeOrName_data();
    void statusByCodeOrName();
    void newStudentIsInTheMainWindowAtOnce();
    void studentInsertedInTheListTakesEditsOnItsTab();
    void hidingKeepsEverything_data();
    void hidingKeepsEverything();

private:
    // findChild gives null when no child has both this name and this type. The helpers below use
    // the result without a check, so a renamed control shows up as a crash rather than as a failed
    // comparison.
    template <typename T = QWidget> T* dialog(const char* name) const
    {
        return fAddStud->findChild<T*>(QLatin1String(name));
    }
    template <typename T = QWidget> T* mainWindow(const char* name) const
    {
        return fMain->findChild<T*>(QLatin1String(name));
    }
    QLineEdit* box(const char* name) const { return dialog<QLineEdit>(name); }
    QPushButton* button(const char* name) const { return dialog<QPushButton>(name); }
    QComboBox* status() const { return dialog<QComboBox>("CBStatus"); }
    controls::StringGrid* grid() const { return dialog<controls::StringGrid>("SG1"); }
    void fillStudent(const QStringList& values);
    void stage(const QStringList& parent);
    void activate(QWidget* window);
    // The dialog's contents: every box, every grid cell, the row count and G.
    QString dialogState() const;
    // Both counts are read from the database file itself, not from the program's datasets, so they
    // tell what was stored and not what the windows show.
    int students() const { return querySql(m_file, "SELECT count(*) FROM Student").toInt(); }
    int parents() const { return querySql(m_file, "SELECT count(*) FROM Parents").toInt(); }

    testsupport::ModuleFixture m_copy; // of the demo group
    // Path of the current test's copy; init sets it anew each time.
    QString m_file;
    // Whatever is still in this list at cleanup fails the test. A test that expects an error has
    // to compare the list and then clear it.
    QStringList m_errors;   // what the error box would have shown
    // Unlike errors, leftover messages do not fail a test; cleanup just drops them.
    QStringList m_messages; // "title: text" of each plain message box
};

void TestAddStud::initTestCase()
{
    program::prepareApplication(*qApp);
    // When initTestCase fails, Qt Test runs none of the test functions, so a missing demo template
    // is reported once here instead of in every test.
    QVERIFY(!testsupport::ModuleFixture::templateFile({QStringLiteral("--demo")}).isEmpty());
}

void TestAddStud::init()
{
    // The sinks are set before any window exists, so errors and messages raised while the windows
    // are being created are collected too.
    controls::setErrorSink([this](const QString&, const QString& message) { m_errors << message; });
    controls::setMessageSink([this](const QString& title, const QString& text) {
        m_messages << title + QStringLiteral(": ") + text;
    });
    QVERIFY(m_copy.copyTemplate({QStringLiteral("--demo")}));
    m_file = m_copy.file();
    // The tests write to this copy, so its owner gets write permission before the program's
    // windows are created on its directory.
    QFile(m_file).setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    program::createWindows({acceptLogin, m_copy.directory()});
    program::showMainWindow();
    QVERIFY(QTest::qWaitForWindowActive(fMain));
    // Opens the dialog through the main window's own handler; hidingKeepsEverything reopens it the
    // same way.
    fMain->BBAddClick();
    activate(fAddStud);
}

// QTRY_VERIFY evaluates its expression again until it is true or the time runs out. While the
// window is not active, the comma expression asks for activation and yields false, so the request
// is repeated on every attempt.
void TestAddStud::activate(QWidget* window)
{
    // Another window's activation may still be on its way.
    QTRY_VERIFY(window->isActiveWindow() || (window->activateWindow(), false));
}

void TestAddStud::cleanup()
{
    // The windows go first, while the sinks are still set, so an error raised during their
    // destruction is collected and reported below. The sinks capture this object and are removed
    // afterwards.
    if (fMain || fDataModule)
        program::destroyWindows();
    controls::setErrorSink(nullptr);
    controls::setMessageSink(nullptr);
    // QVERIFY2 returns from the function when it fails. The errors are therefore copied and the
    // lists cleared beforehand; otherwise one test's errors would be blamed on the next one as
    // well.
    const QStringList errors = m_errors;
    m_errors.clear();
    m_messages.clear();
    QVERIFY2(errors.isEmpty(), qPrintable(errors.join(u'\n')));
}

// Values go in the order of kStudentBoxes. A shorter list leaves the remaining boxes as they are:
// two values set only surname and name. A list of more than ten would read past the end of the
// array.
void TestAddStud::fillStudent(const QStringList& values)
{
    for (int i = 0; i < values.size(); ++i)
        box(kStudentBoxes[i])->setText(values[i]);
}

// Types one parent and presses the button that puts it into the grid. The order is surname, name,
// patronymic, phone, information, status, which is also the order of the grid's columns. Missing
// values count as empty, because value() returns an empty string past the end, so an empty list
// stages an empty parent.
void TestAddStud::stage(const QStringList& parent)
{
    QLineEdit* inputs[] = {box("ESurnameP"), box("ENameP"), box("EMiddle_nameP"), box("EPhoneP"),
                           box("EData")};
    for (int i = 0; i < 5; ++i)
        inputs[i]->setText(parent.value(i));
    // The text is set directly instead of choosing an item, because some tests need a status
    // outside the list, such as "abc" or "9".
    status()->setEditText(parent.value(5));
    QTest::mouseClick(button("BBAddP"), Qt::LeftButton);
}

// Tests take this text before and after an action and compare the two, so one comparison covers
// the student, the staged parents and the parent still being typed. Line edits without an object
// name are skipped; the status text is added separately.
QString TestAddStud::dialogState() const
{
    QStringList parts;
    for (QLineEdit* e : fAddStud->findChildren<QLineEdit*>())
        if (!e->objectName().isEmpty())
            parts << e->objectName() + u'=' + e->text();
    parts << QStringLiteral("CBStatus=") + status()->currentText();
    const controls::StringGrid* sg = grid();
    // Row 0 holds the column titles, so the contents start at row 1. The empty rows at the end are
    // included, which makes a change in them visible as well.
    for (int r = 1; r < sg->gridRowCount(); ++r) {
        QStringList cells;
        for (int c = 0; c < sg->columnCount(); ++c)
            cells << sg->cell(c, r);
        parts << QStringLiteral("row%1=").arg(r) + cells.join(u'|');
    }
    parts << QStringLiteral("rows=%1 G=%2").arg(sg->gridRowCount()).arg(G);
    return parts.join(u'\n');
}

// ---------------------------------------------------------------- layout

void TestAddStud::controlsStandAsLaidOut_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QRect>("geometry");
    QTest::addColumn<QString>("caption");
    const struct
    {
        const char* name;
        QRect geometry;
        const char* caption;
    } rows[] = {
        {"ESurnameS", {146, 26, 121, 21}, ""},
        {"ENameS", {146, 63, 121, 21}, ""},
        {"EMiddle_nameS", {146, 101, 121, 21}, ""},
        {"EPhone", {146, 144, 121, 21}, ""},
        {"EAverage_score", {146, 184, 121, 21}, ""},
        {"ESchool", {146, 221, 121, 21}, ""},
        {"EWhere_lives", {146, 261, 121, 21}, ""},
        {"EFamily", {146, 301, 121, 21}, ""},
        {"EFamily_status", {146, 344, 121, 21}, ""},
        {"EEnrollment_date", {146, 379, 121, 21}, ""},
        {"BitBtn1", {602, 377, 75, 25}, "Добавить"},
        {"BitBtn2", {702, 377, 75, 25}, "Отмена"},
        {"SG1", {295, 184, 482, 181}, ""},
        {"ESurnameP", {376, 26, 121, 21}, ""},
        {"ENameP", {376, 63, 121, 21}, ""},
        {"EMiddle_nameP", {376, 101, 121, 21}, ""},
        {"EPhoneP", {644, 26, 121, 21}, ""},
        {"EData", {644, 63, 121, 21}, ""},
        {"BBAddP", {690, 142, 75, 25}, "Добавить "},
        {"CBStatus", {644, 101, 121, 21}, ""},
        {"Label12", {72, 3, 0, 0}, "Студент"},
        {"Label11", {519, 5, 0, 0}, "Родители"},
        {"Label1", {8, 29, 0, 0}, "Фамилия"},
        {"Label2", {8, 66, 0, 0}, "Имя"},
        {"Label3", {8, 104, 0, 0}, "Отчество"},
        {"Label4", {8, 147, 0, 0}, "Телефон"},
        {"Label5", {8, 187, 0, 0}, "Средний балл"},
        {"Label6", {8, 224, 0, 0}, "Школа"},
        {"Label7", {8, 264, 0, 0}, "Где проживает"},
        {"Label8", {8, 309, 0, 0}, "Семья (Полная/Неполная)"},
        {"Label9", {8, 347, 0, 0}, "Семейное положение"},
        {"Label10", {8, 387, 0, 0}, "Дата зачисления"},
        {"Label13", {307, 29, 0, 0}, "Фамилия"},
        {"Label14", {307, 66, 0, 0}, "Имя"},
        {"Label15", {307, 104, 0, 0}, "Отчество"},
        {"Label16", {575, 29, 0, 0}, "Телефон"},
        {"Label17", {575, 66, 0, 0}, "Информация"},
        {"Label18", {575, 104, 0, 0}, "Статус"},
    };
    for (const auto& r : rows)
        QTest::newRow(r.name) << QString::fromLatin1(r.name) << r.geometry
                              << QString::fromUtf8(r.caption);
}

void TestAddStud::controlsStandAsLaidOut()
{
    QFETCH(QString, name);
    QFETCH(QRect, geometry);
    QFETCH(QString, caption);
    QCOMPARE(fAddStud->windowTitle(), QStringLiteral("fAddStud"));
    QCOMPARE(fAddStud->size(), QSize(804, 408));
    QWidget* w = fAddStud->findChild<QWidget*>(name);
    QVERIFY2(w, qPrintable(name));
    if (auto* label = qobject_cast<QLabel*>(w)) {
        // Labels take the size of their text; the two headings are larger.
        QCOMPARE(w->pos(), geometry.topLeft());
        QCOMPARE(label->text(), caption);
        QCOMPARE(w->size(), label->sizeHint());
        // Compared in pixels: 15 for the headings "Студент" and "Родители", 11 for the other
        // labels.
        const bool heading = name == u"Label11" || name == u"Label12";
        QCOMPARE(label->font().pixelSize(), heading ? 15 : 11);
        return;
    }
    QCOMPARE(w->geometry(), geometry);
    // The grid and the combo box match neither cast, so for them only the geometry is checked.
    // Line edits have to start out empty.
    if (auto* button = qobject_cast<QPushButton*>(w))
        QCOMPARE(button->text(), caption);
    else if (auto* edit = qobject_cast<QLineEdit*>(w))
        QCOMPARE(edit->text(), QString());
}

void TestAddStud::tabOrder()
{
    const QStringList expected = {
        "ESurnameS",     "ENameS",       "EMiddle_nameS", "EPhone",         "EAverage_score",
        "ESchool",       "EWhere_lives", "EFamily",       "EFamily_status", "EEnrollment_date",
        "BitBtn1",       "BitBtn2",      "SG1",           "ESurnameP",      "ENameP",
        "EMiddle_nameP", "EPhoneP",      "EData",         "BBAddP",         "CBStatus"};
    box("ESurnameS")->setFocus();
    QStringList seen;
    for (int i = 0; i < expected.size(); ++i) {
        QWidget* f = QApplication::focusWidget();
        QVERIFY(f);
        // The combo box's own line edit stands for the box.
        if (qobject_cast<QComboBox*>(f->parentWidget()))
            f = f->parentWidget();
        seen << f->objectName();
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    }
    QCOMPARE(seen, expected);
}

void TestAddStud::gridAndStatusAtStart()
{
    const controls::StringGrid* sg = grid();
    QCOMPARE(sg->gridRowCount(), 5);
    QCOMPARE(sg->columnCount(), 6);
    QCOMPARE(sg->columnWidths(), QStringLiteral("64,64,64,64,145,123"));
    QCOMPARE(sg->rowHeight(0), 24);
    QCOMPARE(sg->horizontalHeader()->height(), 24);
    const QStringList titles = {"Фамилия", "Имя", "Отчество", "Телефон", "Информация", "Статус"};
    for (int c = 0; c < 6; ++c)
        QCOMPARE(sg->cell(c, 0), titles[c]);
    QCOMPARE(G, 1);

    QComboBox* cb = status();
    QVERIFY(cb->isEditable());
    QCOMPARE(cb->currentText(), QString());
    QStringList items;
    for (int i = 0; i < cb->count(); ++i)
        items << cb->itemText(i);
    // Each status of the table with its meaning, in the table's order.
    QCOMPARE(items, queryColumn(m_file, "SELECT ID || ' — ' || Name_statutes "
                                        "FROM Legal_representative ORDER BY rowid"));
    QCOMPARE(items.size(), 6);
    QVERIFY(cb->maxVisibleItems() >= 6);
    QCOMPARE(cb->completer()->completionMode(), QCompleter::InlineCompletion);
    // Any text is taken, and Enter adds nothing to the list.
    cb->setFocus();
    QTest::keyClicks(cb, QStringLiteral("abc"));
    QTest::keyClick(cb, Qt::Key_Return);
    QCOMPARE(cb->currentText(), QStringLiteral("abc"));
    QCOMPARE(cb->count(), 6);
}

// ---------------------------------------------------------------- checks

void TestAddStud::checksStopTheSave_data()
{
    QTest::addColumn<QString>("surname");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("message"); // empty: the save goes ahead
    QTest::newRow("no surname") << ""
                                << "Иван"
                                << "Заполните поле \"Фамилия\"";
    QTest::newRow("neither") << ""
                             << ""
                             << "Заполните поле \"Фамилия\"";
    QTest::newRow("no name") << "Петров"
                             << ""
                             << "Заполните поле \"Имя\"";
    QTest::newRow("blanks pass") << "  "
                                 << " "
                                 << "";
}

void TestAddStud::checksStopTheSave()
{
    QFETCH(QString, surname);
    QFETCH(QString, name);
    QFETCH(QString, message);
    fillStudent({surname, name, QStringLiteral("Отчество"), QStringLiteral("555")});
    stage({QStringLiteral("Родитель")});
    const QString before = dialogState();
    const int studentsBefore = students();
    QTest::mouseClick(button("BitBtn1"), Qt::LeftButton);
    if (message.isEmpty()) {
        QCOMPARE(m_messages, QStringList());
        QCOMPARE(students(), studentsBefore + 1);
        QCOMPARE(querySql(m_file, "SELECT Surnames || '|' || NameST FROM Student ORDER BY ID DESC"),
                 surname + u'|' + name);
        return;
    }
    // Titled with the application title, as every message box.
    QCOMPARE(m_messages,
             QStringList{controls::applicationTitle() + QStringLiteral(": ") + message});
    QCOMPARE(students(), studentsBefore);
    QCOMPARE(dialogState(), before);
}

// ---------------------------------------------------------------- staging

void TestAddStud::stagingFillsTheGrid()
{
    controls::StringGrid* sg = grid();
    stage({"Иванова", "Мария", "Петровна", "+7 900", "мама", "1"});
    QCOMPARE(G, 2);
    QCOMPARE(sg->gridRowCount(), 3);
    // Nothing is checked: an empty parent is staged too.
    stage({});
    QCOMPARE(G, 3);
    QCOMPARE(sg->gridRowCount(), 4);
    // The status list stays the table's statuses, once each.
    QCOMPARE(status()->count(), 6);
    QStringList row1, row2;
    for (int c = 0; c < 6; ++c) {
        row1 << sg->cell(c, 1);
        row2 << sg->cell(c, 2);
    }
    QCOMPARE(row1, QStringList({"Иванова", "Мария", "Петровна", "+7 900", "мама", "1"}));
    QCOMPARE(row2, QStringList(6, QString()));
    for (QLineEdit* e :
         {box("ESurnameP"), box("ENameP"), box("EMiddle_nameP"), box("EPhoneP"), box("EData")})
        QCOMPARE(e->text(), QString());
    QCOMPARE(status()->currentText(), QString());
}

// ---------------------------------------------------------------- saving

void TestAddStud::saveWritesStudentAndParents_data()
{
    QTest::addColumn<int>("staged");
    QTest::newRow("no parent") << 0;
    QTest::newRow("one parent") << 1;
    QTest::newRow("two parents") << 2;
}

void TestAddStud::saveWritesStudentAndParents()
{
    QFETCH(int, staged);
    const QStringList student = {"Сидоров", "Пётр",  "Ильич",  "+7 911 000", "4,5",
                                 "Школа 7", "Тверь", "Полная", "Холост",     "01.09.2024"};
    fillStudent(student);
    for (int p = 0; p < staged; ++p)
        stage({QStringLiteral("Сидорова%1").arg(p), "Анна", "", "222", "", QString::number(p + 1)});
    // Text in the grid's empty row is not written.
    grid()->setCell(0, G, QStringLiteral("В пустой строке"));
    const int parentsBefore = parents();

    QTest::mouseClick(button("BitBtn1"), Qt::LeftButton);

    const QString id = querySql(m_file, "SELECT max(ID) FROM Student");
    QCOMPARE(querySql(m_file, QStringLiteral("SELECT %1 FROM Student WHERE ID = %2")
                                  .arg(joined(kStudentColumns), id)),
             student.join(u'|'));
    QCOMPARE(parents(), parentsBefore + staged);
    QStringList expected;
    for (int p = 0; p < staged; ++p)
        expected << QStringLiteral("Сидорова%1|Анна||222||%2|%3").arg(p).arg(id).arg(p + 1);
    QCOMPARE(queryColumn(m_file, QStringLiteral("SELECT %1 FROM Parents WHERE ID_stud = %2 "
                                                "ORDER BY ID")
                                     .arg(joined("SurnameP, NameP, Middle_NameP, Phohe, Data, "
                                                 "ID_stud, ID_legal"),
                                          id)),
             expected);
    // The look-up ran and stays open on the new student.
    QVERIFY(fDataModule->ADOQ6.isActive());
    QCOMPARE(fDataModule->ADOQ6.field(0)->asString(), id);

    // Emptied for the next student.
    for (const char* name : kStudentBoxes)
        QCOMPARE(box(name)->text(), QString());
    QCOMPARE(grid()->gridRowCount(), 2);
    QCOMPARE(G, 1);
    if (staged > 0)
        QCOMPARE(grid()->cell(0, 1), QString());
    QVERIFY(fAddStud->isVisible());
    QCOMPARE(m_messages, QStringList());

    // A second press finds the surname empty.
    QTest::mouseClick(button("BitBtn1"), Qt::LeftButton);
    QCOMPARE(m_messages, QStringList{controls::applicationTitle() +
                                     QStringLiteral(": Заполните поле \"Фамилия\"")});
}

void TestAddStud::valuesAreStoredAsTyped_data()
{
    QTest::addColumn<QString>("value");
    QTest::newRow("single quote") << "O'Neil";
    QTest::newRow("quote that would end the literal") << "x'); DELETE FROM Student; --";
    QTest::newRow("two quotes") << "''";
    QTest::newRow("double quote") << "\"Ёлка\"";
    QTest::newRow("grave accent") << "`ID`";
    QTest::newRow("colon and parameter marks") << ":name ?1 @a $b";
    QTest::newRow("comment") << "-- не комментарий";
    QTest::newRow("block comment") << "/* x */";
    QTest::newRow("Cyrillic") << "Щукина-Ёжикова";
    QTest::newRow("emoji, a flag, a family, an accent") << "😀 🇷🇺 👨\u200d👩\u200d👧 е\u0301";
    QTest::newRow("blanks around") << "  Иван  ";
    QTest::newRow("empty") << "";
}

void TestAddStud::valuesAreStoredAsTyped()
{
    QFETCH(QString, value);
    QStringList student(10, value);
    // The checks want a surname and a name.
    student[0] = QStringLiteral("Фам") + value;
    student[1] = QStringLiteral("Имя") + value;
    fillStudent(student);
    stage({value, value, value, value, value, QStringLiteral("2")});
    const int studentsBefore = students();

    QTest::mouseClick(button("BitBtn1"), Qt::LeftButton);

    QCOMPARE(students(), studentsBefore + 1);
    const QString id = querySql(m_file, "SELECT max(ID) FROM Student");
    QCOMPARE(querySql(m_file, QStringLiteral("SELECT %1 FROM Student WHERE ID = %2")
                                  .arg(joined(kStudentColumns), id)),
             student.join(u'|'));
    QCOMPARE(
        queryColumn(m_file, QStringLiteral("SELECT %1 FROM Parents WHERE ID_stud = %2")
                                .arg(joined("SurnameP, NameP, Middle_NameP, Phohe, Data"), id)),
        QStringList{QStringList(5, value).join(u'|')});
    // The look-up by name found the student too.
    QCOMPARE(fDataModule->ADOQ6.field(0)->asString(), id);
}

// Every control character, the separators of lines and a half of a surrogate
// pair, in a student's box or in a staged parent's cell. Pasted, it is left
// out and the user told; put there behind the box's back, the save is refused
// with a message naming the field, and nothing is written; taken out, the
// next save writes the text. Blanks, joiners and marks are text and stored.
void TestAddStud::controlCharactersNeverReachTheStatements_data()
{
    QTest::addColumn<QString>("where"); // "student" (the name), "parent" (the name), "status"
    QTest::addColumn<QChar>("character");
    QTest::addColumn<bool>("held");
    QList<char16_t> refused;
    for (char16_t c = 0; c < 0x20; ++c)
        refused << c;
    refused << 0x7f << 0x85 << 0x2028 << 0x2029 << 0xd800;
    const QList<char16_t> held = {0xa0, 0xad, 0x200d, 0xfeff};
    for (const char* where : {"student", "parent"}) {
        for (const char16_t c : refused)
            QTest::addRow("%s, U+%04X", where, unsigned(c)) << where << QChar(c) << false;
        for (const char16_t c : held)
            QTest::addRow("%s, U+%04X held", where, unsigned(c)) << where << QChar(c) << true;
    }
    QTest::newRow("status, U+0000") << "status" << QChar(0) << false;
}

void TestAddStud::controlCharactersNeverReachTheStatements()
{
    QFETCH(QString, where);
    QFETCH(QChar, character);
    QFETCH(bool, held);
    const bool student = where == u"student";
    const QString clean = where == u"status" ? QStringLiteral("2") : QStringLiteral("Иван");
    const QString value = clean.left(1) + character + clean.mid(1);

    // Pasted into the box: what it does not hold is left out, and told.
    QLineEdit* input = student              ? box("ENameS")
                       : where == u"parent" ? box("ENameP")
                                            : status()->lineEdit();
    input->setFocus();
    QGuiApplication::clipboard()->setText(value);
    QTest::keyClick(input, Qt::Key_V, Qt::ControlModifier);
    QCoreApplication::processEvents();
    QCOMPARE(input->text(), held ? value : clean);
    const int size = where == u"status" ? 0 : 50;
    QCOMPARE(m_messages, held ? QStringList()
                              : QStringList{controls::applicationTitle() + QStringLiteral(": ") +
                                            controls::leftOutMessage({.refused = 1}, size)});
    m_messages.clear();

    // Behind the boxes' back.
    fillStudent({QStringLiteral("Жуков"), student ? value : clean});
    const int column = where == u"status" ? 5 : 1;
    if (!student) {
        stage({QStringLiteral("Жукова"), QStringLiteral("Анна"), "", "", "", QStringLiteral("1")});
        grid()->setCell(column, 1, value);
    }
    const QString before = dialogState();
    const int studentsBefore = students(), parentsBefore = parents();
    QTest::mouseClick(button("BitBtn1"), Qt::LeftButton);
    if (held) {
        QCOMPARE(m_messages, QStringList());
        QCOMPARE(students(), studentsBefore + 1);
        QCOMPARE(querySql(m_file, student ? "SELECT NameST FROM Student ORDER BY ID DESC"
                                          : "SELECT NameP FROM Parents ORDER BY ID DESC"),
                 value);
        return;
    }
    const QString field = student ? QStringLiteral("В поле \"Имя\"")
                          : where == u"parent"
                              ? QStringLiteral("У родителя в строке 1, в поле \"Имя\",")
                              : QStringLiteral("У родителя в строке 1, в поле \"Статус\",");
    QCOMPARE(m_messages, QStringList{controls::applicationTitle() + QStringLiteral(": ") + field +
                                     QStringLiteral(" есть недопустимый символ U+%1: уберите его")
                                         .arg(QStringLiteral("%1")
                                                  .arg(character.unicode(), 4, 16, QLatin1Char('0'))
                                                  .toUpper())});
    m_messages.clear();
    QCOMPARE(students(), studentsBefore);
    QCOMPARE(parents(), parentsBefore);
    QCOMPARE(dialogState(), before);

    // Taken out, the next save goes ahead.
    if (student)
        box("ENameS")->setText(clean);
    else
        grid()->setCell(column, 1, clean);
    QTest::mouseClick(button("BitBtn1"), Qt::LeftButton);
    QCOMPARE(m_messages, QStringList());
    QCOMPARE(students(), studentsBefore + 1);
    QCOMPARE(parents(), parentsBefore + (student ? 0 : 1));
    if (!student)
        QCOMPARE(querySql(m_file, where == u"parent"
                                      ? "SELECT NameP FROM Parents ORDER BY ID DESC"
                                      : "SELECT ID_legal FROM Parents ORDER BY ID DESC"),
                 clean);
}

// Each box and staging cell takes at most its column's size in characters as
// the user sees them (the status, a number, any length): a longer paste is
// cut and told, a full box takes a character typed over a selection, and an
// emoji counts as one character.
void TestAddStud::boxesHaveNoLimitOfTheirOwn_data()
{
    QTest::addColumn<QString>("input"); // a box's name, or "SG1:" and a column
    QTest::newRow("surname") << "ESurnameS";
    QTest::newRow("school") << "ESchool";
    QTest::newRow("parent's phone") << "EPhoneP";
    QTest::newRow("status") << "CBStatus";
    QTest::newRow("staged surname") << "SG1:0";
    QTest::newRow("staged status") << "SG1:5";
}

// The dialog's boxes and staged cells take a text of any length whole, as
// the user sees it or in UTF-16 units, and nothing is told.
void TestAddStud::boxesHaveNoLimitOfTheirOwn()
{
    QFETCH(QString, input);

    QLineEdit* line = nullptr;
    if (input.startsWith(u"SG1:")) {
        stage({});
        controls::StringGrid* sg = grid();
        sg->setFocus();
        sg->setCurrentCell(0, input.mid(4).toInt());
        QTest::keyClick(sg, Qt::Key_F2);
        line = qobject_cast<QLineEdit*>(QApplication::focusWidget());
    } else {
        line = input == u"CBStatus" ? status()->lineEdit() : box(qPrintable(input));
        line->setFocus();
    }
    QVERIFY(line);
    auto paste = [&](const QString& text) {
        line->selectAll();
        QGuiApplication::clipboard()->setText(text);
        QTest::keyClick(line, Qt::Key_V, Qt::ControlModifier);
        QCoreApplication::processEvents();
    };

    paste(QString(310, u'я'));
    QCOMPARE(line->text(), QString(310, u'я'));
    // A character typed over five takes their place.
    line->setSelection(10, 5);
    QTest::keyClick(line, Qt::Key_Q);
    QCOMPARE(line->text(), QString(10, u'я') + u'q' + QString(295, u'я'));

    const QString emoji = QStringLiteral("😀").repeated(300);
    paste(emoji);
    QCOMPARE(line->text(), emoji);
    QCOMPARE(m_messages, QStringList());
    if (input.startsWith(u"SG1:"))
        QCOMPARE(grid()->cell(input.mid(4).toInt(), 1), emoji);
}

void TestAddStud::cellChangedInTheEditorIsWritten()
{
    fillStudent({"Орлов", "Олег"});
    stage({"Орлова", "Ольга", "", "", "", "1"});
    // Typed into the staged cell and still being edited when the button is pressed.
    controls::StringGrid* sg = grid();
    sg->setFocus();
    // setCurrentCell takes row before column and does not count the title row, whereas cell()
    // takes column before row and has the titles in row 0. So (0, 1) here is the same cell as
    // cell(1, 1) below, the first parent's name.
    sg->setCurrentCell(0, 1);
    QTest::keyClick(sg, Qt::Key_F2);
    QWidget* editor = QApplication::focusWidget();
    QVERIFY(qobject_cast<QLineEdit*>(editor));
    // End drops any selection and moves the cursor behind the text, so the typing adds to "Ольга"
    // instead of replacing it. keyClicks sends Latin-1 characters, hence the Latin letters.
    QTest::keyClick(editor, Qt::Key_End);
    QTest::keyClicks(editor, QStringLiteral("-Yun"));
    // The cell already has the new text while the editor is still open, so the save does not
    // depend on the editor being closed first.
    QCOMPARE(sg->cell(1, 1), QStringLiteral("Ольга-Yun"));

    QTest::mouseClick(button("BitBtn1"), Qt::LeftButton);
    QCOMPARE(querySql(m_file, "SELECT NameP FROM Parents WHERE SurnameP = 'Орлова' AND "
                              "ID_stud = (SELECT max(ID) FROM Student)"),
             QStringLiteral("Ольга-Yun"));
}

void TestAddStud::parentsJoinTheStudentJustWrittenNotANamesake()
{
    // A namesake written earlier: the look-up by name finds both students.
    QVERIFY(execSql(m_file, "INSERT INTO Student (Surnames, NameST, Middle_nameS) "
                            "VALUES ('Котов', 'Кирилл', '')"));
    const QString namesake = querySql(m_file, "SELECT max(ID) FROM Student");
    // The patronymic box stays empty and matches the namesake's '', so the two students agree in
    // all three names and differ only in ID.
    fillStudent({"Котов", "Кирилл"});
    stage({"Котова", "Кира", "", "", "", "1"});
    stage({"Котов", "Карп", "", "", "", "2"});

    QTest::mouseClick(button("BitBtn1"), Qt::LeftButton);

    const QString id = querySql(m_file, "SELECT max(ID) FROM Student");
    QVERIFY(id != namesake);
    QCOMPARE(queryColumn(m_file, "SELECT ID_stud FROM Parents WHERE SurnameP LIKE 'Кот%'"),
             QStringList({id, id}));
}

void TestAddStud::failedSaveWritesNothingAndKeepsTheDialog_data()
{
    QTest::addColumn<bool>("typedParent"); // a third parent typed, not staged
    QTest::newRow("staged parents") << false;
    QTest::newRow("and a parent typed") << true;
}

// The file refuses the second parent (a rule another program put there):
// nothing is written, the dialog keeps everything, the typed parent staged
// as "Добавить " would have; the next press writes one student.
void TestAddStud::failedSaveWritesNothingAndKeepsTheDialog()
{
    QFETCH(bool, typedParent);
    QVERIFY(execSql(m_file, "CREATE TRIGGER refuse_luka BEFORE INSERT ON Parents "
                            "WHEN NEW.NameP = 'Лука' BEGIN SELECT RAISE(ABORT, "
                            "'Refused by the test'); END"));
    fillStudent({"Лисин", "Лев", "Львович"});
    stage({"Лисина", "Лия", "", "", "", "1"});
    stage({"Лисин", "Лука", "", "", "", "2"});
    if (typedParent)
        stage({"Лисина", "Лада", "", "", "", "бабушка"});
    const QString before = dialogState();
    if (typedParent) {
        // Undone: typed into the inputs again, not staged.
        G = 3;
        grid()->setGridRowCount(4);
        for (int c = 0; c < 6; ++c)
            grid()->setCell(c, 3, QString());
        box("ESurnameP")->setText(QStringLiteral("Лисина"));
        box("ENameP")->setText(QStringLiteral("Лада"));
        status()->setEditText(QStringLiteral("бабушка"));
    }
    const int studentsBefore = students(), parentsBefore = parents();
    const int listBefore = fDataModule->ADOQ1.recordCount();

    QTest::mouseClick(button("BitBtn1"), Qt::LeftButton);

    QCOMPARE(m_errors, QStringList{QStringLiteral("Refused by the test.")});
    m_errors.clear();
    QCOMPARE(students(), studentsBefore);
    QCOMPARE(parents(), parentsBefore);
    QCOMPARE(dialogState(), before);
    QCOMPARE(fDataModule->ADOQ1.recordCount(), listBefore);

    // Corrected in the grid and pressed again: one student with every parent.
    grid()->setCell(1, 2, QStringLiteral("Лукьян"));
    QTest::mouseClick(button("BitBtn1"), Qt::LeftButton);
    QCOMPARE(m_errors, QStringList());
    QCOMPARE(students(), studentsBefore + 1);
    QStringList expected = {"Лисин:Лия:1", "Лисин:Лукьян:2"};
    if (typedParent)
        expected << QStringLiteral("Лисин:Лада:5");
    QCOMPARE(queryColumn(m_file, "SELECT s.Surnames || ':' || p.NameP || ':' || p.ID_legal "
                                 "FROM Parents p JOIN Student s ON s.ID = p.ID_stud "
                                 "WHERE s.Surnames = 'Лисин' ORDER BY p.ID"),
             expected);
    QCOMPARE(G, 1);
}

// A parent typed into the inputs and not staged is saved with the student,
// as if "Добавить " had been pressed first, and the inputs are emptied with
// the rest: the next student does not inherit him.
void TestAddStud::typedParentIsSavedWithTheStudent_data()
{
    QTest::addColumn<int>("staged");
    QTest::addColumn<QString>("typedInto"); // the one parent input typed into
    QTest::newRow("alone, surname") << 0 << "ESurnameP";
    QTest::newRow("after two staged, phone") << 2 << "EPhoneP";
    QTest::newRow("status only") << 1 << "CBStatus";
}

void TestAddStud::typedParentIsSavedWithTheStudent()
{
    QFETCH(int, staged);
    QFETCH(QString, typedInto);
    fillStudent({"Гусев", "Глеб"});
    for (int p = 0; p < staged; ++p)
        stage({QStringLiteral("Гусева%1").arg(p), "", "", "", "", "1"});
    if (typedInto == u"CBStatus")
        status()->setEditText(QStringLiteral("Отец"));
    else
        box(qPrintable(typedInto))->setText(QStringLiteral("Набран"));
    const int parentsBefore = parents();

    QTest::mouseClick(button("BitBtn1"), Qt::LeftButton);

    QCOMPARE(m_messages, QStringList());
    const QString id = querySql(m_file, "SELECT max(ID) FROM Student");
    QCOMPARE(parents(), parentsBefore + staged + 1);
    const QString last = querySql(
        m_file, QStringLiteral("SELECT %1 FROM Parents WHERE ID_stud = %2 "
                               "ORDER BY ID DESC")
                    .arg(joined("SurnameP, NameP, Middle_NameP, Phohe, Data, ID_legal"), id));
    const QString expected = typedInto == u"ESurnameP" ? QStringLiteral("Набран|||||<null>")
                             : typedInto == u"EPhoneP" ? QStringLiteral("|||Набран||<null>")
                                                       : QStringLiteral("|||||2");
    QCOMPARE(last, expected);
    // Emptied with the rest.
    for (const char* name : {"ESurnameP", "ENameP", "EMiddle_nameP", "EPhoneP", "EData"})
        QCOMPARE(box(name)->text(), QString());
    QCOMPARE(status()->currentText(), QString());
    QCOMPARE(G, 1);
    QCOMPARE(grid()->gridRowCount(), 2);
}

// A status is chosen from the list, typed as its code, or typed as its name
// in any case; the code is staged and stored. A text that names no status
// is refused with a message naming the choices, and nothing is staged or
// written.
void TestAddStud::statusByCodeOrName_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<bool>("inGrid");    // typed into the staged cell, else into the box
    QTest::addColumn<QString>("stored"); // "<null>" for no status; empty: refused
    for (const bool inGrid : {false, true}) {
        const char* where = inGrid ? "grid" : "box";
        QTest::addRow("%s: code", where) << "2" << inGrid << "2";
        QTest::addRow("%s: list item", where) << "5 — Бабушка" << inGrid << "5";
        QTest::addRow("%s: name", where) << "Бабушка" << inGrid << "5";
        QTest::addRow("%s: name in lower case, blanks around", where)
            << "  дедушка " << inGrid << "6";
        QTest::addRow("%s: name in capitals", where) << "ОПЕКУН" << inGrid << "3";
        QTest::addRow("%s: empty", where) << "" << inGrid << "<null>";
        QTest::addRow("%s: unknown name", where) << "Тётя" << inGrid << "";
        QTest::addRow("%s: unknown code", where) << "9" << inGrid << "";
        QTest::addRow("%s: part of a name", where) << "Баб" << inGrid << "";
    }
}

void TestAddStud::statusByCodeOrName()
{
    QFETCH(QString, typed);
    QFETCH(bool, inGrid);
    QFETCH(QString, stored);
    const QString choices = queryColumn(m_file, "SELECT ID || ' — ' || Name_statutes "
                                                "FROM Legal_representative ORDER BY rowid")
                                .join(QStringLiteral(", "));
    fillStudent({"Щеглов", "Щука"});
    const int studentsBefore = students(), parentsBefore = parents();
    if (inGrid) {
        stage({QStringLiteral("Щеглова")});
        grid()->setCell(5, 1, typed);
    } else {
        box("ESurnameP")->setText(QStringLiteral("Щеглова"));
        status()->setFocus();
        // A list item is picked from the list; the rest is typed.
        if (typed.contains(u'—'))
            status()->setCurrentIndex(status()->findText(typed));
        else
            for (const QChar c : typed) {
                // Typed as keys that carry their text: QTest names ASCII keys only.
                QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
                QKeyEvent release(QEvent::KeyRelease, 0, Qt::NoModifier, QString(c));
                QApplication::sendEvent(status()->lineEdit(), &press);
                QApplication::sendEvent(status()->lineEdit(), &release);
            }
        QCOMPARE(status()->currentText().left(typed.size()), typed);
        const QString before = dialogState();
        QTest::mouseClick(button("BBAddP"), Qt::LeftButton);
        if (stored.isEmpty()) {
            QCOMPARE(m_messages, QStringList{controls::applicationTitle() +
                                             QStringLiteral(": Статус \"%1\" не найден. "
                                                            "Выберите один из: %2")
                                                 .arg(typed.trimmed(), choices)});
            QCOMPARE(dialogState(), before);
            m_messages.clear();
            // Pressing "Добавить" stages it first, and refuses the same way.
            QTest::mouseClick(button("BitBtn1"), Qt::LeftButton);
            QCOMPARE(m_messages.size(), 1);
            QCOMPARE(dialogState(), before);
            QCOMPARE(students(), studentsBefore);
            m_messages.clear();
            return;
        }
        QCOMPARE(m_messages, QStringList());
        // The cell holds the code, as it is stored.
        QCOMPARE(grid()->cell(5, 1), stored == u"<null>" ? QString() : stored);
    }
    const QString before = dialogState();
    QTest::mouseClick(button("BitBtn1"), Qt::LeftButton);
    if (stored.isEmpty()) {
        QCOMPARE(m_messages, QStringList{controls::applicationTitle() +
                                         QStringLiteral(": У родителя в строке 1 статус \"%1\" "
                                                        "не найден. Выберите один из: %2")
                                             .arg(typed.trimmed(), choices)});
        m_messages.clear();
        QCOMPARE(dialogState(), before);
        QCOMPARE(students(), studentsBefore);
        QCOMPARE(parents(), parentsBefore);
        return;
    }
    QCOMPARE(m_messages, QStringList());
    QCOMPARE(querySql(m_file, "SELECT ifnull(ID_legal, '<null>') FROM Parents WHERE ID_stud = "
                              "(SELECT max(ID) FROM Student)"),
             stored);
}

// ---------------------------------------------------------------- the main window

void TestAddStud::newStudentIsInTheMainWindowAtOnce()
{
    Dataset& list = fDataModule->ADOQ1;
    const int before = list.recordCount();
    const int current = list.recNo();
    fillStudent({"Яковлев", "Ян", "Юрьевич", "+7 999"});
    stage({"Яковлева", "Яна", "", "111", "", "1"});
    // A status left empty stores no status.
    stage({"Яковлев", "Юрий", "", "222", "", ""});
    QTest::mouseClick(button("BitBtn1"), Qt::LeftButton);

    const QString id = querySql(m_file, "SELECT max(ID) FROM Student");
    QCOMPARE(querySql(m_file, QStringLiteral("SELECT ifnull(ID_legal, '<null>') FROM Parents "
                                             "WHERE NameP = 'Юрий' AND ID_stud = %1")
                                  .arg(id)),
             QStringLiteral("<null>"));
    // The list gains the student at its end, in the order of its query, and
    // keeps its current row.
    QCOMPARE(list.recordCount(), before + 1);
    QCOMPARE(list.recNo(), current);
    QCOMPARE(list.fieldByName("ID")->textAt(before), id);
    QCOMPARE(list.fieldByName("Surnames")->textAt(before), QStringLiteral("Яковлев"));

    // Chosen in the list, the student shows on "О студенте" and "О родителях".
    list.MoveTo(before);
    QCOMPARE(mainWindow<QLineEdit>("DBESurname")->text(), QStringLiteral("Яковлев"));
    QCOMPARE(mainWindow<QLineEdit>("DBEPhone")->text(), QStringLiteral("+7 999"));
    Dataset& parentsOfStudent = fDataModule->tParents;
    QCOMPARE(parentsOfStudent.recordCount(), 2);
    QStringList shown;
    for (int r = 0; r < 2; ++r)
        shown << parentsOfStudent.fieldByName("NameP")->textAt(r) + u'/' +
                     parentsOfStudent.fieldByName("look_leg")->textAt(r);
    const QString mother =
        querySql(m_file, "SELECT Name_statutes FROM Legal_representative WHERE ID = 1");
    QCOMPARE(shown, QStringList({QStringLiteral("Яна/") + mother, QStringLiteral("Юрий/")}));
    QCOMPARE(mainWindow<controls::DBGrid>("DBGrid3")->dataSource(), &fDataModule->DSParents);
}

void TestAddStud::studentInsertedInTheListTakesEditsOnItsTab()
{
    Dataset& list = fDataModule->ADOQ1;
    auto* studentList = mainWindow<controls::DBGrid>("TBGStud");
    auto* surname = mainWindow<QLineEdit>("DBESurname");
    auto* phone = mainWindow<QLineEdit>("DBEPhone");
    activate(fMain);
    studentList->setFocus();
    QTest::keyClick(studentList, Qt::Key_Insert);
    QCOMPARE(list.state(), Dataset::State::Insert);
    for (QChar c : QStringLiteral("Zuev"))
        QTest::keyClick(QApplication::focusWidget(), c.toLatin1());
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    list.Post();
    const QString id = querySql(m_file, "SELECT max(ID) FROM Student");
    QCOMPARE(list.fieldByName("ID")->asString(), id);

    // The student tab shows the posted row and takes edits at once.
    QCOMPARE(fDataModule->tStud.recordCount(), 1);
    QCOMPARE(surname->text(), QStringLiteral("Zuev"));
    phone->setFocus();
    QTest::keyClicks(phone, QStringLiteral("123"));
    QCOMPARE(fDataModule->tStud.state(), Dataset::State::Edit);
    fDataModule->tStud.Post();
    QCOMPARE(querySql(m_file, QStringLiteral("SELECT Surnames || '|' || Phone FROM Student "
                                             "WHERE ID = %1")
                                  .arg(id)),
             QStringLiteral("Zuev|123"));
}

// ---------------------------------------------------------------- hiding

void TestAddStud::hidingKeepsEverything_data()
{
    QTest::addColumn<bool>("byCancel"); // else by the title bar's close box
    QTest::newRow("Отмена") << true;
    QTest::newRow("close box") << false;
}

// Leaves a filled student, a staged parent and a half-typed one in the dialog, hides it and opens
// it again. The same contents must be there, G included, and nothing may have been written to the
// file.
void TestAddStud::hidingKeepsEverything()
{
    QFETCH(bool, byCancel);
    fillStudent({"Фомин", "Фёдор"});
    stage({"Фомина", "Фаина", "", "", "", "3"});
    box("EData")->setText(QStringLiteral("набирается"));
    const QString before = dialogState();
    const int studentsBefore = students(), parentsBefore = parents();
    if (byCancel)
        QTest::mouseClick(button("BitBtn2"), Qt::LeftButton);
    else
        QVERIFY(fAddStud->close());
    QVERIFY(!fAddStud->isVisible());
    QVERIFY(fAddStud); // hidden, not destroyed
    fMain->BBAddClick();
    QVERIFY(fAddStud->isVisible());
    QCOMPARE(dialogState(), before);
    QCOMPARE(students(), studentsBefore);
    QCOMPARE(parents(), parentsBefore);
}

// Written out instead of using QTEST_MAIN because the tests run on program::Application, which has
// to exist before any window is created.
int main(int argc, char** argv)
{
    program::Application app(argc, argv);
    // Fixes the logical resolution at 96 dpi, so text sizes, and with them the label sizes, do not
    // follow the screen settings of the machine.
    app.setAttribute(Qt::AA_Use96Dpi, true);
    TestAddStud test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_addstud.moc"
