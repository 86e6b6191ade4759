// The import of a class from a spreadsheet: the captions matched to fields by
// the one table of a class's columns, the header found, the rows built as they
// would be stored with their problems, the choices, and the writing in one
// transaction with its copies, its progress and its cancel.

#include "ClassColumns.h"
#include "ClassImport.h"
#include "Connection.h"
#include "DailyBackup.h"
#include "DatabaseConnection.h"
#include "StudentColumns.h"
#include "TestSupport.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

using data::ClassImport;
using data::ColumnField;
using data::ImportProblem;
using data::ParentPart;
using data::Sheet;
using data::SheetCell;
using testsupport::querySql;

namespace {

// The position found here is the number a ColumnField keeps for a student's column, so tests name
// columns by their database name and still hold if the table is reordered. The match is exact,
// case included, and a name the table does not have gives -1.
int studentIndex(const char* name)
{
    for (int i = 0; i < int(engine::kStudentColumns.size()); ++i)
        if (QLatin1String(engine::kStudentColumns[size_t(i)].name) == QLatin1String(name))
            return i;
    return -1;
}

ColumnField student(const char* name)
{
    return ColumnField::studentColumn(studentIndex(name));
}

// Numbered from Mother 0 to Grandfather 5, the numbers ColumnField::parentPart and ParentGroup
// take for a parent's kind. The enum is unscoped so that its values pass as plain ints. Moving an
// entry would make the expected fields below mean another kind.
enum Kind
{
    Mother,
    Father,
    Guardian,
    Trustee,
    Grandmother,
    Grandfather
};

// A sheet of texts, a row a list; "date:2025-09-01" a date cell.
Sheet sheetOf(const std::vector<QStringList>& rows)
{
    // Rows keep the length they are given, so a test can leave out trailing cells and have a row
    // shorter than the header.
    Sheet sheet;
    for (const QStringList& texts : rows) {
        std::vector<SheetCell> cells;
        for (const QString& text : texts) {
            // A date cell carries both the shown text and the date itself: "date:2025-09-01" loses
            // its five-character prefix and becomes the text "01.09.2025" with the date 1
            // September 2025. A cell of plain text gets a null date, even where its text looks
            // like one.
            if (text.startsWith(QStringLiteral("date:"))) {
                const QDate date = QDate::fromString(text.mid(5), Qt::ISODate);
                cells.push_back({date.toString(QStringLiteral("dd.MM.yyyy")), date});
            } else {
                cells.push_back({text, {}});
            }
        }
        sheet.rows.push_back(std::move(cells));
    }
    return sheet;
}

// A file's facts without a file: its statuses but the trustee's, one student.
data::ImportFacts facts()
{
    data::ImportFacts facts;
    // The ids are not the kinds' numbers: the grandmother is kind 4 but status 5. A test that
    // expects status 5 therefore shows that the id was looked up by the status's name.
    facts.statuses = {{"Мать", 1}, {"Отец", 2}, {"Опекун", 3}, {"Бабушка", 5}, {"Дедушка", 6}};
    // The student the "in the file" cases run into; a row matched with him has inFile 7.
    facts.students.insert(data::ImportFacts::nameKey("Иванов", "Иван", "Иванович"), 7);
    // The sizes follow the order of a parent's stored values: surname, name, middle name, phone,
    // then the last one. The phone takes 255 characters, so one of 256 is too long, while a
    // surname is too long from 51.
    facts.parentSizes = {50, 50, 50, 255, 50};
    return facts;
}

// Looks the field up among the stored columns, whose order differs from the sheet's, and reads the
// row's text at that position. A field without a column gives a text no test expects, so the
// comparison fails with a readable message and no index past the end is used.
QString stored(const ClassImport& import, int row, const ColumnField& field)
{
    const auto& columns = import.storedColumns();
    const auto it = std::find(columns.begin(), columns.end(), field);
    if (it == columns.end())
        return QStringLiteral("<no column>");
    return import.storedText(row, int(it - columns.begin()));
}

// "NoName@NameST:1": a problem, the stored cell it is marked on, the sheet's
// column; "InFile@row".
QStringList problemsOf(const data::ImportRow& row)
{
    // Indexed by the number of an ImportProblem, so the order must stay that of the enum; a value
    // added there needs its name here at the same place.
    static const char* const names[] = {
        "NoSurname",         "NoName",       "UnreadableDate", "TooLong",
        "ParentWithoutName", "NoSuchStatus", "InFile",         "TwiceInSheet"};
    QStringList found;
    for (const data::CellProblem& p : row.problems) {
        // Stays "row" for a problem that belongs to no single cell, such as a student already in
        // the file; such a problem has column -1 and reads "InFile@row:-1". A student's cell is
        // named by its database column, a parent's by its caption, since only the caption tells
        // the kind and the number of the parent.
        QString where = QStringLiteral("row");
        if (p.field.kind == ColumnField::Student)
            where = QLatin1String(engine::kStudentColumns[size_t(p.field.student)].name);
        else if (p.field.kind == ColumnField::Parent)
            where = data::captionOf(p.field);
        found << QStringLiteral("%1@%2:%3")
                     .arg(QLatin1String(names[int(p.problem)]), where)
                     .arg(p.column);
    }
    return found;
}

} // namespace

// Lets the type travel through the QVariant that QTest::addColumn and QFETCH use. The macro has to
// stand outside every namespace.
Q_DECLARE_METATYPE(ColumnField)
Q_DECLARE_METATYPE(std::vector<QStringList>)

