// What the reports say, read from a small group through the engine's row
// reader: each report's content and order, the CSV as a spreadsheet reads it
// back, the CSV writer's quoting and its failures, the .xlsx workbook as a
// second, independent reader (openpyxl) and LibreOffice read it back with
// each cell's type, and the row reader itself.

#include "ClassColumns.h"
#include "ClassExport.h"
#include "ClassImport.h"
#include "ClassListReport.h"
#include "Connection.h"
#include "CsvWriter.h"
#include "DatabaseConnection.h"
#include "EngineError.h"
#include "NameOrder.h"
#include "ReportCatalog.h"
#include "ReportFixture.h"
#include "RowReader.h"
#include "RowsByKey.h"
#include "Sheet.h"
#include "StudentColumns.h"
#include "TestSupport.h"
#include "XlsxWriter.h"

#include <QBuffer>
#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocale>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <functional>
#include <memory>
#include <optional>

using reports::ReportKind;
using testsupport::execSql;

namespace {

// A report's blocks as lines: "# heading" for each block that has one, then
// its rows with "|" between the cells.
class Lines : public reports::BlockSink
{
public:
    // The block number and the third argument are ignored, so what the tests compare is the
    // headings and the rows' text, not what else a block is announced with.
    void begin(int, const QString& heading, reports::Cells) override
    {
        // A block without a heading adds no line of its own, which is why the expected class list
        // consists of rows alone.
        if (!heading.isEmpty())
            lines << QStringLiteral("# ") + heading;
    }
    void row(reports::Cells cells) override
    {
        // Cells arrive as views of UTF-8 bytes with a length. Converting them here copies the
        // text, so `lines` stays valid after the call returns.
        QStringList row;
        for (const std::string_view cell : cells)
            row << QString::fromUtf8(cell.data(), qsizetype(cell.size()));
        // Blank cells still get their separators: nine cells of which the first three are filled
        // read "1|Абрамова|Яна||||||", with eight bars. A missing or extra cell therefore changes
        // the line.
        lines << row.join(u'|');
    }
    QStringList lines;
};

// The rows of a CSV text as RFC 4180 reads them.
QList<QStringList> parseCsv(const QString& text, QString* error)
{
    // One pass over the characters: `cell` gathers the current cell, a comma moves it to `row`, a
    // CR LF moves `row` to `rows`. `error` is written only on failure, so callers must pass an
    // empty string and test it afterwards.
    QList<QStringList> rows;
    QStringList row;
    QString cell;
    bool quoted = false;
    // Tells a quote that opens a cell from one in the middle of it. In `ab"c` the quote comes when
    // the cell has started, so it is reported as stray instead of opening a quoted part.
    bool cellStarted = false;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (quoted) {
            // Two quotes inside a quoted cell stand for one. `"""Эрудит"""` opens with the first
            // quote, takes the next pair as a quote character, then the word, then another pair,
            // and the last quote closes the cell. The test for a pair must come before the test
            // for a closing quote.
            if (c == u'"' && i + 1 < text.size() && text.at(i + 1) == u'"') {
                cell += u'"';
                ++i;
            } else if (c == u'"') {
                quoted = false;
            } else {
                // Commas and line breaks inside quotes are part of the cell, so an address of two
                // lines stays one cell.
                cell += c;
            }
        } else if (c == u'"' && !cellStarted) {
            quoted = true;
            cellStarted = true;
        } else if (c == u',') {
            // The cell is added even when blank: `a,,b` gives three cells.
            row << cell;
            cell.clear();
            cellStarted = false;
        } else if (c == u'\r' && i + 1 < text.size() && text.at(i + 1) == u'\n') {
            // The last cell of a line has no comma after it, so the line's end has to add it. `a,`
            // with CR LF after it gives two cells, the second blank.
            row << cell;
            rows << row;
            row.clear();
            cell.clear();
            cellStarted = false;
            // Steps over the LF of the pair; otherwise the next round would meet it alone and
            // report a stray line break.
            ++i;
        } else if (c == u'"' || c == u'\r' || c == u'\n') {
            *error = QStringLiteral("stray %1 at %2 outside quotes")
                         .arg(c == u'"' ? QStringLiteral("quote") : QStringLiteral("line break"))
                         .arg(i);
            // Parsing stops at the first stray character, with just the rows completed before it.
            return rows;
        } else {
            cell += c;
            cellStarted = true;
        }
    }
    // After a final CR LF both `row` and `cell` are empty, so something left in either means the
    // text broke off. `a,b` without a line end leaves `a` in the row and `b` in the cell. An empty
    // text gives no rows and no error.
    if (quoted)
        *error = QStringLiteral("a quoted cell is not closed");
    else if (!row.isEmpty() || !cell.isEmpty())
        *error = QStringLiteral("the last line has no CR LF");
    return rows;
}

// The sheets of the workbook at `path` as openpyxl reads them
// (read_xlsx.py): name, frozen cell, filter, the first row's boldness, the
// columns' widths and the rows, each cell "s:" text, "n:" number, "d:" date as
// its Russian format shows it. Empty, with `error` set, when it cannot.
QJsonArray readWorkbook(const QString& path, QString* error)
{
    QProcess p;
    // PYTHON3 and READ_XLSX must expand to string literals, since QStringLiteral takes nothing
    // else.
    p.start(QStringLiteral(PYTHON3), {QStringLiteral(READ_XLSX), path});
    // The three tests cover different failures: a process that did not start or is not done within
    // 60 seconds, one that crashed, and one that ended with an error code. The exit code means
    // something only after a normal exit, so the status is tested first.
    if (!p.waitForFinished(60000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
        *error = QStringLiteral("read_xlsx.py failed (python3-openpyxl is needed): ") +
                 QString::fromUtf8(p.readAllStandardError());
        return {};
    }
    QJsonParseError parse;
    // Text that is no JSON gives a null document. Its object is empty and so is the array taken
    // from it, so the function then returns an empty array with the parser's message in `error`.
    const QJsonDocument doc = QJsonDocument::fromJson(p.readAllStandardOutput(), &parse);
    if (doc.isNull())
        *error = parse.errorString();
    return doc.object().value(QStringLiteral("sheets")).toArray();
}

// The value of a cell as read_xlsx.py gives it, without its type.
QString shownValue(const QString& token)
{
    // Cuts at the first colon only, so "d:20.05.2024 09:30" keeps its time. A blank cell has no
    // colon: indexOf() gives -1, the cut starts at 0 and the token stays blank.
    return token.mid(token.indexOf(u':') + 1);
}

// A device that takes nothing, as a full disk does.
class FullDevice : public QIODevice
{
public:
    // Opened at once, because QIODevice passes data to writeData() only when the device is open
    // for writing.
    FullDevice() { open(QIODevice::WriteOnly); }

protected:
    // Reading is not used here, but QIODevice declares this function pure virtual, so the class
    // could not be instantiated without it.
    qint64 readData(char*, qint64) override { return -1; }
    qint64 writeData(const char*, qint64) override
    {
        // This text is what the writers' messages are expected to end with in the two tests of
        // failing writes. The -1 is QIODevice's sign for an error.
        setErrorString(QStringLiteral("No space left on device"));
        return -1;
    }
};

// Makes `locale` the default while it lives; the one before comes back after.
class DefaultLocale
{
public:
    // `m_before` is default-constructed, which takes the default locale in force at that moment.
    // Guards must end in the reverse order of their making, as local variables do, or an older
    // locale comes back too late.
    explicit DefaultLocale(const QLocale& locale) { QLocale::setDefault(locale); }
    ~DefaultLocale() { QLocale::setDefault(m_before); }
    // A copy would put the old locale back a second time, at the end of its own life.
    DefaultLocale(const DefaultLocale&) = delete;
    DefaultLocale& operator=(const DefaultLocale&) = delete;

private:
    QLocale m_before; // made before the constructor's body sets the new one
};

// The order -1, 0 or 1 that `compare` gives, under each default locale in
// turn: the Russian one of the tests, and an English one, as a user who runs
// the program in English has it. A report's order must not change with it.
QList<int> orderUnderEachDefault(const std::function<int(const reports::NameOrder&)>& compare)
{
    // The result has one entry for each language, Russian first, so a caller that expects no
    // influence of the default compares it with the same order twice.
    QList<int> got;
    for (const QLocale::Language language : {QLocale::Russian, QLocale::English}) {
        // Lives for one round of the loop, so the tests' own locale is back before the next
        // language is set and when the function returns.
        const DefaultLocale in(language);
        const reports::NameOrder order; // made under this default
        const int c = compare(order);
        // Brings the result down to its sign, since a comparison promises no particular size: -7
        // becomes 0 - 1 = -1, and 3 becomes 1 - 0 = 1.
        got << (c > 0) - (c < 0);
    }
    return got;
}

} // namespace

// Qt Test runs the private slots as tests. A slot ending in `_data` fills the table for the slot
// of the same name, which then runs once for each row. Before each such run init() makes a new
// database with the same group in it, so a test may change or delete rows without disturbing the
// next one.
class TestReports : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();

    void reportContent_data();
    void reportContent();
    void namesInRussianOrder_data();
    void namesInRussianOrder();
    void titlesInRussianOrder_data();
    void titlesInRussianOrder();
    void rosterOrderDoesNotFollowTheDefaultLocale();
    void narrowedReportHoldsOnlyWhatItIsNarrowedTo_data();
    void narrowedReportHoldsOnlyWhatItIsNarrowedTo();
    void participantsListWithoutAnEventRaises();
    void cardOfAStudentNotInTheFileRaises();
    void blockOfARowGoneSinceYieldsNothing();

    void csvReadsBack_data();
    void csvReadsBack();
    void csvCellQuotedAndGuarded_data();
    void csvCellQuotedAndGuarded();
    void csvWriteThatFailsRaises();

    void xlsxReadsBackWithEachCellsType_data();
    void xlsxReadsBackWithEachCellsType();
    void xlsxAsLibreOfficeShowsIt_data();
    void xlsxAsLibreOfficeShowsIt();
    void xlsxCellOfEachKind_data();
    void xlsxCellOfEachKind();
    void xlsxSheetNameASpreadsheetTakes_data();
    void xlsxSheetNameASpreadsheetTakes();
    void xlsxWriteThatFailsRaises();
    void classExportHasEveryStudentWithEveryParent();
    void classExportKeepsAParentWithoutAStatus();
    void classExportedAndImportedIsTheSameClass();

    void rowsByKeyAcrossRuns();
    void readerLetsGoOfTheFileAfterEveryRead();
    void readerRaisesTheEnginesMessageAndGoesOn();

