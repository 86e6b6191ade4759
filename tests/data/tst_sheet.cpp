// The spreadsheet readers: .xlsx and .ods made by two writers (openpyxl and
// LibreOffice, files/make_sheets.py), CSV in each encoding and delimiter,
// read into the same cells as their program shows them, dates as dates; the
// first sheet or another; progress told and obeyed; a damaged, cut short or
// foreign file, a sheet that is not there, refused with a message naming the
// file, and nothing returned.

#include "EngineError.h"
#include "Sheet.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using data::Sheet;
using data::SheetCell;

namespace {

// SHEET_FILES has to be a string literal, since the compiler joins it to "/". The name is widened
// byte by byte as Latin-1, so a file that must be found on disk needs an ASCII name.
QString file(const char* name)
{
    return QStringLiteral(SHEET_FILES "/") + QLatin1String(name);
}

// A row of the expected cells: a text, or a date as D(y, m, d).
struct Expected
{
    QString text;
    QDate date;
    // Left implicit, so that the tables below can mix bare literals and dates. The date stays
    // null, so a cell read as a date where text is expected fails the comparison.
    Expected(const char* t) : text(QString::fromUtf8(t)) {}
    // A date also fixes the text expected beside it: QDate(2013, 9, 1) asks for "01.09.2013" as
    // well as the date itself.
    Expected(QDate d) : text(d.toString(QStringLiteral("dd.MM.yyyy"))), date(d) {}
};
using Rows = std::vector<std::vector<Expected>>;

// The second sheet of every workbook, as make_sheets.py writes it.
const Rows& classRows()
{
    // Row lengths matter. An empty text between filled cells holds its column, while a row that
    // ends early, like the second pupil's with six cells of seven, expects no cell after its last
    // value. The bare braces are a blank row that must be kept, because rows follow it. The three
    // equal rows and the double blank in the last address are there for formats that store repeats
    // as a count.
    static const Rows rows{
        {"Фамилия", "Имя", "Отчество", "Дата рождения", "Телефон", "Средний балл", "Адрес"},
        {"Иванов", "Пётр", "Сергеевич", QDate(2013, 9, 1), "+7 916 123-45-67", "4.5",
         "г. Москва,\nул. Ленина, д. 1"},
        {"Смирнова", "Анна", "", QDate(2014, 2, 28), "79161234567", "5"},
        {},
        {"Ёлкин", "Олег", "Олегович", "", "нет", "нет", "нет"},
        {"Ёлкин", "Олег", "Олегович", "", "нет", "нет", "нет"},
        {"Ёлкин", "Олег", "Олегович", "", "нет", "нет", "нет"},
        {"Яковлев", "", "", "", "", "", "д. 7,  кв. 2"},
    };
    return rows;
}

// The rows of every CSV file of ours.
const Rows& csvRows()
{
    // The address needs quoting in any of the files, for its line break and its doubled quotes.
    // "4,5" needs it only where the comma is the delimiter, and must stay one cell there.
    static const Rows rows{
        {"Фамилия", "Имя", "Адрес"},
        {"Иванов", "Пётр", "г. Москва,\nул. \"Ленина\""},
        {},
        {"Смирнова", "Анна", "4,5"},
    };
    return rows;
}

// Puts a row into one string, so that a failed comparison prints the whole row. The "date " prefix
// keeps a real date apart from a text that merely looks like one.
QString shown(const std::vector<SheetCell>& row)
{
    QStringList cells;
    for (const SheetCell& c : row)
        cells << (c.date.isValid() ? QStringLiteral("date ") + c.date.toString(Qt::ISODate)
                                   : c.text);
    return cells.join(QStringLiteral(" | "));
}

// Must build its string exactly as the overload above does, since compareRows() compares the two
// results.
QString shown(const std::vector<Expected>& row)
{
    QStringList cells;
    for (const Expected& c : row)
        cells << (c.date.isValid() ? QStringLiteral("date ") + c.date.toString(Qt::ISODate)
                                   : c.text);
    return cells.join(QStringLiteral(" | "));
}

// Compares row by row, text and date of each cell.
void compareRows(const Sheet& sheet, const Rows& expected)
{
    // QCOMPARE leaves this function on a mismatch, so the loop never indexes past the rows that
    // were read. It does not leave the calling test, which goes on to its next line.
    QCOMPARE(sheet.rows.size(), expected.size());
    for (std::size_t r = 0; r < expected.size(); ++r) {
        // A missing or extra cell changes the number of separators, so a row of the wrong length
        // normally fails here, before its cells are indexed one by one.
        QCOMPARE(shown(sheet.rows[r]), shown(expected[r]));
        for (std::size_t c = 0; c < expected[r].size(); ++c) {
            // Not a repeat of the row check: for a date cell the row string holds only the date,
            // so its text is compared only here.
            QCOMPARE(sheet.rows[r][c].text, expected[r][c].text);
            QCOMPARE(sheet.rows[r][c].date, expected[r][c].date);
        }
    }
}

// Turns the outcome into a string the caller can compare. The sheet is passed by reference so that
// the caller can look afterwards at what a failed read did to it.
QString readError(const QString& path, int index, Sheet& sheet)
{
    try {
        data::readSheet(path, index, sheet);
    } catch (const engine::EngineError& e) {
        return e.message();
    }
    return QStringLiteral("(no error)");
}

} // namespace