class TestClassImport : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test runs each private slot as a test, in the order declared here. A slot ending in _data
    // is not a test: it is called first and fills the rows for the slot of the same name, so the
    // two names must change together.
    void captionsAreMatchedToTheirFields_data();
    void captionsAreMatchedToTheirFields();
    void everyWrittenCaptionReadsBackAsItsField();
    void parentKindsAreTheFilesStatuses();

    void headerRowIsFoundBelowTitleRows();
    void sheetWithoutCaptionsHasNoHeaderAndNoRows();
    void fullNameIsSplitIntoTheThreeNames_data();
    void fullNameIsSplitIntoTheThreeNames();
    void datesAreStoredInTheProgramsForm_data();
    void datesAreStoredInTheProgramsForm();
    void parentGroupsBecomeParentsWithTheirStatus();
    void problemsAreMarkedOnTheirRowAndCell_data();
    void problemsAreMarkedOnTheirRowAndCell();
    void rowsWithAProblemAreLeftOutUntilChosen();
    void changedMatchingBuildsTheRowsAnew();
    // From here on each test takes its own database from makeFile(), because most of them change
    // it; the tests above work on a sheet in memory, and where they need facts about a file they
    // use facts().
    void factsAreReadFromTheFile();

    void chosenRowsAreWrittenWithTheirParentsAndCopies();
    void failureMidWayWritesNothingAndNamesTheRow();
    void cancelLeavesTheFileAsItWas();
    void importWithoutItsCopyWritesNothing();

private:
    // A database made by the maker for this test, and the program's
    // connection to it.
    QString makeFile();
    std::unique_ptr<data::DatabaseConnection> connect(const QString& path);

    // Holds the template and one numbered folder for each file made; it is deleted with the test
    // object.
    QTemporaryDir m_dir;
    // Empty until the first call of makeFile(), which makes the database that later calls only
    // copy.
    QString m_template;
    // The number of the last folder handed out; it is raised before use, so the first folder is
    // "1".
    int m_files = 0;
};

void TestClassImport::captionsAreMatchedToTheirFields_data()
{
    QTest::addColumn<QString>("caption");
    QTest::addColumn<ColumnField>("field");
    // The caption serves as the row's name too, so a failure in the log shows which caption was
    // misread.
    const auto row = [](const char* caption, const ColumnField& field) {
        QTest::newRow(caption) << QString::fromUtf8(caption) << field;
    };
    row("Фамилия", student("Surnames"));
    // Case, outer spaces and a closing colon do not count: this reads the same as "Фамилия".
    row("  фамилия: ", student("Surnames"));
    row("ИМЯ", student("NameST"));
    row("Отчество", student("Middle_nameS"));
    row("ФИО", ColumnField::fullName());
    row("Ф.И.О.", ColumnField::fullName());
    row("Фамилия, имя, отчество", ColumnField::fullName());
    row("Ученик", ColumnField::fullName());
    row("ФИО ученика", ColumnField::fullName());
    row("Телефон", student("Phone"));
    row("Тел.", student("Phone"));
    row("Телефон ученика", student("Phone"));
    row("Адрес", student("Where_lives"));
    row("Место жительства", student("Where_lives"));
    row("Где проживает", student("Where_lives"));
    row("Адрес проживания", student("Where_lives"));
    row("Школа", student("School"));
    row("Образовательное учреждение", student("School"));
    row("Средний балл", student("Average_score"));
    row("Ср. балл", student("Average_score"));
    row("Семья", student("Family"));
    row("Состав семьи", student("Family"));
    row("Семейное положение", student("Family_status"));
    row("Дата зачисления", student("Enrollment_date"));
    row("Зачислен", student("Enrollment_date"));
    // The letter ё is read as е, so this and the spelling above it give one field.
    row("Зачислён", student("Enrollment_date"));
    row("ФИО матери", ColumnField::parentPart(Mother, ParentPart::FullName));
    row("Мать", ColumnField::parentPart(Mother, ParentPart::FullName));
    row("Мама", ColumnField::parentPart(Mother, ParentPart::FullName));
    row("Фамилия матери", ColumnField::parentPart(Mother, ParentPart::Surname));
    row("Имя матери", ColumnField::parentPart(Mother, ParentPart::Name));
    row("Отчество матери", ColumnField::parentPart(Mother, ParentPart::MiddleName));
    row("Телефон матери", ColumnField::parentPart(Mother, ParentPart::Phone));
    row("Телефон мамы", ColumnField::parentPart(Mother, ParentPart::Phone));
    row("Сведения о матери", ColumnField::parentPart(Mother, ParentPart::Information));
    row("ФИО отца", ColumnField::parentPart(Father, ParentPart::FullName));
    row("Отец", ColumnField::parentPart(Father, ParentPart::FullName));
    row("Папа", ColumnField::parentPart(Father, ParentPart::FullName));
    row("Тел. отца", ColumnField::parentPart(Father, ParentPart::Phone));
    row("Сведения об отце", ColumnField::parentPart(Father, ParentPart::Information));
    row("Опекун", ColumnField::parentPart(Guardian, ParentPart::FullName));
    row("ФИО опекуна", ColumnField::parentPart(Guardian, ParentPart::FullName));
    // The number at the end picks the second guardian of the sheet. A caption without a number
    // means the first, so "ФИО опекуна" and "ФИО опекуна 2" are two groups of columns.
    row("ФИО опекуна 2", ColumnField::parentPart(Guardian, ParentPart::FullName, 2));
    row("Телефон опекуна 2", ColumnField::parentPart(Guardian, ParentPart::Phone, 2));
    row("Попечитель", ColumnField::parentPart(Trustee, ParentPart::FullName));
    row("Бабушка", ColumnField::parentPart(Grandmother, ParentPart::FullName));
    row("Телефон бабушки", ColumnField::parentPart(Grandmother, ParentPart::Phone));
    row("Дедушка", ColumnField::parentPart(Grandfather, ParentPart::FullName));
    row("Фамилия дедушки", ColumnField::parentPart(Grandfather, ParentPart::Surname));
    // What the table does not know is left out, numbered or not.
    row("№", ColumnField());
    row("Класс", ColumnField());
    row("", ColumnField());
    // A number is understood only after a parent's caption. A row of the sheet is one student, so
    // a second surname or full name of his has no field to go to.
    row("Фамилия 2", ColumnField());
    row("ФИО 2", ColumnField());
    row("2", ColumnField());
    // A known word at the start is not enough: "Имя" alone is the student's name, but the name of
    // a pet must not end up there. The caption is matched as a whole.
    row("Имя питомца", ColumnField());
    row("Телефон соседа", ColumnField());
}