private:
    // `student` matters for the card alone; the other reports are made with 0.
    std::unique_ptr<reports::Report> prepared(ReportKind kind, qint64 student = 0);
    QString csvOf(ReportKind kind, qint64 student = 0);
    QString xlsxOf(ReportKind kind, qint64 student = 0);

    // Declared first and so destroyed last: the reader and the connection are gone before the
    // folder with the database is removed.
    QTemporaryDir m_dir;
    QString m_file;
    std::unique_ptr<engine::Connection> m_connection;
    // Built on `*m_connection`, so it must be declared after it, which has it destroyed before the
    // connection.
    std::unique_ptr<engine::RowReader> m_reader;
};

// Every guard of type DefaultLocale returns to the locale set here. The default also decides how a
// locale-dependent date is written, so the expected texts are tied to it.
void TestReports::initTestCase()
{
    // Dates as the windows show them to a Russian user.
    QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia));
    // All files of the tests go into this folder. If it cannot be made, Qt Test runs none of them.
    QVERIFY(m_dir.isValid());
}

void TestReports::init()
{
    // The reader goes before the connection it uses, and both before the file is removed below, so
    // that nothing of the previous run still holds the database.
    m_reader.reset();
    m_connection.reset();
    // Named after the test function, not the data row, so the rows of one test share a name. That
    // is why the file left by the row before must be removed first.
    m_file = m_dir.filePath(QStringLiteral("velmora-%1.mdb").arg(QTest::currentTestFunction()));
    QFile::remove(m_file);
    QVERIFY(testsupport::makeDatabase(m_file));
    // The tables must exist before the group is put into them. A failed check here makes Qt Test
    // skip the test itself, so no test runs on a half-filled file.
    QVERIFY(execSql(m_file, reportGroup()));
    VERIFY_ENGINE(m_connection = engine::Connection::open(testsupport::settingsFor(m_file),
                                                          QStringLiteral("Admin"), QString()));
    VERIFY_ENGINE(m_reader = std::make_unique<engine::RowReader>(*m_connection));
}

std::unique_ptr<reports::Report> TestReports::prepared(ReportKind kind, qint64 student)
{
    // An engine error is left to pass to the caller, which wraps the call. QVERIFY and its like
    // contain a plain `return;` and cannot stand in a function that returns a value. The report
    // goes on reading through `m_reader` after prepare(), so it must not outlive the reader.
    auto report = reports::makeReport(kind, student);
    report->prepare(*m_reader);
    return report;
}

QString TestReports::csvOf(ReportKind kind, qint64 student)
{
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    auto report = prepared(kind, student);
    reports::CsvWriter out(buffer);
    report->writeTable(out);
    // Must come before the buffer is read. It is also the call in which a failed write is raised,
    // as csvWriteThatFailsRaises() shows.
    out.flush();
    // When the three bytes of the mark are missing, the marker text returned below has no line
    // end. parseCsv() then reports an error, so the test fails instead of comparing a text that
    // lacks the mark.
    const QByteArray bytes = buffer.data();
    // The byte order mark tells spreadsheets the text is UTF-8.
    if (!bytes.startsWith("\xEF\xBB\xBF"))
        return QStringLiteral("<no byte order mark>");
    return QString::fromUtf8(bytes.mid(3));
}

// The report written as a workbook into the test's folder; its path.
QString TestReports::xlsxOf(ReportKind kind, qint64 student)
{
    // The name comes from the current data row, so this helper is for tests that have a `_data`
    // slot. Each row gets a workbook of its own.
    const QString path = m_dir.filePath(QStringLiteral("%1.xlsx").arg(QTest::currentDataTag()));
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return QString();
    // Prepared before the writer is made, because the title names the sheet and the card's title
    // contains the student's name from the database.
    auto report = prepared(kind, student);
    reports::XlsxWriter out(file, report->title());
    report->writeTable(out);
    // Completes the workbook. `file` was declared before the writer, so it is closed after it, on
    // return, and the caller finds the whole file at `path`.
    out.finish();
    return path;
}

// ------------------------------------------------------------------ content

void TestReports::reportContent_data()
{
    // The kind travels as an int because a QTest column needs a type known to Qt's meta-type
    // system; the test casts it back.
    QTest::addColumn<int>("kind");
    QTest::addColumn<qint64>("student");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QStringList>("lines");

    // Ёлкин comes before Елкин since ё counts as е and the name decides, the two namesakes stand
    // together, "иванов" follows them by patronymic and the Latin name is last. Cells that look
    // like formulas are unchanged here: the apostrophe in front of them is added by the CSV
    // writer, not by the report.
    QTest::newRow("class list")
        << int(ReportKind::ClassList) << qint64(0) << "Список класса"
        << QStringList{
               "1|Абрамова|Яна||||||",
               "2|Ёлкин|Антон|Петрович|+7 912 000-00-01|Школа № 5|ул. Ленина, д. 1, кв. 2|Полная|"
               "01.09.2020",
               "3|Елкин|Борис|Ильич||Гимназия \"Эрудит\"|пер. Тихий, 3\r\nподъезд 2|Неполная|",
               "4|Иванов|Антон|Андреевич|=1+2||=HYPERLINK(\"http://x\")||",
               "5|Иванов|Антон|Андреевич|-||||",
               "6|иванов|Антон|Сергеевич|+7 900 000-00-03|Школа № 5|||",
               "7|Яковлев|Ян||||||",
               "8|Smith|John||||||",
           };
    // One block for each student, with the parents as its rows. A student without parents still
    // has a heading, so nobody drops out of the list.
    QTest::newRow("parents' contacts")
        << int(ReportKind::ParentContacts) << qint64(0) << "Контакты родителей"
        << QStringList{
               "# Абрамова Яна",
               "# Ёлкин Антон Петрович",
               "Ёлкина|Мария|Ивановна|Мать|+7 900 111-22-33",
               "Ёлкин|Пётр||Отец|8 (900) 444-55-66",
               "# Елкин Борис Ильич",
               "Елкина|Ольга||Опекун|",
               "# Иванов Антон Андреевич",
               "Иванова|Нина|Львовна||+7 900 000-00-04",
               "# Иванов Антон Андреевич",
               "# иванов Антон Сергеевич",
               "# Яковлев Ян",
               "# Smith John",
           };
    // Sections follow their titles regardless of case, so "английский клуб" is first. A
    // description is joined to the heading with a dash and leaves no dash when there is none.
    // Numbers start again at 1 in each section, and a section nobody attends keeps its heading.
    QTest::newRow("section rosters")
        << int(ReportKind::SectionRosters) << qint64(0) << "Составы секций"
        << QStringList{
               "# английский клуб",
               "1|Абрамова|Яна|",
               "# Ёлочка",
               "1|Ёлкин|Антон|Петрович",
               "2|иванов|Антон|Сергеевич",
               "# Танцы — Бальные",
               "# Шахматы — Для начинающих, по средам",
               "1|Ёлкин|Антон|Петрович",
               "2|Елкин|Борис|Ильич",
               "3|Иванов|Антон|Андреевич",
               "4|Иванов|Антон|Андреевич",
           };
    // Events go by date, and the one without a date is last. Of two on the same day "Выставка"
    // precedes "Олимпиада". A time is shown for 09:30 and left out where the event has none, and
    // the overall result is added only when there is one.
    QTest::newRow("event results")
        << int(ReportKind::EventResults) << qint64(0) << "Результаты мероприятий"
        << QStringList{
               "# Выставка — 12.03.2024 — Проводится",
               "1|Smith|John||Winner",
               "# Олимпиада по математике — 12.03.2024 — Завершено — итог: 2 место в районе",
               "1|Ёлкин|Антон|Петрович|участник, грамота",
               "2|Елкин|Борис|Ильич|1 место",
               "3|Яковлев|Ян||",
               "# Поход — 20.05.2024 09:30 — Запланировано",
               "1|Абрамова|Яна||дошла до конца",
               "# Субботник",
           };
    // The card has four blocks in a fixed order. Quotes and commas stand as they are in the data,
    // because Lines does no quoting; what a file format does to them is tested further down.
    QTest::newRow("card with everything")
        << int(ReportKind::StudentCard) << qint64(1) << "Карточка студента: Ёлкин Антон Петрович"
        << QStringList{
               "# Личные данные",
               "Фамилия|Ёлкин",
               "Имя|Антон",
               "Отчество|Петрович",
               "Телефон|+7 912 000-00-01",
               "Средний балл|4,5",
               "Школа|Школа № 5",
               "Где проживает|ул. Ленина, д. 1, кв. 2",
               "Семья|Полная",
               "Семейное положение|холост",
               "Дата зачисления|01.09.2020",
               "# Родители",
               "Ёлкина|Мария|Ивановна|Мать|+7 900 111-22-33|",
               "Ёлкин|Пётр||Отец|8 (900) 444-55-66|работает, \"в командировке\"",
               "# Секции",
               "Ёлочка|",
               "Шахматы|Для начинающих, по средам",
               "# Мероприятия",
               "Олимпиада по математике|12.03.2024|Завершено|2 место в районе|участник, грамота",
           };
    // Fields without a value keep their labelled row, and the blocks for parents and sections keep
    // their headings with no rows under them. The event's row ends in a bar because this student's
    // own result is blank.
    QTest::newRow("card without parents or sections")
        << int(ReportKind::StudentCard) << qint64(7) << "Карточка студента: Яковлев Ян"
        << QStringList{
               "# Личные данные",
               "Фамилия|Яковлев",
               "Имя|Ян",
               "Отчество|",
               "Телефон|",
               "Средний балл|",
               "Школа|",
               "Где проживает|",
               "Семья|",
               "Семейное положение|",
               "Дата зачисления|",
               "# Родители",
               "# Секции",
               "# Мероприятия",
               "Олимпиада по математике|12.03.2024|Завершено|2 место в районе|",
           };
}

void TestReports::reportContent()
{
    QFETCH(int, kind);
    QFETCH(qint64, student);

    std::unique_ptr<reports::Report> report;
    VERIFY_ENGINE(report = prepared(ReportKind(kind), student));
    QTEST(report->title(), "title");
    Lines sink;
    // Twice, and the second time backwards: blocks are read on demand, in
    // any order, and give the same each time.
    for (int b = 0; b < report->blockCount(); ++b)
        VERIFY_ENGINE(report->readBlock(b, sink));
    Lines backwards;
    for (int b = report->blockCount() - 1; b >= 0; --b) {
        Lines one;
        VERIFY_ENGINE(report->readBlock(b, one));
        // The block just read is put in front of those read before. With three blocks the rounds
        // give 2, then 1 2, then 0 1 2, so the list ends in forward order and can be compared
        // directly.
        backwards.lines = one.lines + backwards.lines;
    }
    QTEST(sink.lines, "lines");
    // Would differ if reading one block depended on another having been read before it, for
    // example through a running number kept in the report.
    QCOMPARE(backwards.lines, sink.lines);
}