// Qt Test runs a slot once for each row added by the slot of the same name ending in _data, so the
// two must be renamed together. The class has no data members: a case passes nothing to the next.
class TestSheet : public QObject
{
    Q_OBJECT

private slots:
    void workbooksOfBothWritersGiveTheCellsShown_data();
    void workbooksOfBothWritersGiveTheCellsShown();
    void firstSheetByDefaultWithoutItsTrailingEmptyRows_data();
    void firstSheetByDefaultWithoutItsTrailingEmptyRows();
    void csvEncodingAndDelimiterAreFoundFromTheFile_data();
    void csvEncodingAndDelimiterAreFoundFromTheFile();
    void csvOfLibreOfficeInWindows1251();
    void kindIsFoundFromTheContentNotTheName();
    void badFileIsRefusedNamingItAndNothingIsReturned_data();
    void badFileIsRefusedNamingItAndNothingIsReturned();
    void progressIsToldAndStopsTheReading();
};

void TestSheet::workbooksOfBothWritersGiveTheCellsShown_data()
{
    QTest::addColumn<QString>("path");
    // Inline texts, the built-in date format and one of the file's own.
    QTest::newRow("xlsx by openpyxl") << file("openpyxl.xlsx");
    // Its dates are counted from 1904.
    QTest::newRow("xlsx by openpyxl, 1904 dates") << file("openpyxl-1904.xlsx");
    // Shared texts, styles of LibreOffice's own.
    QTest::newRow("xlsx by LibreOffice") << file("libreoffice.xlsx");
    // Equal neighbouring cells written once with a count, a run of blanks.
    QTest::newRow("ods by LibreOffice") << file("libreoffice.ods");
    // Equal rows written once with a count.
    QTest::newRow("ods with repeated rows") << file("repeated-rows.ods");
}

void TestSheet::workbooksOfBothWritersGiveTheCellsShown()
{
    // QFETCH finds the column by this name and type at run time, so both must match addColumn() in
    // the _data slot.
    QFETCH(QString, path);
    QCOMPARE(data::sheetNames(path),
             QStringList({QStringLiteral("Пояснения"), QStringLiteral("Класс 5А")}));
    Sheet sheet;
    // Sheets are counted from 0, so 1 is the second name in the list above.
    QVERIFY(data::readSheet(path, 1, sheet));
    QCOMPARE(sheet.name, QStringLiteral("Класс 5А"));
    // One table serves every writer. For the 1904 workbook this also checks the day count's base:
    // taking it for 1900 would move the dates by 1462 days.
    compareRows(sheet, classRows());
}

void TestSheet::firstSheetByDefaultWithoutItsTrailingEmptyRows_data()
{
    QTest::addColumn<QString>("path");
    QTest::newRow("xlsx") << file("libreoffice.xlsx");
    // Its last row is an empty one repeated to the sheet's end.
    QTest::newRow("ods") << file("libreoffice.ods");
}

void TestSheet::firstSheetByDefaultWithoutItsTrailingEmptyRows()
{
    QFETCH(QString, path);
    Sheet sheet;
    QVERIFY(data::readSheet(path, 0, sheet));
    QCOMPARE(sheet.name, QStringLiteral("Пояснения"));
    // One row of one cell is the whole sheet, so even a single empty row left at the end fails the
    // size check.
    compareRows(sheet, {{"Список класса на 1 сентября"}});
}