void TestClassImport::captionsAreMatchedToTheirFields()
{
    QFETCH(QString, caption);
    QFETCH(ColumnField, field);
    const ColumnField got = data::fieldOfCaption(caption);
    // The parts of the field are spelled out because QCOMPARE would print no values for a type it
    // has no text form for.
    QVERIFY2(got == field, qPrintable(QStringLiteral("%1: kind %2 student %3 parent %4 #%5 part %6")
                                          .arg(caption)
                                          .arg(got.kind)
                                          .arg(got.student)
                                          .arg(got.parent)
                                          .arg(got.number)
                                          .arg(int(got.part))));
}

// Holds the writing and the reading of captions together: what classHeader() writes for a class,
// fieldOfCaption() must read back as the same field, or an exported class could not be imported
// again.
void TestClassImport::everyWrittenCaptionReadsBackAsItsField()
{
    // Two of every kind: the header of a class whose students have two
    // parents of each status.
    const std::vector<data::ParentGroup> groups =
        data::groupsFor(std::vector<int>(data::kParentKinds.size(), 2));
    QCOMPARE(groups.size(), data::kParentKinds.size() * 2);
    const std::vector<ColumnField> columns = data::classColumns(groups);
    const QStringList header = data::classHeader(groups);
    QCOMPARE(header.size(), qsizetype(columns.size()));
    // Each group adds kStoredParentParts columns after the student's own, so the header's length
    // follows from the two tables and needs no number here.
    QCOMPARE(header.size(),
             qsizetype(engine::kStudentColumns.size() + groups.size() * data::kStoredParentParts));
    QCOMPARE(header.first(), QStringLiteral("Фамилия"));
    QVERIFY(header.contains(QStringLiteral("Телефон матери")));
    QVERIFY(header.contains(QStringLiteral("Фамилия опекуна 2")));
    for (qsizetype i = 0; i < header.size(); ++i) {
        // Header and columns run in parallel, position for position. The count after it rules out
        // two columns with one caption, which could not be told apart when read.
        QVERIFY2(data::fieldOfCaption(header[i]) == columns[size_t(i)], qPrintable(header[i]));
        QCOMPARE(header.count(header[i]), 1);
    }
}

void TestClassImport::parentKindsAreTheFilesStatuses()
{
    // Every kind's status is a row the database maker writes.
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("velmora.mdb"));
    QVERIFY(testsupport::makeDatabase(path));
    const QStringList statuses = testsupport::queryColumn(
        path, QStringLiteral("SELECT Name_statutes FROM Legal_representative"));
    // The texts are compared as spelled. A kind whose status is missing from the file finds no id,
    // and its parents are marked NoSuchStatus, as happens to the trustee with facts().
    for (const data::ParentKind& kind : data::kParentKinds)
        if (kind.status) // the last kind, of no status, has none
            QVERIFY2(statuses.contains(QString::fromUtf8(kind.status)), kind.status);
}

void TestClassImport::headerRowIsFoundBelowTitleRows()
{
    const ClassImport import(
        sheetOf({{"Список учащихся 5 «А» класса"},
                 {},
                 {"Классный руководитель: Петрова Н. В.", "", "2025/2026"},
                 {"№", "ФИО", "Телефон", "Класс", "ФИО матери"},
                 {"1", "Иванов Пётр Сергеевич", "+7 916 123-45-67", "5А", "Иванова Мария Петровна"},
                 {"2", "Смирнова Анна", "", "5А"}}),
        facts());
    // Counted from 0, so this is the fourth row of the sheet, below the title, the empty row and
    // the teacher's line.
    QCOMPARE(import.headerRow(), 3);
    QCOMPARE(import.columnCount(), 5);
    QCOMPARE(import.caption(1), QStringLiteral("ФИО"));
    // A caption without a field keeps its column with an empty field, so the columns after it keep
    // their positions in the sheet.
    QVERIFY(import.field(0) == ColumnField());
    QVERIFY(import.field(1) == ColumnField::fullName());
    QVERIFY(import.field(2) == student("Phone"));
    QVERIFY(import.field(3) == ColumnField());
    QVERIFY(import.field(4) == ColumnField::parentPart(Mother, ParentPart::FullName));
    QCOMPARE(import.rowCount(), 2);
    // sheetRow counts from 1, as a user sees the sheet: the header is row 4 and the first student
    // is row 5, while row(0) and headerRow() count from 0.
    QCOMPARE(import.row(0).sheetRow, 5);
    QCOMPARE(import.row(1).sheetRow, 6);
    QCOMPARE(stored(import, 0, student("Phone")), QStringLiteral("+7 916 123-45-67"));
    QCOMPARE(import.counts().students, 2);
    // The second student's row ends before the mother's column. The missing cell counts as empty,
    // so only the first student brings a parent.
    QCOMPARE(import.counts().parents, 1);
    QCOMPARE(import.counts().problemRows, 0);
}

void TestClassImport::sheetWithoutCaptionsHasNoHeaderAndNoRows()
{
    ClassImport import(sheetOf({{"Иванов", "Пётр"}, {"Смирнова", "Анна"}}), facts());
    // No text here is a known caption, so no row qualifies as the header, and without a header
    // there are neither columns nor rows.
    QCOMPARE(import.headerRow(), -1);
    QCOMPARE(import.columnCount(), 0);
    QCOMPARE(import.rowCount(), 0);
    // The user may take a row as the header all the same.
    import.setHeaderRow(0);
    // The chosen row supplies the columns, but its texts match no field, so the two fields are set
    // by hand below.
    QCOMPARE(import.columnCount(), 2);
    import.setField(0, student("Surnames"));
    import.setField(1, student("NameST"));
    // The row taken as the header is no longer a student: of the two rows only Смирнова is left.
    QCOMPARE(import.rowCount(), 1);
    QCOMPARE(stored(import, 0, student("NameST")), QStringLiteral("Анна"));
}