void TestReports::namesInRussianOrder_data()
{
    QTest::addColumn<QStringList>("first"); // surname, name, patronymic
    QTest::addColumn<QStringList>("second");
    QTest::addColumn<int>("order"); // -1: first before second; 0: alike

    auto row = [](const char* tag, QStringList a, QStringList b, int order) {
        QTest::newRow(tag) << a << b << order;
    };
    row("А before Я", {"Абрамова", "Яна", ""}, {"Яковлев", "Ян", ""}, -1);
    // This row and the next swap the letters while "Антон" stays first. An order that put either
    // letter before the other ahead of looking at the name would fail one of the two.
    row("ё with е, the name deciding", {"Ёлкин", "Антон", ""}, {"Елкин", "Борис", ""}, -1);
    row("е with ё, the name deciding", {"Елкин", "Антон", ""}, {"Ёлкин", "Борис", ""}, -1);
    // In Unicode Ё stands before А and ё after я, outside the run of the other letters. Comparing
    // code points would therefore put Ёлкин before Абрамов here, and ёжиков after Яковлев in the
    // next row.
    row("Ё is not before А", {"Абрамов", "", ""}, {"Ёлкин", "", ""}, -1);
    row("ё is not after я", {"ёжиков", "", ""}, {"Яковлев", "", ""}, -1);
    // Expects 0, not merely neighbours: names that differ in case alone must give equal keys.
    row("case does not count", {"иванов", "антон", ""}, {"Иванов", "Антон", ""}, 0);
    row("lower case not after upper", {"иванов", "Антон", ""}, {"Жуков", "Антон", ""}, 1);
    // The shorter surname wins before the names are looked at. If names were compared first,
    // "Ованесов" against "Антон" would give 1.
    row("surname before name", {"Иван", "Ованесов", ""}, {"Иванов", "Антон", ""}, -1);
    row("patronymic last", {"Иванов", "Антон", "Андреевич"}, {"Иванов", "Антон", "Сергеевич"}, -1);
    // A blank part sorts before any text, so a person without a patronymic stands ahead of the
    // namesake who has one.
    row("no patronymic first", {"Иванов", "Антон", ""}, {"Иванов", "Антон", "Андреевич"}, -1);
    // By code points the result would be the reverse, as Latin letters come before Cyrillic ones
    // in Unicode.
    row("Cyrillic before Latin", {"Яковлев", "", ""}, {"Smith", "", ""}, -1);
}

void TestReports::namesInRussianOrder()
{
    QFETCH(QStringList, first);
    QFETCH(QStringList, second);
    QFETCH(int, order);

    const QList<int> got = orderUnderEachDefault([&](const reports::NameOrder& names) {
        // Reads three parts without checking the count, so a row of the table has to give a blank
        // string for a missing patronymic and not leave it out.
        auto key = [&](const QStringList& n) {
            const QByteArray a = n[0].toUtf8(), b = n[1].toUtf8(), c = n[2].toUtf8();
            return names.personKey(a.toStdString(), b.toStdString(), c.toStdString());
        };
        return key(first).compare(key(second));
    });
    // Two entries, for the Russian and the English default. A key that followed the user's locale
    // could pass the first and fail the second.
    QCOMPARE(got, QList<int>({order, order}));
}

void TestReports::titlesInRussianOrder_data()
{
    QTest::addColumn<QString>("first");
    QTest::addColumn<QString>("second");
    QTest::addColumn<int>("order"); // -1: first before second; 0: alike

    auto row = [](const char* tag, const char* a, const char* b, int order) {
        QTest::newRow(tag) << QString::fromUtf8(a) << QString::fromUtf8(b) << order;
    };
    // Compared character by character, "10" would come first because 1 is less than 2. As numbers,
    // 2 is less than 10.
    row("numbers by value", "Школа 2", "Школа 10", -1);
    row("numbers by value, with a sign before", "Школа № 9", "Школа № 10", -1);
    // Numbers again, given the other way round: 10 against 9 must be 1, where a comparison of
    // characters would see 1 before 9 and give -1.
    row("numbers by value, longer first", "Кружок 10", "Кружок 9", 1);
    row("number after the word", "Школа", "Школа 1", -1);
    // Both rules at once: ё equals е, so the words are alike and the numbers 2 and 10 decide.
    row("ё with е", "Ёлочка 2", "Елочка 10", -1);
    row("case does not count", "английский клуб", "Английский клуб", 0);
    // By code points the lower-case "а" comes after the capital "Т", which would reverse this
    // pair.
    row("lower case not after upper", "английский клуб", "Танцы", -1);
    row("Cyrillic before Latin", "Яхта", "Chess", -1);
}

void TestReports::titlesInRussianOrder()
{
    QFETCH(QString, first);
    QFETCH(QString, second);
    QFETCH(int, order);

    // As the reports give them: UTF-8 as read from the file.
    const QByteArray a = first.toUtf8();
    const QByteArray b = second.toUtf8();
    // The views point into `a` and `b`, which live until the end of the test. The lengths are
    // passed along, so no terminating zero is relied on.
    const QList<int> got = orderUnderEachDefault([&](const reports::NameOrder& titles) {
        return titles.textKey(std::string_view(a.constData(), std::size_t(a.size())))
            .compare(titles.textKey(std::string_view(b.constData(), std::size_t(b.size()))));
    });
    QCOMPARE(got, QList<int>({order, order}));
}

// A report made while the default locale is English still lists in Russian
// order: the collator is the Russian one, not the user's.
void TestReports::rosterOrderDoesNotFollowTheDefaultLocale()
{
    // The visits go first, so none is left pointing at a deleted section. The new sections have
    // IDs in neither the expected order nor its reverse; the expected lines below correspond to
    // IDs 5, 4, 3, 6, 1, 2, so reading them by key would not pass.
    QVERIFY(execSql(m_file, QStringLiteral("DELETE FROM Section_visits; DELETE FROM Sections;"
                                           "INSERT INTO Sections (ID, Title) VALUES "
                                           "(1, 'Школа 10'), (2, 'Chess'), (3, 'школа 2'), "
                                           "(4, 'Елочка'), (5, 'Ёлка'), (6, 'Школа 2а');")));
    // Set before the report is made, so that any collator the report creates comes into being
    // under the English default.
    const DefaultLocale english(QLocale(QLocale::English, QLocale::UnitedStates));
    std::unique_ptr<reports::Report> report;
    VERIFY_ENGINE(report = prepared(ReportKind::SectionRosters));
    Lines sink;
    for (int b = 0; b < report->blockCount(); ++b)
        VERIFY_ENGINE(report->readBlock(b, sink));
    // With no visits left a block is its heading alone. Ёлка precedes Елочка because к comes
    // before о, and "2", "2а", "10" shows the number compared by value with the letter after it
    // deciding next.
    QCOMPARE(sink.lines, (QStringList{"# Ёлка", "# Елочка", "# школа 2", "# Школа 2а", "# Школа 10",
                                      "# Chess"}));
}

void TestReports::narrowedReportHoldsOnlyWhatItIsNarrowedTo_data()
{
    QTest::addColumn<int>("kind");
    // 0 in this column or the next means not narrowed to an event or a section.
    QTest::addColumn<qint64>("event");
    QTest::addColumn<qint64>("section");
    QTest::addColumn<QString>("from"); // dd.MM.yyyy, or empty for an open end
    QTest::addColumn<QString>("to");
    QTest::addColumn<QStringList>("narrowedTo");
    QTest::addColumn<QStringList>("lines");

    const auto results = int(ReportKind::EventResults);
    // The line naming the event gives the day alone, while the block's heading keeps the time
    // 09:30.
    QTest::newRow("one event") << results << qint64(2) << qint64(0) << ""
                               << "" << QStringList{"Мероприятие: Поход, 20.05.2024"}
                               << QStringList{"# Поход — 20.05.2024 09:30 — Запланировано",
                                              "1|Абрамова|Яна||дошла до конца"};
    // A period of one day must still find that day's events, which fails if either end is left
    // out. The event without a date belongs to no period and is absent.
    QTest::newRow("events of a period, both days in it")
        << results << qint64(0) << qint64(0) << "12.03.2024"
        << "12.03.2024" << QStringList{"Период: с 12.03.2024 по 12.03.2024"}
        << QStringList{
               "# Выставка — 12.03.2024 — Проводится",
               "1|Smith|John||Winner",
               "# Олимпиада по математике — 12.03.2024 — Завершено — итог: 2 место в районе",
               "1|Ёлкин|Антон|Петрович|участник, грамота",
               "2|Елкин|Борис|Ильич|1 место",
               "3|Яковлев|Ян||"};
    // With an open end the report runs from 13.03 on: the events of the 12th fall out, and so does
    // the undated one.
    QTest::newRow("events from a day on")
        << results << qint64(0) << qint64(0) << "13.03.2024"
        << "" << QStringList{"Период: с 13.03.2024"}
        << QStringList{"# Поход — 20.05.2024 09:30 — Запланировано",
                       "1|Абрамова|Яна||дошла до конца"};
    // Nothing found means no blocks at all, not a heading without rows. The period is still
    // stated.
    QTest::newRow("no event in the period")
        << results << qint64(0) << qint64(0) << "01.01.2023"
        << "31.12.2023" << QStringList{"Период: с 01.01.2023 по 31.12.2023"} << QStringList{};
    QTest::newRow("one section") << int(ReportKind::SectionRosters) << qint64(0) << qint64(2) << ""
                                 << "" << QStringList{"Секция: Ёлочка"}
                                 << QStringList{"# Ёлочка", "1|Ёлкин|Антон|Петрович",
                                                "2|иванов|Антон|Сергеевич"};
    // Students without an enrolment date are left out when a period is given. Numbers count what
    // the narrowed list holds: Ёлкин is 1 here and 2 in the full one.
    QTest::newRow("students enrolled in a period")
        << int(ReportKind::ClassList) << qint64(0) << qint64(0) << "01.09.2020"
        << "01.09.2020" << QStringList{"Зачислены в период: с 01.09.2020 по 01.09.2020"}
        << QStringList{"1|Ёлкин|Антон|Петрович|+7 912 000-00-01|Школа № 5|ул. Ленина, д. 1, кв. "
                       "2|Полная|01.09.2020"};
    QTest::newRow("nobody enrolled in the period")
        << int(ReportKind::ClassList) << qint64(0) << qint64(0) << "02.09.2020"
        << "" << QStringList{"Зачислены в период: с 02.09.2020"} << QStringList{};
    // The counts in the headings, 6 and 2, add up to the eight students of the group. A student is
    // listed once, with all his sections in one cell separated by commas, and the second block
    // starts its numbers again at 1.
    QTest::newRow("attendance, those attending nothing apart and counted")
        << int(ReportKind::Employment) << qint64(0) << qint64(0) << ""
        << "" << QStringList{}
        << QStringList{"# Посещают секции: 6",
                       "1|Абрамова|Яна||английский клуб",
                       "2|Ёлкин|Антон|Петрович|Ёлочка, Шахматы",
                       "3|Елкин|Борис|Ильич|Шахматы",
                       "4|Иванов|Антон|Андреевич|Шахматы",
                       "5|Иванов|Антон|Андреевич|Шахматы",
                       "6|иванов|Антон|Сергеевич|Ёлочка",
                       "# Не посещают ни одной секции: 2",
                       "1|Яковлев|Ян||",
                       "2|Smith|John||"};
    // A student with two parents takes two rows under the same number, so the number counts
    // participants and not rows. A student without parents keeps one row that says so, and a
    // parent without a phone leaves the last cell blank.
    QTest::newRow("an event's participants with their parents' phones")
        << int(ReportKind::EventParticipants) << qint64(1) << qint64(0) << ""
        << "" << QStringList{"Мероприятие: Олимпиада по математике, 12.03.2024"}
        << QStringList{"1|Ёлкин|Антон|Петрович|Ёлкина Мария Ивановна|+7 900 111-22-33",
                       "1|Ёлкин|Антон|Петрович|Ёлкин Пётр|8 (900) 444-55-66",
                       "2|Елкин|Борис|Ильич|Елкина Ольга|",
                       "3|Яковлев|Ян||сведений о родителях нет|"};
}