void TestSheet::csvEncodingAndDelimiterAreFoundFromTheFile_data()
{
    QTest::addColumn<QString>("name");
    QTest::newRow("UTF-8 with its mark, semicolons") << "utf8-bom-semicolon";
    QTest::newRow("UTF-8, commas, LF") << "utf8-comma";
    QTest::newRow("UTF-8, tabs") << "utf8-tab";
    QTest::newRow("Windows-1251, semicolons") << "cp1251-semicolon";
}

void TestSheet::csvEncodingAndDelimiterAreFoundFromTheFile()
{
    QFETCH(QString, name);
    const QString path = QStringLiteral(SHEET_FILES "/") + name + QStringLiteral(".csv");
    // A CSV file holds no sheet name, so its one sheet is expected to bear the file's name without
    // ".csv".
    QCOMPARE(data::sheetNames(path), QStringList(name));
    Sheet sheet;
    QVERIFY(data::readSheet(path, 0, sheet));
    QCOMPARE(sheet.name, name);
    compareRows(sheet, csvRows());
}

void TestSheet::csvOfLibreOfficeInWindows1251()
{
    Sheet sheet;
    QVERIFY(data::readSheet(file("libreoffice-cp1251.csv"), 0, sheet));
    // A copy, because classRows() returns a shared constant table that other cases compare with.
    Rows expected = classRows();
    // A CSV file holds the dates as LibreOffice showed them, as text.
    expected[1][3] = "09/01/2013";
    // Assigning a literal replaces the whole cell, so the date copied from classRows() becomes
    // null and only text is expected. The month comes first: 02/28 is 28 February.
    expected[2][3] = "02/28/2014";
    compareRows(sheet, expected);
}

void TestSheet::kindIsFoundFromTheContentNotTheName()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString workbook = dir.filePath(QStringLiteral("класс.csv"));
    const QString text = dir.filePath(QStringLiteral("список.xlsx"));
    QVERIFY(QFile::copy(file("libreoffice.ods"), workbook));
    QVERIFY(QFile::copy(file("utf8-comma.csv"), text));
    Sheet sheet;
    // Index 1 exists only if the file is taken for a workbook; read as CSV, as its name suggests,
    // it would have one sheet and be refused.
    QVERIFY(data::readSheet(workbook, 1, sheet));
    compareRows(sheet, classRows());
    QVERIFY(data::readSheet(text, 0, sheet));
    compareRows(sheet, csvRows());
}

void TestSheet::badFileIsRefusedNamingItAndNothingIsReturned_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<int>("index");
    QTest::addColumn<QString>("message"); // after "The file 'PATH' "
    QTest::addColumn<bool>("namesToo");   // sheetNames() refuses it as well

    QTest::newRow("missing") << file("нет-такого.xlsx") << 0 << "cannot be read: it is not there"
                             << true;
    QTest::newRow("folder") << QStringLiteral(SHEET_FILES) << 0 << "cannot be read: it is a folder"
                            << true;
    // Index 1 leads to the damaged part, sheet2.xml. The names can still be listed, hence false in
    // the last column.
    QTest::newRow("damaged zip") << file("damaged.xlsx") << 1
                                 << "is damaged: a part of it cannot be unpacked (the part "
                                    "'xl/worksheets/sheet2.xml')"
                                 << false;
    QTest::newRow("cut short") << file("truncated.xlsx") << 0
                               << "is damaged: its zip archive is cut short or broken" << true;
    QTest::newRow("empty, named .xlsx")
        << file("empty.xlsx") << 0 << "is damaged: its zip archive is cut short or broken" << true;
    QTest::newRow("not well-formed") << file("not-well-formed.xlsx") << 0
                                     << "is damaged: its part 'xl/workbook.xml' is not "
                                        "well-formed XML (line 1, column 24)"
                                     << true;
    QTest::newRow("PDF named .xlsx")
        << file("pdf-renamed.xlsx") << 0 << "is not a spreadsheet (.xlsx, .ods or .csv)" << true;
    QTest::newRow("zip without a workbook")
        << file("no-workbook.xlsx") << 0
        << "is not a spreadsheet (.xlsx, .ods or .csv): it is a zip archive without a workbook"
        << true;
    QTest::newRow("zip bomb") << file("bomb.xlsx") << 0
                              << "is too large to read: its parts unpack to more than 256 MB"
                              << false;
    QTest::newRow("CSV quote left open")
        << file("unclosed-quote.csv") << 0 << "is damaged: a quoted cell in its row 2 is not closed"
        << false;
    // Messages count sheets from 1 while the index counts from 0, so index 2 is reported as number
    // 3, and -1 below as number 0.
    QTest::newRow("xlsx sheet past the last")
        << file("openpyxl.xlsx") << 2 << "has no sheet number 3: it has 2 sheets" << false;
    QTest::newRow("ods sheet past the last")
        << file("libreoffice.ods") << 2 << "has no sheet number 3: it has 2 sheets" << false;
    QTest::newRow("negative sheet")
        << file("libreoffice.ods") << -1 << "has no sheet number 0: it has 2 sheets" << false;
    QTest::newRow("CSV second sheet")
        << file("utf8-comma.csv") << 1 << "has no sheet number 2: it has one sheet" << false;
}