void TestClassImport::fullNameIsSplitIntoTheThreeNames_data()
{
    QTest::addColumn<QString>("fullName");
    QTest::addColumn<QStringList>("names");
    QTest::addColumn<QStringList>("problems");
    QTest::newRow("three") << "Иванов Пётр Сергеевич" << QStringList{"Иванов", "Пётр", "Сергеевич"}
                           << QStringList();
    // The first word is the surname, the second the name, and all the rest the middle name, so
    // "Гасан оглы" stays whole.
    QTest::newRow("two-word middle name")
        << "Мамедов Эльчин Гасан оглы" << QStringList{"Мамедов", "Эльчин", "Гасан оглы"}
        << QStringList();
    QTest::newRow("spaces") << "  Смирнова   Анна  " << QStringList{"Смирнова", "Анна", ""}
                            << QStringList();
    // The problem is marked on the stored name, which is empty, but its sheet column is 0, that of
    // the full name the name should have come from.
    QTest::newRow("surname only") << "Петров" << QStringList{"Петров", "", ""}
                                  << QStringList{"NoName@NameST:0"};
}

void TestClassImport::fullNameIsSplitIntoTheThreeNames()
{
    QFETCH(QString, fullName);
    QFETCH(QStringList, names);
    QFETCH(QStringList, problems);
    const ClassImport import(sheetOf({{"ФИО", "Школа"}, {fullName, "Лицей №2"}}), facts());
    QCOMPARE(import.rowCount(), 1);
    // The extra parentheses keep the commas inside the braces from being taken as separate
    // arguments of the macro.
    QCOMPARE(
        (QStringList{stored(import, 0, student("Surnames")), stored(import, 0, student("NameST")),
                     stored(import, 0, student("Middle_nameS"))}),
        names);
    QCOMPARE(problemsOf(import.row(0)), problems);
}

void TestClassImport::datesAreStoredInTheProgramsForm_data()
{
    QTest::addColumn<QString>("cell");
    QTest::addColumn<QString>("stored");
    QTest::addColumn<bool>("readable");
    QTest::newRow("date cell") << "date:2025-09-01"
                               << "01.09.2025" << true;
    QTest::newRow("dd.MM.yyyy") << "01.09.2025"
                                << "01.09.2025" << true;
    // A year of two digits is read in this century: "1.9.25" becomes 01.09.2025, with day and
    // month filled up to two digits.
    QTest::newRow("d.M.yy") << "1.9.25"
                            << "01.09.2025" << true;
    QTest::newRow("yyyy-MM-dd") << "2025-09-01"
                                << "01.09.2025" << true;
    // February has no 31st day. A text that is no date is stored as it was typed and marked, so
    // the user can see what the sheet says.
    QTest::newRow("no such day") << "31.02.2025"
                                 << "31.02.2025" << false;
    QTest::newRow("words") << "с сентября"
                           << "с сентября" << false;
    // A date may be missing: an empty cell stays empty and is no problem.
    QTest::newRow("empty") << ""
                           << "" << true;
}

void TestClassImport::datesAreStoredInTheProgramsForm()
{
    QFETCH(QString, cell);
    QFETCH(QString, stored);
    QFETCH(bool, readable);
    const ClassImport import(
        sheetOf({{"Фамилия", "Имя", "Дата зачисления"}, {"Иванов", "Пётр", cell}}), facts());
    // The fetched variable "stored" hides the helper of that name; the leading :: reaches the
    // function.
    QCOMPARE(::stored(import, 0, student("Enrollment_date")), stored);
    QCOMPARE(problemsOf(import.row(0)),
             readable ? QStringList() : QStringList{"UnreadableDate@Enrollment_date:2"});
}

// Follows the columns of several parents through to the parents of a row: a group whose cells are
// all empty gives no parent, and the others come in the order of the kinds, then of their numbers.
void TestClassImport::parentGroupsBecomeParentsWithTheirStatus()
{
    const ClassImport import(
        sheetOf({{"Фамилия", "Имя", "Мать", "Телефон мамы", "Отец", "Телефон отца", "ФИО опекуна",
                  "Телефон опекуна", "ФИО опекуна 2", "Телефон опекуна 2", "Сведения о бабушке"},
                 {"Иванов", "Пётр", "Иванова Мария Петровна", "+79161234567", "", "",
                  "Сидоров Олег", "112", "Сидорова Ольга", "113", "пенсионерка"},
                 {"Смирнова", "Анна", "", "", "Смирнов Павел", ""}}),
        facts());
    QCOMPARE(import.rowCount(), 2);
    const data::ImportRow& first = import.row(0);
    // The father's columns are empty in the first row: no father.
    QCOMPARE(first.parents.size(), std::size_t(4));
    QCOMPARE(first.parents[0].group, (data::ParentGroup{Mother, 1}));
    // The full name is split as the student's is, and the values stand in the order surname, name,
    // middle name, phone, information.
    QCOMPARE(first.parents[0].values,
             (std::array<QString, 5>{"Иванова", "Мария", "Петровна", "+79161234567", ""}));
    QCOMPARE(first.parents[0].status, 1);
    QCOMPARE(first.parents[1].group, (data::ParentGroup{Guardian, 1}));
    QCOMPARE(first.parents[1].values, (std::array<QString, 5>{"Сидоров", "Олег", "", "112", ""}));
    QCOMPARE(first.parents[2].group, (data::ParentGroup{Guardian, 2}));
    QCOMPARE(first.parents[2].values, (std::array<QString, 5>{"Сидорова", "Ольга", "", "113", ""}));
    // Both guardians have the status 3. The number 2 only tells their columns apart in the sheet
    // and is no part of the status.
    QCOMPARE(first.parents[2].status, 3);
    QCOMPARE(first.parents[3].group, (data::ParentGroup{Grandmother, 1}));
    QCOMPARE(first.parents[3].status, 5);
    // A grandmother with information and no name is marked so.
    QCOMPARE(problemsOf(first), QStringList{"ParentWithoutName@Сведения о бабушке:10"});
    const data::ImportRow& second = import.row(1);
    QCOMPARE(second.parents.size(), std::size_t(1));
    QCOMPARE(second.parents[0].group, (data::ParentGroup{Father, 1}));
    QCOMPARE(second.parents[0].status, 2);
    QCOMPARE(problemsOf(second), QStringList());

    // The stored table: the student's columns, then each group's in the
    // order of the kinds.
    const std::vector<ColumnField> expected = data::classColumns(
        {{Mother, 1}, {Father, 1}, {Guardian, 1}, {Guardian, 2}, {Grandmother, 1}});
    // The father has his columns although the first row has no father: the stored columns are the
    // same for all rows.
    QVERIFY(import.storedColumns() == expected);
    QCOMPARE(stored(import, 0, ColumnField::parentPart(Guardian, ParentPart::Phone, 2)),
             QStringLiteral("113"));
    QCOMPARE(import.counts().parents, 1); // the first row has a problem: left out
}