void TestReports::narrowedReportHoldsOnlyWhatItIsNarrowedTo()
{
    QFETCH(int, kind);
    QFETCH(QString, from);
    QFETCH(QString, to);
    reports::Narrowing narrowing;
    QFETCH(qint64, event);
    QFETCH(qint64, section);
    narrowing.event = event;
    narrowing.section = section;
    // A blank string gives an invalid QDate, which is how Narrowing is told that this end of the
    // period is open.
    narrowing.from = QDate::fromString(from, QStringLiteral("dd.MM.yyyy"));
    narrowing.to = QDate::fromString(to, QStringLiteral("dd.MM.yyyy"));

    // Made directly and not through prepared(), which has no parameter for the narrowing.
    auto report = reports::makeReport(ReportKind(kind), 0, narrowing);
    VERIFY_ENGINE(report->prepare(*m_reader));
    // Asked for after prepare(), as the line can hold an event's or a section's title, which comes
    // from the database and not from the IDs given.
    QTEST(report->narrowedTo(), "narrowedTo");
    Lines sink;
    for (int b = 0; b < report->blockCount(); ++b)
        VERIFY_ENGINE(report->readBlock(b, sink));
    QTEST(sink.lines, "lines");
}

void TestReports::participantsListWithoutAnEventRaises()
{
    // No narrowing is passed, so no event is chosen. The report can be made in this state; it is
    // prepare() that must raise.
    auto list = reports::makeReport(ReportKind::EventParticipants);
    EXPECT_ENGINE_ERROR(list->prepare(*m_reader),
                        "Выберите мероприятие: список участников составляется для одного");
}

void TestReports::cardOfAStudentNotInTheFileRaises()
{
    // The group's students have keys up to 8. The error has to come from prepare(), before a title
    // or a block of a card without a student is asked for.
    auto card = reports::makeReport(ReportKind::StudentCard, 99);
    EXPECT_ENGINE_ERROR(card->prepare(*m_reader),
                        "Студента нет в базе данных: он удалён или ещё не сохранён");
}

// Pages are read on demand: a student deleted by someone else meanwhile is
// passed over, not shown as an empty line and not a failure.
void TestReports::blockOfARowGoneSinceYieldsNothing()
{
    // The list of students is settled here, before the deletion, so the report still counts a
    // block for the deleted one.
    auto list = prepared(ReportKind::ClassList);
    QVERIFY(execSql(m_file, QStringLiteral("DELETE FROM Student WHERE ID = 6")));
    Lines first, second;
    VERIFY_ENGINE(list->readBlock(0, first)); // Абрамова was first
    VERIFY_ENGINE(list->readBlock(1, second));
    QCOMPARE(first.lines, QStringList());
    QCOMPARE(second.lines.size(), 1);
    // The second student keeps the number 2 given when the report was prepared. The rest of the
    // list is not renumbered, so pages already shown stay consistent with pages read later.
    QVERIFY(second.lines.front().startsWith(QStringLiteral("2|Ёлкин|")));
}

// ---------------------------------------------------------------------- CSV

void TestReports::csvReadsBack_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<qint64>("student");
    // Joining with "|" is unambiguous only while no cell in the group contains a bar; a test row
    // with one would need another separator.
    QTest::addColumn<QStringList>("rows"); // cells between "|", as read back

    // The first row holds the column titles. An apostrophe stands before the two cells that a
    // spreadsheet would run as formulas, but not before the lone "-" or the phones beginning with
    // "+7".
    QTest::newRow("class list: quotes, commas, a line break, formulas")
        << int(ReportKind::ClassList) << qint64(0)
        << QStringList{
               "№|Фамилия|Имя|Отчество|Телефон|Школа|Адрес|Семья|Дата зачисления",
               "1|Абрамова|Яна||||||",
               "2|Ёлкин|Антон|Петрович|+7 912 000-00-01|Школа № 5|ул. Ленина, д. 1, кв. 2|Полная|"
               "01.09.2020",
               "3|Елкин|Борис|Ильич||Гимназия \"Эрудит\"|пер. Тихий, 3\r\nподъезд 2|Неполная|",
               "4|Иванов|Антон|Андреевич|'=1+2||'=HYPERLINK(\"http://x\")||",
               "5|Иванов|Антон|Андреевич|-||||",
               "6|иванов|Антон|Сергеевич|+7 900 000-00-03|Школа № 5|||",
               "7|Яковлев|Ян||||||",
               "8|Smith|John||||||",
           };
    // The headings of the block form become columns here: the student's name is repeated for each
    // parent, so the table can be sorted or filtered without losing whose parent a row shows.
    QTest::newRow("parents: a student without parents keeps a row")
        << int(ReportKind::ParentContacts) << qint64(0)
        << QStringList{
               "Фамилия студента|Имя студента|Отчество студента|Фамилия|Имя|Отчество|Статус|"
               "Телефон",
               "Абрамова|Яна||||||",
               "Ёлкин|Антон|Петрович|Ёлкина|Мария|Ивановна|Мать|+7 900 111-22-33",
               "Ёлкин|Антон|Петрович|Ёлкин|Пётр||Отец|8 (900) 444-55-66",
               "Елкин|Борис|Ильич|Елкина|Ольга||Опекун|",
               "Иванов|Антон|Андреевич|Иванова|Нина|Львовна||+7 900 000-00-04",
               "Иванов|Антон|Андреевич|||||",
               "иванов|Антон|Сергеевич|||||",
               "Яковлев|Ян||||||",
               "Smith|John||||||",
           };
    // "Субботник" has no participants but keeps one row with blanks to the full width of nine
    // cells, so the event is not lost from the table.
    QTest::newRow("event results: the event's columns on every row")
        << int(ReportKind::EventResults) << qint64(0)
        << QStringList{
               "Мероприятие|Дата|Статус|Результат мероприятия|№|Фамилия|Имя|Отчество|"
               "Личный результат",
               "Выставка|12.03.2024|Проводится||1|Smith|John||Winner",
               "Олимпиада по математике|12.03.2024|Завершено|2 место в районе|1|Ёлкин|Антон|"
               "Петрович|участник, грамота",
               "Олимпиада по математике|12.03.2024|Завершено|2 место в районе|2|Елкин|Борис|"
               "Ильич|1 место",
               "Олимпиада по математике|12.03.2024|Завершено|2 место в районе|3|Яковлев|Ян||",
               "Поход|20.05.2024 09:30|Запланировано||1|Абрамова|Яна||дошла до конца",
               "Субботник||||||||",
           };
    // The card becomes one list of section, field and value. Parents, sections and events are
    // numbered, as in "Родитель 1", because the fields of several of them would otherwise be
    // indistinguishable. Fields without a value keep their row.
    QTest::newRow("card: section, field, value")
        << int(ReportKind::StudentCard) << qint64(2)
        << QStringList{
               "Раздел|Поле|Значение",
               "Личные данные|Фамилия|Елкин",
               "Личные данные|Имя|Борис",
               "Личные данные|Отчество|Ильич",
               "Личные данные|Телефон|",
               "Личные данные|Средний балл|",
               "Личные данные|Школа|Гимназия \"Эрудит\"",
               "Личные данные|Где проживает|пер. Тихий, 3\r\nподъезд 2",
               "Личные данные|Семья|Неполная",
               "Личные данные|Семейное положение|",
               "Личные данные|Дата зачисления|",
               "Родитель 1|Фамилия|Елкина",
               "Родитель 1|Имя|Ольга",
               "Родитель 1|Отчество|",
               "Родитель 1|Статус|Опекун",
               "Родитель 1|Телефон|",
               "Родитель 1|Сведения|",
               "Секция 1|Название|Шахматы",
               "Секция 1|Описание|Для начинающих, по средам",
               "Мероприятие 1|Мероприятие|Олимпиада по математике",
               "Мероприятие 1|Дата|12.03.2024",
               "Мероприятие 1|Статус|Завершено",
               "Мероприятие 1|Результат|2 место в районе",
               "Мероприятие 1|Личный результат|1 место",
           };
}

void TestReports::csvReadsBack()
{
    QFETCH(int, kind);
    QFETCH(qint64, student);
    QFETCH(QStringList, rows);

    QString text;
    VERIFY_ENGINE(text = csvOf(ReportKind(kind), student));
    QString error;
    const QList<QStringList> read = parseCsv(text, &error);
    QVERIFY2(error.isEmpty(), qPrintable(error));
    QStringList got;
    for (const QStringList& row : read) {
        // The last cell of a row may be blank, and a writer that dropped it would give a shorter
        // row. The check catches this before the texts are compared.
        QCOMPARE(row.size(), read.front().size()); // every row as wide as the titles
        got << row.join(u'|');
    }
    QCOMPARE(got, rows);
}

void TestReports::csvCellQuotedAndGuarded_data()
{
    QTest::addColumn<QString>("cell");
    QTest::addColumn<QString>("written");

    auto row = [](const char* tag, const char* cell, const char* written) {
        QTest::newRow(tag) << QString::fromUtf8(cell) << QString::fromUtf8(written);
    };
    row("plain", "Ёлкин", "Ёлкин");
    // A blank cell is written as nothing at all, without a pair of quotes.
    row("empty", "", "");
    row("comma", "Ленина, 1", "\"Ленина, 1\"");
    // A semicolon needs no quotes in a file separated by commas, but spreadsheets in some locales
    // split at it, so the cell is quoted too.
    row("semicolon", "Мать; звонить вечером", "\"Мать; звонить вечером\"");
    // Each quote in the cell is doubled and one more is put around the whole, which gives three in
    // a row at both ends.
    row("double quote", "\"Эрудит\"", "\"\"\"Эрудит\"\"\"");
    row("line break", "a\r\nb", "\"a\r\nb\"");
    row("lone LF", "a\nb", "\"a\nb\"");
    // The quotes keep the blank at the end visible as part of the value.
    row("blank at the end", "Иванов ", "\"Иванов \"");
    // A leading plus or minus alone does not call for the apostrophe: this phone, the lone dash
    // and the negative number below are written without it. The negative number has quotes only
    // because of its comma.
    row("phone", "+7 912 000-00-01", "+7 912 000-00-01");
    row("phone in brackets", "8 (900) 444-55-66", "8 (900) 444-55-66");
    row("dash", "-", "-");
    row("negative number", "-4,5", "\"-4,5\"");
    // A cell given the apostrophe is quoted as well, although this one has no comma, quote or line
    // break.
    row("formula", "=1+2", "\"'=1+2\"");
    row("at", "@SUM(A1)", "\"'@SUM(A1)\"");
    // A plus followed by a letter can be a reference to another cell, so this gets the apostrophe
    // that a phone does not.
    row("plus with a reference", "+A1", "\"'+A1\"");
    row("minus with a function", "-cmd|' /C calc'!A0", "\"'-cmd|' /C calc'!A0\"");
    // The tab is kept and the apostrophe goes in front of it, so the cell no longer begins with a
    // control character.
    row("tab first", "\tx", "\"'\tx\"");
}