void TestSheet::badFileIsRefusedNamingItAndNothingIsReturned()
{
    QFETCH(QString, path);
    QFETCH(int, index);
    QFETCH(QString, message);
    QFETCH(bool, namesToo);
    // Both values go in with one arg() call, so a "%1" or "%2" inside the path would not be taken
    // for a place to fill.
    const QString expected = QStringLiteral("The file '%1' %2").arg(path, message);

    // Filled beforehand, so that a read which clears the sheet or stores part of its result before
    // failing is noticed.
    Sheet sheet{QStringLiteral("before"), {{SheetCell{QStringLiteral("kept"), {}}}}};
    QCOMPARE(readError(path, index, sheet), expected);
    QCOMPARE(sheet.name, QStringLiteral("before"));
    QCOMPARE(sheet.rows.size(), std::size_t(1));

    QString namesError = QStringLiteral("(no error)");
    try {
        data::sheetNames(path);
    } catch (const engine::EngineError& e) {
        namesError = e.message();
    }
    // The rows with false hold faults met only when a sheet is read, so listing the names must
    // succeed there.
    if (namesToo)
        QCOMPARE(namesError, expected);
    else
        QCOMPARE(namesError, QStringLiteral("(no error)"));
}

void TestSheet::progressIsToldAndStopsTheReading()
{
    // Long enough to read for the progress to be told several times.
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("большой.csv"));
    constexpr int kRows = 300000;
    {
        QByteArray text;
        for (int i = 0; i < kRows; ++i)
            text += "Иванов;Пётр;" + QByteArray::number(i) + '\n';
        // Declared inside the block so that its destructor closes the file, writing out what is
        // buffered, before readSheet() opens it.
        QFile out(path);
        QVERIFY(out.open(QIODevice::WriteOnly));
        QCOMPARE(out.write(text), text.size());
    }

    std::vector<int> told;
    Sheet sheet;
    QVERIFY(data::readSheet(path, 0, sheet, [&](int rows) {
        told.push_back(rows);
        return true;
    }));
    QCOMPARE(sheet.rows.size(), std::size_t(kRows));
    QCOMPARE(sheet.rows.back().size(), std::size_t(3));
    // The third cell carries the row's own number, so the last must read "299999"; a lost or
    // doubled row near the end would show.
    QCOMPARE(sheet.rows.back()[2].text, QString::number(kRows - 1));
    QVERIFY2(told.size() >= 2, qPrintable(QString::number(told.size())));
    // The counts may repeat but never go down, and, by the next check, start above zero and stay
    // within the rows there are.
    QVERIFY(std::is_sorted(told.begin(), told.end()));
    QVERIFY(told.front() > 0 && told.back() <= kRows);

    Sheet stopped{QStringLiteral("before"), {}};
    int calls = 0;
    // Stopping is not an error: the call returns false without throwing. The first refusal must be
    // enough, so the callback runs once and the sheet stays as it was.
    QVERIFY(!data::readSheet(path, 0, stopped, [&](int) {
        ++calls;
        return false;
    }));
    QCOMPARE(calls, 1);
    QCOMPARE(stopped.name, QStringLiteral("before"));
    QVERIFY(stopped.rows.empty());
}

// Runs the tests without a GUI application, so no display is needed. The include after it brings
// in moc's code, which a Q_OBJECT class defined in a .cpp file needs below its definition.
QTEST_GUILESS_MAIN(TestSheet)
#include "tst_sheet.moc"