void TestClassImport::problemsAreMarkedOnTheirRowAndCell_data()
{
    QTest::addColumn<QStringList>("cells");
    QTest::addColumn<QStringList>("problems");
    // False for a problem that bars the row altogether, such as a missing name or an unreadable
    // date. True where the row can still be written if the user chooses it: a text too long, a
    // student already in the file or twice in the sheet.
    QTest::addColumn<bool>("mayBeWritten");
    // The columns: Фамилия, Имя, Отчество, Дата зачисления, Телефон отца,
    // Фамилия отца, Попечитель.
    QTest::newRow("none") << QStringList{"Петров", "Пётр", "", "01.09.2025", "+7 1", "Петров"}
                          << QStringList() << true;
    // Lists shorter than the header leave the remaining cells empty, so a case gives only the
    // cells it is about.
    QTest::newRow("no surname") << QStringList{"", "Пётр"} << QStringList{"NoSurname@Surnames:0"}
                                << false;
    QTest::newRow("no name") << QStringList{"Петров"} << QStringList{"NoName@NameST:1"} << false;
    QTest::newRow("date") << QStringList{"Петров", "Пётр", "", "вчера"}
                          << QStringList{"UnreadableDate@Enrollment_date:3"} << false;
    // One letter more than the 50 the field takes.
    QTest::newRow("too long") << QStringList{QString(51, u'Ж'), "Пётр"}
                              << QStringList{"TooLong@Surnames:0"} << true;
    // The phone stands before the surname in this sheet, so the sheet's column 4 is not the
    // position of the stored cell; a mix-up of the two would show here.
    QTest::newRow("parent's phone too long")
        << QStringList{"Петров", "Пётр", "", "", QString(256, u'1'), "Петров"}
        << QStringList{"TooLong@Телефон отца:4"} << true;
    QTest::newRow("phone without a name")
        << QStringList{"Петров", "Пётр", "", "", "+7 1"}
        << QStringList{"ParentWithoutName@Телефон отца:4"} << false;
    // The caption "Попечитель" is a full name, which has no stored cell of its own, so the problem
    // is marked on the surname split from it. The sheet's column is still 6.
    QTest::newRow("status not in the file")
        << QStringList{"Петров", "Пётр", "", "", "", "", "Кузнецов Иван"}
        << QStringList{"NoSuchStatus@Фамилия попечителя:6"} << false;
    // Matches Иванов Иван Иванович of facts(): case and outer spaces do not count when students
    // are compared.
    QTest::newRow("in the file") << QStringList{"ИВАНОВ", "Иван", " Иванович "}
                                 << QStringList{"InFile@row:-1"} << true;
    QTest::newRow("in the file, ё for е")
        << QStringList{"Ёлкин", "Пётр", ""} << QStringList{"InFile@row:-1"} << true;
    // The same student stands in the row above in every case of this test; the later of the two
    // rows is the one marked.
    QTest::newRow("twice in the sheet")
        << QStringList{"Смирнова", "Анна"} << QStringList{"TwiceInSheet@row:-1"} << true;
}

void TestClassImport::problemsAreMarkedOnTheirRowAndCell()
{
    QFETCH(QStringList, cells);
    QFETCH(QStringList, problems);
    QFETCH(bool, mayBeWritten);
    data::ImportFacts known = facts();
    // Spelled with е throughout, so that "Ёлкин Пётр" is found only if ё is compared as е.
    known.students.insert(data::ImportFacts::nameKey("Елкин", "Петр", ""), 8);
    ClassImport import(sheetOf({{"Фамилия", "Имя", "Отчество", "Дата зачисления", "Телефон отца",
                                 "Фамилия отца", "Попечитель"},
                                {"Смирнова", "Анна"},
                                cells}),
                       known);
    QCOMPARE(import.rowCount(), 2);
    const data::ImportRow& row = import.row(1);
    QCOMPARE(row.sheetRow, 3);
    QCOMPARE(problemsOf(row), problems);
    QCOMPARE(row.mayBeWritten(), mayBeWritten);
    // The row of Смирнова has no problem of its own, so the count depends on the tested row alone,
    // even when the two rows are the same student.
    QCOMPARE(import.counts().problemRows, problems.isEmpty() ? 0 : 1);
    if (row.hasProblem(ImportProblem::InFile))
        QVERIFY(row.inFile == 7 || row.inFile == 8);
    // The first of the two rows, counted as the user sees the sheet: the header is 1, so the first
    // Смирнова is 2.
    if (row.hasProblem(ImportProblem::TwiceInSheet))
        QCOMPARE(row.sameAs, 2);
    // A problem of a cell is shown on its stored cell; a texts too long is
    // kept whole.
    for (const data::CellProblem& p : row.problems) {
        // A problem of the whole row has no cell to be looked up.
        if (p.field.kind == ColumnField::None)
            continue;
        const auto& columns = import.storedColumns();
        const int column =
            int(std::find(columns.begin(), columns.end(), p.field) - columns.begin());
        QVERIFY(column < int(columns.size()));
        QCOMPARE(import.cellProblems(1, column).size(), std::size_t(1));
        QVERIFY(!import.cellProblems(1, column).front().text.isEmpty());
        // The left side goes by the stored column, the right by the sheet's. The text is cut only
        // when it is written, so the row still shows all 51 letters here.
        if (p.problem == ImportProblem::TooLong)
            QCOMPARE(import.storedText(1, column), cells[p.column]);
    }
}