void TestReports::csvCellQuotedAndGuarded()
{
    QFETCH(QString, cell);
    QFETCH(QString, written);

    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    {
        reports::CsvWriter out(buffer);
        const std::string utf8 = cell.toStdString();
        // The second cell shows that the separator follows the tested cell directly. Without it,
        // something added at the cell's end could not be told from the line's end.
        const std::string_view cells[] = {utf8, "x"};
        out.writeRow(cells);
        out.flush();
    }
    // Compares the raw text and not the parsed cells, since the quotes themselves are what is
    // tested. The first three bytes are the byte order mark.
    QCOMPARE(QString::fromUtf8(buffer.data().mid(3)), written + QStringLiteral(",x\r\n"));
}

void TestReports::csvWriteThatFailsRaises()
{
    FullDevice full;
    reports::CsvWriter out(full);
    const std::string_view cells[] = {"a"};
    // Not expected to raise, although the device takes nothing: the failure must be reported by
    // flush() at the latest, and a caller that never flushes could miss it.
    out.writeRow(cells);
    EXPECT_ENGINE_ERROR(out.flush(), "Cannot write the file: No space left on device");
}

// ---------------------------------------------------------------- workbooks

void TestReports::xlsxReadsBackWithEachCellsType_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<qint64>("student");
    QTest::addColumn<QString>("sheet");
    // A blank cell is a blank token here, not "s:", so a cell written as an empty text would be
    // told from one that holds nothing.
    QTest::addColumn<QStringList>("rows"); // read_xlsx.py's cells between "|"

    // The expectations include the two changes in kCodeAndLooseDate: the phone "007" keeps its
    // zeros as text, and "1.9.2020" stays text while "01.09.2020" becomes a date. The formulas
    // have no apostrophe, as a cell typed as text is not calculated.
    QTest::newRow("class list: phones and codes as text, the number, the enrolment date")
        << int(ReportKind::ClassList) << qint64(0) << "Список класса"
        << QStringList{
               "s:№|s:Фамилия|s:Имя|s:Отчество|s:Телефон|s:Школа|s:Адрес|s:Семья|"
               "s:Дата зачисления",
               "n:1|s:Абрамова|s:Яна||||||",
               "n:2|s:Ёлкин|s:Антон|s:Петрович|s:+7 912 000-00-01|s:Школа № 5|"
               "s:ул. Ленина, д. 1, кв. 2|s:Полная|d:01.09.2020",
               "n:3|s:Елкин|s:Борис|s:Ильич||s:Гимназия \"Эрудит\"|s:пер. Тихий, 3\r\nподъезд 2|"
               "s:Неполная|s:1.9.2020",
               "n:4|s:Иванов|s:Антон|s:Андреевич|s:=1+2||s:=HYPERLINK(\"http://x\")||",
               "n:5|s:Иванов|s:Антон|s:Андреевич|s:-||||",
               "n:6|s:иванов|s:Антон|s:Сергеевич|s:+7 900 000-00-03|s:Школа № 5|||",
               "n:7|s:Яковлев|s:Ян||s:007||||",
               "n:8|s:Smith|s:John||||||",
           };
    QTest::newRow("parents: a student without parents keeps a row")
        << int(ReportKind::ParentContacts) << qint64(0) << "Контакты родителей"
        << QStringList{
               "s:Фамилия студента|s:Имя студента|s:Отчество студента|s:Фамилия|s:Имя|"
               "s:Отчество|s:Статус|s:Телефон",
               "s:Абрамова|s:Яна||||||",
               "s:Ёлкин|s:Антон|s:Петрович|s:Ёлкина|s:Мария|s:Ивановна|s:Мать|s:+7 900 111-22-33",
               "s:Ёлкин|s:Антон|s:Петрович|s:Ёлкин|s:Пётр||s:Отец|s:8 (900) 444-55-66",
               "s:Елкин|s:Борис|s:Ильич|s:Елкина|s:Ольга||s:Опекун|",
               "s:Иванов|s:Антон|s:Андреевич|s:Иванова|s:Нина|s:Львовна||s:+7 900 000-00-04",
               "s:Иванов|s:Антон|s:Андреевич|||||",
               "s:иванов|s:Антон|s:Сергеевич|||||",
               "s:Яковлев|s:Ян||||||",
               "s:Smith|s:John||||||",
           };
    // Title and description are two columns here, while the block's heading joins them. "Танцы"
    // has no members and keeps a row whose number is blank.
    QTest::newRow("section rosters: one table, the section on every row")
        << int(ReportKind::SectionRosters) << qint64(0) << "Составы секций"
        << QStringList{
               "s:Секция|s:Описание|s:№|s:Фамилия|s:Имя|s:Отчество",
               "s:английский клуб||n:1|s:Абрамова|s:Яна|",
               "s:Ёлочка||n:1|s:Ёлкин|s:Антон|s:Петрович",
               "s:Ёлочка||n:2|s:иванов|s:Антон|s:Сергеевич",
               "s:Танцы|s:Бальные||||",
               "s:Шахматы|s:Для начинающих, по средам|n:1|s:Ёлкин|s:Антон|s:Петрович",
               "s:Шахматы|s:Для начинающих, по средам|n:2|s:Елкин|s:Борис|s:Ильич",
               "s:Шахматы|s:Для начинающих, по средам|n:3|s:Иванов|s:Антон|s:Андреевич",
               "s:Шахматы|s:Для начинающих, по средам|n:4|s:Иванов|s:Антон|s:Андреевич",
           };
    // One column holds both days and a day with a time: midnight is shown as the date alone,
    // 20.05.2024 with its 09:30.
    QTest::newRow("event results: dates and date-times as dates")
        << int(ReportKind::EventResults) << qint64(0) << "Результаты мероприятий"
        << QStringList{
               "s:Мероприятие|s:Дата|s:Статус|s:Результат мероприятия|s:№|s:Фамилия|s:Имя|"
               "s:Отчество|s:Личный результат",
               "s:Выставка|d:12.03.2024|s:Проводится||n:1|s:Smith|s:John||s:Winner",
               "s:Олимпиада по математике|d:12.03.2024|s:Завершено|s:2 место в районе|n:1|"
               "s:Ёлкин|s:Антон|s:Петрович|s:участник, грамота",
               "s:Олимпиада по математике|d:12.03.2024|s:Завершено|s:2 место в районе|n:2|"
               "s:Елкин|s:Борис|s:Ильич|s:1 место",
               "s:Олимпиада по математике|d:12.03.2024|s:Завершено|s:2 место в районе|n:3|"
               "s:Яковлев|s:Ян||",
               "s:Поход|d:20.05.2024 09:30|s:Запланировано||n:1|s:Абрамова|s:Яна||"
               "s:дошла до конца",
               "s:Субботник||||||||",
           };
    // The type is chosen for the single cell, not the column: in the column of values the dates
    // are dates and everything else, "4,5" included, is text. The sheet's name is the title
    // without its colon, cut to 31 characters, which ends it at the patronymic's first letter.
    QTest::newRow("card: the enrolment date and the event's date as dates")
        << int(ReportKind::StudentCard) << qint64(1) << "Карточка студента Ёлкин Антон П"
        << QStringList{
               "s:Раздел|s:Поле|s:Значение",
               "s:Личные данные|s:Фамилия|s:Ёлкин",
               "s:Личные данные|s:Имя|s:Антон",
               "s:Личные данные|s:Отчество|s:Петрович",
               "s:Личные данные|s:Телефон|s:+7 912 000-00-01",
               "s:Личные данные|s:Средний балл|s:4,5",
               "s:Личные данные|s:Школа|s:Школа № 5",
               "s:Личные данные|s:Где проживает|s:ул. Ленина, д. 1, кв. 2",
               "s:Личные данные|s:Семья|s:Полная",
               "s:Личные данные|s:Семейное положение|s:холост",
               "s:Личные данные|s:Дата зачисления|d:01.09.2020",
               "s:Родитель 1|s:Фамилия|s:Ёлкина",
               "s:Родитель 1|s:Имя|s:Мария",
               "s:Родитель 1|s:Отчество|s:Ивановна",
               "s:Родитель 1|s:Статус|s:Мать",
               "s:Родитель 1|s:Телефон|s:+7 900 111-22-33",
               "s:Родитель 1|s:Сведения|",
               "s:Родитель 2|s:Фамилия|s:Ёлкин",
               "s:Родитель 2|s:Имя|s:Пётр",
               "s:Родитель 2|s:Отчество|",
               "s:Родитель 2|s:Статус|s:Отец",
               "s:Родитель 2|s:Телефон|s:8 (900) 444-55-66",
               "s:Родитель 2|s:Сведения|s:работает, \"в командировке\"",
               "s:Секция 1|s:Название|s:Ёлочка",
               "s:Секция 1|s:Описание|",
               "s:Секция 2|s:Название|s:Шахматы",
               "s:Секция 2|s:Описание|s:Для начинающих, по средам",
               "s:Мероприятие 1|s:Мероприятие|s:Олимпиада по математике",
               "s:Мероприятие 1|s:Дата|d:12.03.2024",
               "s:Мероприятие 1|s:Статус|s:Завершено",
               "s:Мероприятие 1|s:Результат|s:2 место в районе",
               "s:Мероприятие 1|s:Личный результат|s:участник, грамота",
           };
}

// A code with leading zeros and an enrolment date typed in another form than
// the one shown: both stay the text they are.
static const char* const kCodeAndLooseDate =
    "UPDATE Student SET Phone = '007' WHERE ID = 7;"
    "UPDATE Student SET Enrollment_date = '1.9.2020' WHERE ID = 2;";

void TestReports::xlsxReadsBackWithEachCellsType()
{
    QFETCH(int, kind);
    QFETCH(qint64, student);
    QFETCH(QString, sheet);
    QFETCH(QStringList, rows);

    // Done before the report is made, since the report reads the students from the file when it is
    // prepared and written.
    QVERIFY(execSql(m_file, QString::fromUtf8(kCodeAndLooseDate)));
    QString path;
    VERIFY_ENGINE(path = xlsxOf(ReportKind(kind), student));
    QVERIFY(!path.isEmpty());
    QString error;
    const QJsonArray sheets = readWorkbook(path, &error);
    QVERIFY2(error.isEmpty(), qPrintable(error));
    QCOMPARE(sheets.size(), 1);
    const QJsonObject read = sheets.first().toObject();
    QCOMPARE(read.value(QStringLiteral("name")).toString(), sheet);

    QStringList got;
    QList<int> longest; // characters of each column's longest line
    for (const QJsonValue& row : read.value(QStringLiteral("rows")).toArray()) {
        QStringList cells;
        for (const QJsonValue& cell : row.toArray()) {
            const QString token = cell.toString();
            cells << token;
            int chars = 0;
            // A cell with line breaks needs the width of its longest line, not of its whole text:
            // "пер. Тихий, 3" above "подъезд 2" counts 13 characters. toUcs4() counts code points,
            // so a character outside the basic plane is one and not two.
            for (const QString& line : shownValue(token).split(QStringLiteral("\r\n")))
                chars = std::max(chars, int(line.toUcs4().size()));
            if (longest.size() < cells.size())
                longest << 0;
            // The token was added to `cells` just above, so `cells.size() - 1` is the index of its
            // column. The list grows as the first row is read and keeps the maximum over all rows,
            // the titles included.
            longest[cells.size() - 1] = std::max(longest[cells.size() - 1], chars);
        }
        got << cells.join(u'|');
    }
    QCOMPARE(got, rows);

    // The titles in bold stay in view, with the filter's buttons on them.
    const int columns = int(longest.size());
    QCOMPARE(read.value(QStringLiteral("freeze")).toString(), QStringLiteral("A2"));
    // One letter is enough up to 26 columns. The class list has nine, so the last is A + 8 = I,
    // and with its nine rows, titles included, the filter must be "A1:I9".
    const QString lastColumn = QChar(u'A' + columns - 1);
    QCOMPARE(read.value(QStringLiteral("filter")).toString(),
             QStringLiteral("A1:%1%2").arg(lastColumn).arg(rows.size()));
    const QJsonArray bold = read.value(QStringLiteral("bold")).toArray();
    QCOMPARE(bold.size(), columns);
    for (const QJsonValue& b : bold)
        QVERIFY(b.toBool());
    // Each column as wide as its longest line, a little room beside.
    const QJsonArray widths = read.value(QStringLiteral("widths")).toArray();
    QCOMPARE(widths.size(), columns);
    for (int c = 0; c < columns; ++c) {
        const double width = widths[c].toDouble();
        // A column may be narrower than its longest line once that exceeds the writer's maximum.
        // Otherwise up to three characters of room are allowed: a longest line of 10 accepts
        // widths from 10 to 13, unless the maximum is lower.
        const int fit = std::min(longest[c], reports::XlsxWriter::kMaxColumnWidth);
        QVERIFY2(width >= fit && width <= std::min(fit + 3, reports::XlsxWriter::kMaxColumnWidth),
                 qPrintable(QStringLiteral("column %1: width %2 for %3 characters")
                                .arg(c + 1)
                                .arg(width)
                                .arg(longest[c])));
    }
}

void TestReports::xlsxAsLibreOfficeShowsIt_data()
{
    // The same table serves both readers, so a change in what the workbook should hold is made in
    // one place and checked twice.
    xlsxReadsBackWithEachCellsType_data();
}

// LibreOffice opens the workbook without asking anything and shows every
// value as stored: converted to CSV headless, it gives the cells' shown
// values. Run where LibreOffice is installed; it is needed for nothing else.
void TestReports::xlsxAsLibreOfficeShowsIt()
{
    QFETCH(int, kind);
    QFETCH(qint64, student);
    QFETCH(QStringList, rows);

    const QString soffice = QStandardPaths::findExecutable(QStringLiteral("soffice"));
    if (soffice.isEmpty())
        QSKIP("LibreOffice (soffice) is not installed");
    QVERIFY(execSql(m_file, QString::fromUtf8(kCodeAndLooseDate)));
    QString path;
    VERIFY_ENGINE(path = xlsxOf(ReportKind(kind), student));
    QTemporaryDir out;
    QVERIFY(out.isValid());
    QProcess p;
    // The profile inside the temporary folder keeps this run apart from the user's own
    // LibreOffice. With a shared profile, an instance already open could take over the request,
    // and this process would end without converting.
    p.start(soffice, {QStringLiteral("-env:UserInstallation=file://") +
                          out.filePath(QStringLiteral("profile")),
                      QStringLiteral("--headless"), QStringLiteral("--convert-to"),
                      QStringLiteral("csv:Text - txt - csv (StarCalc):44,34,76"),
                      QStringLiteral("--outdir"), out.path(), path});
    QVERIFY2(p.waitForFinished(180000) && p.exitCode() == 0,
             qPrintable(QString::fromUtf8(p.readAllStandardError())));
    // The converted file has the workbook's name with another ending. completeBaseName() cuts at
    // the last dot only, so dots inside a data row's name survive.
    QFile csv(
        QDir(out.path()).filePath(QFileInfo(path).completeBaseName() + QStringLiteral(".csv")));
    QVERIFY2(csv.open(QIODevice::ReadOnly), qPrintable(csv.fileName()));
    // LibreOffice ends its lines with LF alone, inside cells too.
    QString text = QString::fromUtf8(csv.readAll());
    // First everything becomes LF and then CR LF. Without this step a pair that is already there
    // would turn into CR CR LF, which parseCsv() reports as a stray line break.
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    text.replace(QStringLiteral("\n"), QStringLiteral("\r\n"));
    QString error;
    const QList<QStringList> read = parseCsv(text, &error);
    QVERIFY2(error.isEmpty(), qPrintable(error));

    QStringList got, expected;
    for (const QStringList& row : read)
        got << row.join(u'|');
    for (const QString& row : rows) {
        QStringList shown;
        // The type in front is dropped, as a CSV has none: "d:01.09.2020" is expected as
        // "01.09.2020" and "n:1" as "1". Blank tokens stay blank and keep the width of the row.
        for (const QString& token : row.split(u'|'))
            shown << shownValue(token);
        expected << shown.join(u'|');
    }
    QCOMPARE(got, expected);
}

void TestReports::xlsxCellOfEachKind_data()
{
    using reports::CellKind;
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("cell");
    QTest::addColumn<QString>("read"); // as read_xlsx.py gives it

    auto row = [](const char* tag, CellKind kind, const char* cell, const char* read) {
        QTest::newRow(tag) << int(kind) << QString::fromUtf8(cell) << QString::fromUtf8(read);
    };
    // Text is stored as it is, however much it looks like something else: this row and the four
    // after it are a phone, a code, digits, a formula and a date, and none may change its type.
    row("phone", CellKind::Text, "+7 912 345-67-89", "s:+7 912 345-67-89");
    row("code with zeros", CellKind::Text, "007", "s:007");
    row("digits as text", CellKind::Text, "12", "s:12");
    row("formula as text", CellKind::Text, "=SUM(A1:A3)", "s:=SUM(A1:A3)");
    row("date as text", CellKind::Text, "01.09.2020", "s:01.09.2020");
    row("number", CellKind::Number, "12", "n:12");
    row("negative fraction", CellKind::Number, "-4.25", "n:-4.25");
    // A value that is not in the plain form of a number is kept as text instead of being dropped
    // or altered; "1e3" below is another.
    row("number with a comma", CellKind::Number, "4,5", "s:4,5");
    // As a number the zeros are lost. A code whose zeros count must therefore be given to the
    // writer as Text, as in the row near the top.
    row("number with zeros", CellKind::Number, "007", "n:7");
    row("no number", CellKind::Number, "1e3", "s:1e3");
    row("date-time at midnight", CellKind::DateTime, "12.03.2024", "d:12.03.2024");
    // Seconds of zero are not shown, while the 15 in the next row are, so the format follows the
    // value.
    row("date-time", CellKind::DateTime, "20.05.2024 09:30:00", "d:20.05.2024 09:30");
    row("date-time with seconds", CellKind::DateTime, "20.05.2024 09:30:15",
        "d:20.05.2024 09:30:15");
    // A spreadsheet's dates are counted from 1900, so an earlier one cannot be stored as a date
    // and remains text. The last row checks the same for a typed date.
    row("date-time before 1900", CellKind::DateTime, "01.01.1899", "s:01.01.1899");
    row("no date-time", CellKind::DateTime, "скоро", "s:скоро");
    row("typed date", CellKind::DateText, "01.09.2020", "d:01.09.2020");
    row("typed date, leap day", CellKind::DateText, "29.02.2024", "d:29.02.2024");
    // The form is right but February has no 31st day, so it stays what was typed and does not roll
    // over into March.
    row("typed date that is none", CellKind::DateText, "31.02.2020", "s:31.02.2020");
    // A real day, but stored as a date it would be shown as 01.09.2020, which is not what was
    // typed. Only the two-digit form becomes a date.
    row("typed date, short form", CellKind::DateText, "1.9.2020", "s:1.9.2020");
    row("typed date, other form", CellKind::DateText, "2020-09-01", "s:2020-09-01");
    row("typed date before 1900", CellKind::DateText, "01.09.1899", "s:01.09.1899");
}

void TestReports::xlsxCellOfEachKind()
{
    QFETCH(int, kind);
    QFETCH(QString, cell);
    QFETCH(QString, read);

    // All data rows write to this one name; opening with WriteOnly empties the file of the row
    // before.
    const QString path = m_dir.filePath(QStringLiteral("cell.xlsx"));
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    {
        reports::XlsxWriter out(file, QStringLiteral("Лист"));
        const std::string utf8 = cell.toStdString();
        const std::string_view cells[] = {"x", utf8};
        // Runs parallel to `cells`: the first kind belongs to "x" and the second to the cell under
        // test. The titles fill the sheet's first row, so that cell is read back at row 1, column
        // 1, counting from 0.
        const reports::CellKind kinds[] = {reports::CellKind::Text, reports::CellKind(kind)};
        VERIFY_ENGINE(out.writeTitles({QStringLiteral("a"), QStringLiteral("b")}));
        VERIFY_ENGINE(out.writeRow(cells, kinds));
        VERIFY_ENGINE(out.finish());
    }
    // The writer ended with the block above. Closing the file now puts its contents on disk before
    // another process reads them.
    file.close();
    QString error;
    const QJsonArray sheets = readWorkbook(path, &error);
    QVERIFY2(error.isEmpty(), qPrintable(error));
    const QJsonArray rows = sheets.first().toObject().value(QStringLiteral("rows")).toArray();
    QCOMPARE(rows.size(), 2);
    QCOMPARE(rows[1].toArray().at(1).toString(), read);
}