void TestClassImport::rowsWithAProblemAreLeftOutUntilChosen()
{
    ClassImport import(sheetOf({{"Фамилия", "Имя", "Отчество", "Мать"},
                                {"Иванов", "Иван", "Иванович", "Иванова Анна"},
                                {"Смирнова", "Анна", "", "Смирнова Ольга"},
                                {"Смирнова", "Анна", "", "Смирнова Ольга"},
                                {"Петров"},
                                {QString(60, u'Ж'), "Пётр"}}),
                       facts());
    // All five rows are kept, with or without problems; a problem only decides whether a row is
    // chosen at first.
    QCOMPARE(import.rowCount(), 5);
    QCOMPARE(import.isChosen(0), false); // in the file
    QCOMPARE(import.isChosen(1), true);
    QCOMPARE(import.isChosen(2), false); // twice
    QCOMPARE(import.isChosen(3), false); // no name
    QCOMPARE(import.isChosen(4), false); // too long
    QCOMPARE(import.counts().students, 1);
    QCOMPARE(import.counts().parents, 1);
    QCOMPARE(import.counts().problemRows, 4);

    QVERIFY(import.choose(0, true)); // added as a new student
    QVERIFY(import.choose(2, true));
    QVERIFY(import.choose(4, true)); // written cut
    // A student without a name cannot be written: the choice is refused with false and the row
    // stays as it was.
    QVERIFY(!import.choose(3, true));
    QCOMPARE(import.isChosen(3), false);
    // Rows 0, 1, 2 and 4. The last has no mother, so there are three parents for the four
    // students.
    QCOMPARE(import.counts().students, 4);
    QCOMPARE(import.counts().parents, 3);
    QVERIFY(import.choose(1, false));
    QCOMPARE(import.counts().students, 3);
    // Counts rows with a problem whether chosen or not, so the choices above do not change it.
    QCOMPARE(import.counts().problemRows, 4);
}

void TestClassImport::changedMatchingBuildsTheRowsAnew()
{
    ClassImport import(sheetOf({{"Фамилия", "Имя", "Примечание", "Телефон"},
                                {"Иванов", "Пётр", "+7 916", "нет"},
                                {"Смирнова", "", "", ""},
                                {"", "", "только примечание"}}),
                       facts());
    QCOMPARE(import.rowCount(), 2); // the row with only a note is empty of fields
    QVERIFY(import.field(2) == ColumnField());
    QVERIFY(import.choose(0, false));

    // The note is the phone: the phone column is left out then.
    import.setField(2, student("Phone"));
    // A field belongs to one column at a time. Setting it on column 2 takes it from column 3,
    // whose "нет" is then not read at all.
    QVERIFY(import.field(3) == ColumnField());
    // The third row's note is now a phone, so the row has something in a field and counts as a
    // student, though one without a surname or a name.
    QCOMPARE(import.rowCount(), 3);
    QCOMPARE(stored(import, 0, student("Phone")), QStringLiteral("+7 916"));
    // The rows are built anew, but the choice made before the matching changed still holds for
    // this row.
    QCOMPARE(import.isChosen(0), false); // the user's choice kept
    QCOMPARE(problemsOf(import.row(2)), (QStringList{"NoSurname@Surnames:0", "NoName@NameST:1"}));

    // The name left out: every row lacks it.
    import.setField(1, ColumnField());
    QCOMPARE(import.counts().problemRows, 3);
    QCOMPARE(import.isChosen(0), false);
    // No column of the sheet gives the name any more, so the problem has column -1; the stored
    // name cell it is marked on is still there.
    QCOMPARE(problemsOf(import.row(0)), QStringList{"NoName@NameST:-1"});
}

// Makes the database once and copies it for each call, into a folder of its own, so that one
// test's file and copies do not meet another's. An empty path means failure; callers check for it
// before going on.
QString TestClassImport::makeFile()
{
    if (m_template.isEmpty()) {
        m_template = m_dir.filePath(QStringLiteral("template.mdb"));
        if (!testsupport::makeDatabase(m_template))
            return {};
    }
    const QString folder = m_dir.filePath(QString::number(++m_files));
    QDir().mkpath(folder);
    const QString path = folder + QStringLiteral("/velmora.mdb");
    QFile::copy(m_template, path);
    // QFile::copy() takes over the permissions of the source, so the copy is made writable here
    // whatever the template had.
    QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner);
    return path;
}

// An error while connecting is left to the caller, which runs this inside VERIFY_ENGINE.
std::unique_ptr<data::DatabaseConnection> TestClassImport::connect(const QString& path)
{
    auto db = std::make_unique<data::DatabaseConnection>(QStringLiteral("adoc"),
                                                         testsupport::settingsFor(path));
    db->connect();
    return db;
}

void TestClassImport::factsAreReadFromTheFile()
{
    const QString path = makeFile();
    QVERIFY(!path.isEmpty());
    // Prepares two cases at once: a student whose middle name is NULL and whose surname has ё, and
    // a file whose guardian status has been renamed.
    QVERIFY(testsupport::execSql(
        path, QStringLiteral("INSERT INTO Student (Surnames, NameST, Middle_nameS) VALUES "
                             "('Ёлкин', 'Олег', NULL);"
                             "UPDATE Legal_representative SET Name_statutes = 'Мачеха' "
                             "WHERE Name_statutes = 'Опекун'")));
    std::unique_ptr<data::DatabaseConnection> db;
    VERIFY_ENGINE(db = connect(path));
    data::ImportFacts read;
    VERIFY_ENGINE(read = data::ImportFacts::read(db->engine()));
    QCOMPARE(read.statuses.value(QStringLiteral("Мать")),
             querySql(path, "SELECT ID FROM Legal_representative WHERE Name_statutes = 'Мать'")
                 .toLongLong());
    // The statuses come from this file, not from a fixed list: after the renaming there is no id
    // for a guardian.
    QVERIFY(!read.statuses.contains(QStringLiteral("Опекун")));
    // The NULL middle name gives the same key as an empty one, and case and ё do not count, so
    // "елкин ОЛЕГ" finds the student.
    QCOMPARE(read.students.value(data::ImportFacts::nameKey("елкин", "ОЛЕГ", "")),
             querySql(path, "SELECT ID FROM Student WHERE Surnames = 'Ёлкин'").toLongLong());
    // The sizes facts() gives by hand, read here from a real file; if the database maker changes a
    // field, both places have to follow.
    QCOMPARE(read.parentSizes, (std::array<int, 5>{50, 50, 50, 255, 50}));
}

void TestClassImport::chosenRowsAreWrittenWithTheirParentsAndCopies()
{
    const QString path = makeFile();
    QVERIFY(!path.isEmpty());
    std::unique_ptr<data::DatabaseConnection> db;
    VERIFY_ENGINE(db = connect(path));
    data::ImportFacts read;
    VERIFY_ENGINE(read = data::ImportFacts::read(db->engine()));
    ClassImport import(
        sheetOf({{"ФИО", "Дата зачисления", "ФИО матери", "Телефон матери", "ФИО опекуна",
                  "ФИО опекуна 2"},
                 {"Иванов Пётр Сергеевич", "1.9.25", "Иванова Мария", "+7 916", "Сидоров Олег",
                  "Сидорова Ольга"},
                 {"Петров"},
                 {QString(55, u'Ж') + QStringLiteral(" Анна"), "", "", "", "Кузнецов Иван Ильич"}}),
        read);
    // Row 2 has only a text too long and may be chosen. Row 1, "Петров", has no name and stays
    // out, which leaves two students to write.
    QVERIFY(import.choose(2, true)); // written cut
    std::vector<std::pair<int, int>> told;
    data::ImportResult result;
    VERIFY_ENGINE(result = import.write(*db, [&told](int done, int total) {
        told.emplace_back(done, total);
        return true;
    }));
    QVERIFY(!result.cancelled);
    QCOMPARE(result.students.size(), std::size_t(2));
    // The progress is told before the first student, as 0 of 2, and after the last, as 2 of 2; the
    // total counts only the chosen rows.
    QCOMPARE(told.front(), std::make_pair(0, 2));
    QCOMPARE(told.back(), std::make_pair(2, 2));

    // The ids of the new students in the order of their rows: Иванов first, then the one whose
    // surname is cut.
    const QString first = QString::number(result.students[0]);
    QCOMPARE(querySql(path, "SELECT count(*) FROM Student"), QStringLiteral("2"));
    // In SQL, joining with || gives NULL as soon as one part is NULL. The expected text ending in
    // "|" therefore also shows that the missing phone was stored as an empty text.
    QCOMPARE(querySql(path, QStringLiteral("SELECT Surnames || '|' || NameST || '|' || "
                                           "Middle_nameS || '|' || Enrollment_date || '|' || "
                                           "Phone FROM Student WHERE ID = ") +
                                first),
             QStringLiteral("Иванов|Пётр|Сергеевич|01.09.2025|"));
    const QString guardian =
        querySql(path, "SELECT ID FROM Legal_representative WHERE Name_statutes = 'Опекун'");
    // Ordered by ID, the parents come out as they were inserted: the mother, then the guardians 1
    // and 2, who share one status id.
    QCOMPARE(testsupport::queryColumn(path, QStringLiteral("SELECT SurnameP || '|' || NameP || '|' "
                                                           "|| Phohe || '|' || ID_legal FROM "
                                                           "Parents WHERE ID_stud = ") +
                                                first + QStringLiteral(" ORDER BY ID")),
             (QStringList{"Иванова|Мария|+7 916|" +
                              querySql(path, "SELECT ID FROM Legal_representative WHERE "
                                             "Name_statutes = 'Мать'"),
                          "Сидоров|Олег||" + guardian, "Сидорова|Ольга||" + guardian}));
    // The text too long is cut to the field's size.
    QCOMPARE(querySql(path, QStringLiteral("SELECT Surnames FROM Student WHERE ID = ") +
                                QString::number(result.students[1])),
             QString(50, u'Ж'));
    // Three parents of the first student and one of the second.
    QCOMPARE(querySql(path, "SELECT count(*) FROM Parents"), QStringLiteral("4"));

    // The day's copy and the copy before the import hold the file as it was.
    db->backup().finishDayCopy();
    // Listed only after finishDayCopy(), so that the day's copy is complete when the folder is
    // read.
    const QDir folder(data::DailyBackup::folderFor(path));
    const QStringList copies = folder.entryList(QDir::Files, QDir::Name);
    QCOMPARE(copies.size(), 2);
    QVERIFY2(copies.first().endsWith(QStringLiteral("-before-import.mdb")),
             qPrintable(copies.first()));
    QCOMPARE(copies.last(),
             QStringLiteral("velmora-%1.mdb").arg(QDate::currentDate().toString(Qt::ISODate)));
    // Neither copy has a student, so both hold the file as it was before the first row was
    // written, and either can bring it back.
    for (const QString& copy : copies)
        QCOMPARE(querySql(folder.filePath(copy), "SELECT count(*) FROM Student"),
                 QStringLiteral("0"));
}