void TestReports::xlsxSheetNameASpreadsheetTakes_data()
{
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("name");

    QTest::newRow("as it is") << "Список класса"
                              << "Список класса";
    // Each of the seven characters that spreadsheets refuse in a sheet's name becomes a blank, so
    // the parts stay apart.
    QTest::newRow("forbidden characters") << "a[b]c:d*e?f/g\\h"
                                          << "a b c d e f g h";
    // The colon and the blank after it leave one blank, not two. The 31 characters then end with
    // the "П" of the patronymic.
    QTest::newRow("31 characters at most") << "Карточка студента: Ёлкин Антон Петрович"
                                           << "Карточка студента Ёлкин Антон П";
    // Thirty letters, a blank and a letter make 32 characters. The cut at 31 leaves the blank at
    // the end, and taking that off leaves 30.
    QTest::newRow("no blank left at the cut") << QString(30, u'я') + " я" << QString(30, u'я');
    // Spreadsheets refuse a name that begins or ends with an apostrophe, so both are removed.
    QTest::newRow("apostrophes at the ends") << "'Ёлкин'"
                                             << "Ёлкин";
    QTest::newRow("a line break") << "a\nb"
                                  << "a b";
    // All three characters turn into blanks and nothing remains. A sheet must have a name, so a
    // fixed one is used.
    QTest::newRow("nothing left") << "?*:"
                                  << "Лист1";
}

void TestReports::xlsxSheetNameASpreadsheetTakes()
{
    QFETCH(QString, title);
    QFETCH(QString, name);

    QCOMPARE(reports::XlsxWriter::sheetName(title), name);
    // The library that writes the workbook takes it.
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    reports::XlsxWriter out(buffer, title);
    // No titles or rows were written; even so the result must be a workbook. An .xlsx is a ZIP
    // archive, and those begin with "PK".
    VERIFY_ENGINE(out.finish());
    QVERIFY(buffer.data().startsWith("PK"));
}

void TestReports::xlsxWriteThatFailsRaises()
{
    {
        FullDevice full;
        reports::XlsxWriter out(full, QStringLiteral("Лист"));
        const std::string_view cells[] = {"a"};
        // Does not raise even though the device is full; the error is expected from finish(), so a
        // caller must not take written rows for a saved workbook.
        out.writeRow(cells, {});
        EXPECT_ENGINE_ERROR(out.finish(), "Cannot write the file: No space left on device");
    }
    {
        // More than a spreadsheet's cell holds: said, not cut.
        QBuffer buffer;
        buffer.open(QIODevice::WriteOnly);
        reports::XlsxWriter out(buffer, QStringLiteral("Лист"));
        // The length is above the limit of 32767. The message counts from 1: this is the first
        // row, as no titles were written, and the second cell.
        const std::string longText(40000, 'x');
        const std::string_view cells[] = {"a", longText};
        EXPECT_ENGINE_ERROR(out.writeRow(cells, {}),
                            "Cannot write the workbook: the cell in row 1, column 2 holds more "
                            "than the 32767 characters a spreadsheet's cell takes");
    }
}

// The whole class in the columns the import reads: each caption is matched
// back to the field it was written for, each student on one row with every
// parent in the group of his status, a second mother in a second group.
void TestReports::classExportHasEveryStudentWithEveryParent()
{
    // Parent 4, who has no status in the group, becomes a mother so that this test needs no group
    // for parents of no status. The new parent 5 gives student 1 a second mother.
    QVERIFY(execSql(
        m_file, QStringLiteral("UPDATE Parents SET ID_legal = 1 WHERE ID = 4;"
                               "INSERT INTO Parents (ID, SurnameP, NameP, Middle_NameP, Phohe, "
                               "Data, ID_stud, ID_legal) VALUES (5, 'Ёлкина', 'Анна', '', '007', "
                               "'', 1, 1);")));
    const QString path = m_dir.filePath(QStringLiteral("class.xlsx"));
    {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        // An optional, so that the object can be made inside the checking macro and still be used
        // after it.
        std::optional<reports::ClassExport> table;
        VERIFY_ENGINE(table.emplace(*m_reader));
        // The first number is the kind of parent and the second counts parents of that kind for
        // one student. {0, 2} exists because one student has two mothers; for the others its
        // columns stay blank.
        const std::vector<data::ParentGroup> groups{{0, 1}, {0, 2}, {1, 1}, {2, 1}};
        QCOMPARE(table->groups(), groups);
        reports::XlsxWriter out(file, reports::ClassExport::title());
        VERIFY_ENGINE(table->write(out));
        VERIFY_ENGINE(out.finish());
    }
    QString error;
    const QJsonArray sheets = readWorkbook(path, &error);
    QVERIFY2(error.isEmpty(), qPrintable(error));
    const QJsonObject sheet = sheets.first().toObject();
    QCOMPARE(sheet.value(QStringLiteral("name")).toString(), QStringLiteral("Класс"));
    QCOMPARE(sheet.value(QStringLiteral("freeze")).toString(), QStringLiteral("A2"));
    const QJsonArray rows = sheet.value(QStringLiteral("rows")).toArray();

    // The header, as the import matches it.
    const std::vector<data::ColumnField> fields =
        data::classColumns({{0, 1}, {0, 2}, {1, 1}, {2, 1}});
    const QJsonArray header = rows.first().toArray();
    // Ten columns for the student and five for each of the four groups make 30. The first mother's
    // surname is therefore at index 10 and the second's at 15.
    QCOMPARE(header.size(), qsizetype(fields.size()));
    for (qsizetype c = 0; c < header.size(); ++c) {
        const QString caption = shownValue(header[c].toString());
        QVERIFY2(data::fieldOfCaption(caption) == fields[std::size_t(c)], qPrintable(caption));
    }
    QCOMPARE(shownValue(header[10].toString()), QStringLiteral("Фамилия матери"));
    QCOMPARE(shownValue(header[15].toString()), QStringLiteral("Фамилия матери 2"));

    // A student's ten fields, then his mother, second mother, father, guardian.
    auto line = [](const char* student, std::initializer_list<const char*> parents) {
        // A blank string for a parent stands for a group of five blank cells, which is four bars.
        // With the ten student cells, nine bars among them, each line comes to 30 cells.
        QStringList cells{QString::fromUtf8(student)};
        for (const char* parent : parents)
            cells << (*parent ? QString::fromUtf8(parent) : QStringLiteral("||||"));
        return cells.join(u'|');
    };
    const QStringList expected{
        line("s:Абрамова|s:Яна||||||||", {"", "", "", ""}),
        line("s:Ёлкин|s:Антон|s:Петрович|s:+7 912 000-00-01|s:4,5|s:Школа № 5|"
             "s:ул. Ленина, д. 1, кв. 2|s:Полная|s:холост|d:01.09.2020",
             {"s:Ёлкина|s:Мария|s:Ивановна|s:+7 900 111-22-33|", "s:Ёлкина|s:Анна||s:007|",
              "s:Ёлкин|s:Пётр||s:8 (900) 444-55-66|s:работает, \"в командировке\"", ""}),
        line("s:Елкин|s:Борис|s:Ильич|||s:Гимназия \"Эрудит\"|s:пер. Тихий, 3\r\nподъезд 2|"
             "s:Неполная||",
             {"", "", "", "s:Елкина|s:Ольга|||"}),
        line("s:Иванов|s:Антон|s:Андреевич|s:=1+2|||s:=HYPERLINK(\"http://x\")|||",
             {"s:Иванова|s:Нина|s:Львовна|s:+7 900 000-00-04|", "", "", ""}),
        line("s:Иванов|s:Антон|s:Андреевич|s:-||||||", {"", "", "", ""}),
        line("s:иванов|s:Антон|s:Сергеевич|s:+7 900 000-00-03||s:Школа № 5||||", {"", "", "", ""}),
        line("s:Яковлев|s:Ян||||||||", {"", "", "", ""}),
        line("s:Smith|s:John||||||||", {"", "", "", ""}),
    };
    QStringList got;
    for (qsizetype r = 1; r < rows.size(); ++r) {
        QStringList cells;
        for (const QJsonValue& cell : rows[r].toArray())
            cells << cell.toString();
        got << cells.join(u'|');
    }
    QCOMPARE(got, expected);
}

// A parent of no status, or of a status the table has no words for, goes in
// the parents' group ("Фамилия родителя"), which the import reads back as a
// parent of no status: nobody is left out.
void TestReports::classExportKeepsAParentWithoutAStatus()
{
    // Two causes lead to the same group: parent 1 gets a status the export has no columns for, and
    // parent 4 has none from the start.
    QVERIFY(execSql(m_file, QStringLiteral("INSERT INTO Legal_representative (ID, Name_statutes) "
                                           "VALUES (7, 'Тётя');"
                                           "UPDATE Parents SET ID_legal = 7 WHERE ID = 1;")));
    std::optional<reports::ClassExport> table;
    VERIFY_ENGINE(table.emplace(*m_reader));
    // There is no group for mothers, because the only one was given the new status. {6, 1} holds
    // both leftover parents, and one such group is enough since they belong to different students.
    const std::vector<data::ParentGroup> groups{{1, 1}, {2, 1}, {6, 1}};
    QCOMPARE(table->groups(), groups);
    const QStringList header = data::classHeader(groups);
    // Ten student columns and two groups of five come before it, so the third group begins at
    // index 20.
    QCOMPARE(header.mid(20, 2),
             (QStringList{QStringLiteral("Фамилия родителя"), QStringLiteral("Имя родителя")}));
    for (const QString& caption : header.mid(20))
        QCOMPARE(data::fieldOfCaption(caption).parent, 6);

    const QString path = m_dir.filePath(QStringLiteral("class.csv"));
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    {
        reports::CsvWriter out(file);
        VERIFY_ENGINE(table->write(out));
    }
    // The CSV writer has ended with the block above. The file is closed so that everything is on
    // disk before it is opened again for reading.
    file.close();
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QString csv = QString::fromUtf8(file.readAll());
    QVERIFY2(csv.contains(QStringLiteral("Иванова,Нина,Львовна,+7 900 000-00-04")),
             qPrintable(csv));
    QVERIFY2(csv.contains(QStringLiteral(",Ёлкин,Пётр,,8 (900) 444-55-66,")), qPrintable(csv));
    QVERIFY2(csv.contains(QStringLiteral(",Ёлкина,Мария,Ивановна,+7 900 111-22-33,")),
             qPrintable(csv));
}

// The class exported as a workbook and imported into an empty file gives the
// same students with the same parents: every field, the statuses, a second
// mother, a parent of no status, namesakes, texts that look like numbers or
// formulas, a line break.
void TestReports::classExportedAndImportedIsTheSameClass()
{
    // A second mother for student 1 with a note, so that every one of her fields except the
    // patronymic has a value to compare.
    QVERIFY(execSql(m_file, QStringLiteral("INSERT INTO Parents (SurnameP, NameP, Middle_NameP, "
                                           "Phohe, Data, ID_stud, ID_legal) VALUES ('Ёлкина', "
                                           "'Анна', '', '007', 'вторая', 1, 1);")));
    const QString workbook = m_dir.filePath(QStringLiteral("class.xlsx"));
    {
        QFile file(workbook);
        QVERIFY(file.open(QIODevice::WriteOnly));
        std::optional<reports::ClassExport> table;
        VERIFY_ENGINE(table.emplace(*m_reader));
        reports::XlsxWriter out(file, reports::ClassExport::title());
        VERIFY_ENGINE(table->write(out));
        VERIFY_ENGINE(out.finish());
    }

    const QString copy = m_dir.filePath(QStringLiteral("imported.mdb"));
    // makeDatabase() is to start from nothing, so the students found in the copy can only have
    // come from the import.
    QFile::remove(copy);
    QVERIFY(testsupport::makeDatabase(copy));
    data::Sheet sheet;
    VERIFY_ENGINE(data::readSheet(workbook, 0, sheet));
    {
        // Limited to this block, so the import's connection is gone before the two files are
        // compared.
        data::DatabaseConnection db(QStringLiteral("adoc"), testsupport::settingsFor(copy));
        VERIFY_ENGINE(db.connect());
        std::optional<data::ClassImport> import;
        VERIFY_ENGINE(import.emplace(sheet, data::ImportFacts::read(db.engine())));
        // Each exported caption must be recognised. A column the import does not know would
        // otherwise be passed over, and the loss would show only in the comparison at the end.
        for (int c = 0; c < import->columnCount(); ++c)
            QVERIFY2(import->field(c).kind != data::ColumnField::None,
                     qPrintable(import->caption(c)));
        // Namesakes are offered as the same student twice; both are wanted.
        for (int r = 0; r < import->rowCount(); ++r)
            if (!import->isChosen(r))
                QVERIFY2(import->choose(r, true), qPrintable(QString::number(r)));
        data::ImportResult result;
        VERIFY_ENGINE(result = import->write(db));
        // Counts before comparing contents, so that a student the import left out is reported as a
        // wrong number.
        QCOMPARE(qsizetype(result.students.size()),
                 testsupport::querySql(m_file, QStringLiteral("SELECT COUNT(*) FROM Student"))
                     .toLongLong());
    }

    // Keys differ; what a tutor sees must not. Empty and no value are one.
    QStringList fields;
    // Goes through the engine's own list of student columns, so a column added there is compared
    // without a change here. COALESCE is needed because in SQL joining anything with NULL gives
    // NULL, and group_concat() leaves NULL lines out.
    for (const engine::StudentColumn& column : engine::kStudentColumns)
        fields << QStringLiteral("COALESCE(s.%1, '')").arg(QString::fromLatin1(column.name));
    const QString students =
        QStringLiteral("SELECT group_concat(line, char(10)) FROM (SELECT %1 AS line FROM Student s "
                       "ORDER BY line)")
            .arg(fields.join(QStringLiteral(" || '|' || ")));
    // A parent is tied to the student by name and phone, as the keys differ between the files; the
    // phone tells the two namesakes apart. The LEFT JOIN keeps a parent without a status, shown as
    // "-". Sorting by the line makes the result independent of the order in which rows were
    // inserted.
    const QString parents = QStringLiteral(
        "SELECT group_concat(line, char(10)) FROM (SELECT s.Surnames || ' ' || s.NameST || ' ' || "
        "COALESCE(s.Middle_nameS, '') || ' ' || COALESCE(s.Phone, '') || ': ' || p.SurnameP || "
        "'|' || p.NameP || '|' || COALESCE(p.Middle_NameP, '') || '|' || COALESCE(p.Phohe, '') || "
        "'|' || COALESCE(p.Data, '') || '|' || COALESCE(l.Name_statutes, '-') AS line "
        "FROM Parents p JOIN Student s ON s.ID = p.ID_stud LEFT JOIN Legal_representative l "
        "ON l.ID = p.ID_legal ORDER BY line)");
    QCOMPARE(testsupport::querySql(copy, students), testsupport::querySql(m_file, students));
    QCOMPARE(testsupport::querySql(copy, parents), testsupport::querySql(m_file, parents));
    // Two equal results could also both be empty, so one line is looked for by name: the parent
    // with no note and no status, hence the blank before the "-".
    QVERIFY(testsupport::querySql(copy, parents)
                .contains(QStringLiteral("Иванова|Нина|Львовна|+7 900 000-00-04||-")));
}

// ------------------------------------------------------------ the row reader

// Keys in an order of their own, more than one run of them, one without a
// row and one with two: every key gets its own rows, read forwards, backwards
// and by jumps.
void TestReports::rowsByKeyAcrossRuns()
{
    // Makes 600 students, with keys from 100 to 699, and gives one of them two parents.
    QVERIFY(execSql(
        m_file, QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 100 UNION ALL SELECT i + 1 FROM n "
                               "WHERE i < 699) INSERT INTO Student (ID, Surnames) "
                               "SELECT i, 'S' || i FROM n;"
                               "INSERT INTO Parents (SurnameP, ID_stud) VALUES ('P1', 300), "
                               "('P2', 300);")));
    std::vector<std::int64_t> keys;
    // The keys run downwards, so they follow neither the table nor the query's own order. The
    // index is 699 minus the ID: student 300 is at 399 and the key without a row at 299.
    for (std::int64_t id = 699; id >= 100; --id)
        keys.push_back(id == 400 ? 99999 : id); // 99999: no such student
    // The keys of a run replace %1. The key is selected as column 0, so a row can be assigned to
    // its key, while the check reads columns 1 and 2. The LEFT JOIN gives a student without
    // parents one row with a null in column 2, unlike a key with no student, which gives none.
    reports::RowsByKey rows(*m_reader,
                            QStringLiteral("SELECT s.ID, s.Surnames, p.SurnameP FROM Student s "
                                           "LEFT JOIN Parents p ON p.ID_stud = s.ID "
                                           "WHERE s.ID IN (%1) ORDER BY p.ID"));
    auto check = [&](std::size_t index) {
        const reports::RowsByKey::Rows r = rows.rowsOf(keys, index);
        const std::int64_t key = keys[index];
        QStringList got;
        // isNull() is asked as well as text(), so that a null cannot pass for a blank text.
        for (std::size_t i = 0; i < r.size(); ++i)
            got << QString::fromStdString(std::string(r.text(i, 1))) + u'/' +
                       QString::fromStdString(std::string(r.text(i, 2))) +
                       (r.isNull(i, 2) ? QStringLiteral("(null)") : QString());
        const QString name = QStringLiteral("S%1/").arg(key);
        const QStringList expected = key == 99999 ? QStringList()
                                     : key == 300 ? QStringList{name + "P1", name + "P2"}
                                                  : QStringList{name + "(null)"};
        QCOMPARE(got, expected);
    };
    std::vector<std::size_t> order;
    for (std::size_t i = 0; i < keys.size(); ++i)
        order.push_back(i);
    // Counts down without going below zero: the test compares `i` and then lowers it, so the body
    // sees 599 to 0, although an unsigned index could not become -1.
    for (std::size_t i = keys.size(); i-- > 0;)
        order.push_back(i);
    // Jumps from near the start to near the end, then to the key without a row, then back to the
    // first, so that a run read earlier has to be found or read again.
    order.insert(order.end(), {5, 590, 299, 0});
    for (const std::size_t i : order) {
        VERIFY_ENGINE(check(i));
        // A QCOMPARE that fails inside the lambda returns from the lambda alone. Without this test
        // the loop would go on and repeat the failure for the remaining indexes.
        if (QTest::currentTestFailed())
            return;
    }
}

// Between reads, and after a read its caller broke off by raising, the
// reader holds no lock: another program can write at once.
void TestReports::readerLetsGoOfTheFileAfterEveryRead()
{
    // The same query is run twice below, so this also checks that it can be used again after a
    // complete read.
    engine::RowReader::Query names = m_reader->prepare(QStringLiteral("SELECT ID FROM Student"));
    int seen = 0;
    VERIFY_ENGINE(names.forEach({}, [&](const engine::RowView&) { ++seen; }));
    QCOMPARE(seen, 8);
    // Succeeds only if the finished read, whose query object still exists, has left no lock on the
    // file.
    QVERIFY(execSql(m_file, QStringLiteral("UPDATE Student SET Phone = '1' WHERE ID = 1")));

    bool raised = false;
    try {
        // The exception thrown in the callback must come out of forEach() with its message
        // unchanged, and the write after it shows that the statement was let go on this path too.
        names.forEach(
            {}, [](const engine::RowView&) { throw engine::EngineError(QStringLiteral("stop")); });
    } catch (const engine::EngineError& e) {
        raised = e.message() == QStringLiteral("stop");
    }
    QVERIFY(raised);
    QVERIFY(execSql(m_file, QStringLiteral("UPDATE Student SET Phone = '2' WHERE ID = 1")));

    // It reads only: a statement that writes fails, in the engine's words for
    // a file that can only be read, and changes nothing.
    EXPECT_ENGINE_ERROR(
        m_reader->prepare(QStringLiteral("UPDATE Student SET Phone = '3' RETURNING ID"))
            .forEach({}, [](const engine::RowView&) {}),
        "The database can only be read; changes cannot be saved");
    // The value is still the "2" from the last permitted write, so the refused UPDATE left no
    // trace.
    QCOMPARE(
        testsupport::querySql(m_file, QStringLiteral("SELECT Phone FROM Student WHERE ID = 1")),
        QStringLiteral("2"));
}

void TestReports::readerRaisesTheEnginesMessageAndGoesOn()
{
    EXPECT_ENGINE_ERROR(m_reader->prepare(QStringLiteral("SELECT Missing FROM Student")),
                        "no such column: Missing");
    // Two statements in one text are refused as a whole, not cut to the first one.
    EXPECT_ENGINE_ERROR(m_reader->prepare(QStringLiteral("SELECT 1; SELECT 2")),
                        "Only one statement can be run at a time");
    // Uses the same reader after both errors, which shows that a failed prepare() does not leave
    // it unusable. The 8 is bound to the "?" in the query.
    engine::RowReader::Query byId =
        m_reader->prepare(QStringLiteral("SELECT Surnames FROM Student WHERE ID = ?"));
    QString surname;
    VERIFY_ENGINE(byId.forEach({engine::Value::integer(8)},
                               [&](const engine::RowView& row) { surname = row.string(0); }));
    QCOMPARE(surname, QStringLiteral("Smith"));
}

// Runs the tests with a QCoreApplication, so no display is needed. The .moc file has to be
// included below because a class with Q_OBJECT is defined in this .cpp and not in a header.
QTEST_GUILESS_MAIN(TestReports)
#include "tst_reports.moc"