void TestClassImport::failureMidWayWritesNothingAndNamesTheRow()
{
    const QString path = makeFile();
    QVERIFY(!path.isEmpty());
    // The file refuses the third student's mother.
    QVERIFY(testsupport::execSql(
        path, QStringLiteral("CREATE TRIGGER refuse BEFORE INSERT ON Parents WHEN "
                             "NEW.SurnameP = 'Сбоева' BEGIN SELECT RAISE(ABORT, 'refused'); END")));
    std::unique_ptr<data::DatabaseConnection> db;
    VERIFY_ENGINE(db = connect(path));
    data::ImportFacts read;
    VERIFY_ENGINE(read = data::ImportFacts::read(db->engine()));
    // With the title in row 1 and the captions in row 2, the student with the refused mother is
    // row 5, the number the message must give.
    const ClassImport import(sheetOf({{"Список"},
                                      {"Фамилия", "Имя", "Мать"},
                                      {"Иванов", "Пётр", "Иванова Мария"},
                                      {"Петров", "Иван", "Петрова Анна"},
                                      {"Сбоев", "Олег", "Сбоева Ольга"},
                                      {"Смирнов", "Павел"}}),
                             read);
    // The message has to carry three things: the row as the user counts it, the database's own
    // reason "refused", and that nothing was kept.
    EXPECT_ENGINE_ERROR(import.write(*db),
                        QStringLiteral("Row 5 of the sheet could not be written: refused. Nothing "
                                       "was imported"));
    // Two whole families come before the failing row, so empty tables here show that the
    // transaction was undone as a whole.
    QCOMPARE(querySql(path, "SELECT count(*) FROM Student"), QStringLiteral("0"));
    QCOMPARE(querySql(path, "SELECT count(*) FROM Parents"), QStringLiteral("0"));
}

void TestClassImport::cancelLeavesTheFileAsItWas()
{
    const QString path = makeFile();
    QVERIFY(!path.isEmpty());
    std::unique_ptr<data::DatabaseConnection> db;
    VERIFY_ENGINE(db = connect(path));
    data::ImportFacts read;
    VERIFY_ENGINE(read = data::ImportFacts::read(db->engine()));
    std::vector<QStringList> rows{{"Фамилия", "Имя", "Мать", "Отец"}};
    // The numbers make every student a different one; equal names would be marked TwiceInSheet and
    // left out, and the total would not reach 3000.
    for (int i = 0; i < 3000; ++i)
        rows.push_back({QStringLiteral("Ученик%1").arg(i), QStringLiteral("Имя"),
                        QStringLiteral("Мать%1").arg(i), QStringLiteral("Отец%1").arg(i)});
    const ClassImport import(sheetOf(rows), read);
    const QByteArray before = testsupport::fileContents(path);
    QVERIFY(!before.isEmpty());
    // Cancelled when every row is written but not yet kept.
    int last = -1;
    // Starting from last = -1, the first call with 0 is no step back; any later call with a
    // smaller number than the one before sets the flag for good.
    bool backwards = false;
    data::ImportResult result;
    VERIFY_ENGINE(result = import.write(*db, [&last, &backwards](int done, int total) {
        backwards = backwards || done < last;
        last = done;
        // True means go on. Only the call with 3000 of 3000 gives false, so the cancel comes at
        // the last moment it can still be heeded.
        return done < total;
    }));
    QCOMPARE(last, 3000);
    QVERIFY(!backwards);
    QVERIFY(result.cancelled);
    QVERIFY(result.students.empty());
    QCOMPARE(querySql(path, "SELECT count(*) FROM Student"), QStringLiteral("0"));
    // Goes further than empty tables: the file must have the same bytes as before, so a cancelled
    // import leaves no trace in it.
    QVERIFY(testsupport::fileContents(path) == before);
}

void TestClassImport::importWithoutItsCopyWritesNothing()
{
    const QString path = makeFile();
    QVERIFY(!path.isEmpty());
    // A plain file takes the place of the folder for the copies, so the folder cannot be made.
    // Opening it for writing creates it, and closing it leaves it there, empty.
    QFile blocker(data::DailyBackup::folderFor(path));
    QVERIFY(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    std::unique_ptr<data::DatabaseConnection> db;
    VERIFY_ENGINE(db = connect(path));
    data::ImportFacts read;
    VERIFY_ENGINE(read = data::ImportFacts::read(db->engine()));
    const ClassImport import(sheetOf({{"Фамилия", "Имя"}, {"Иванов", "Пётр"}}), read);
    // Connecting and reading work all the same; it is write() that refuses, because it has to have
    // its copy before it changes the file.
    EXPECT_ENGINE_ERROR(import.write(*db),
                        QStringLiteral("No copy of the file could be made before the import: the "
                                       "folder '%1' cannot be made: a file of that name is in the "
                                       "way. Nothing was imported")
                            .arg(data::DailyBackup::folderFor(path)));
    QCOMPARE(querySql(path, "SELECT count(*) FROM Student"), QStringLiteral("0"));
}

// Runs the tests with a QCoreApplication, so no display is needed. The moc file is included after
// it because the class with Q_OBJECT is declared in this source and not in a header.
QTEST_GUILESS_MAIN(TestClassImport)
#include "tst_classimport.moc"
