// The reports window over the report group: its controls, the preview laid
// out page by page on demand, PDF files read back with pdftotext and pdfinfo,
// CSV and Excel workbooks through the save dialog, printing through the print dialog, saving
// where no file can be written, rows pending in other windows, and the card
// of the main window's student.

#include "Connection.h"
#include "DBEdit.h"
#include "Dataset.h"
#include "DialogAnswer.h"
#include "EngineError.h"
#include "ErrorBox.h"
#include "Field.h"
#include "ModuleFixture.h"
#include "Program.h"
#include "ReportCatalog.h"
#include "ReportFixture.h"
#include "ReportPages.h"
#include "ReportPreview.h"
#include "RowReader.h"
#include "TestSupport.h"
#include "uDataModule.h"
#include "uEvent.h"
#include "uMain.h"
#include "uReports.h"
#include "uSections.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPainter>
#include <QPdfWriter>
#include <QPrintDialog>
#include <QPrinter>
#include <QProcess>
#include <QPushButton>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <functional>
#include <memory>
#include <utility>
#include <vector>

using data::Dataset;
using reports::ReportKind;
using testsupport::querySql;

namespace {

bool acceptLogin(const QString&, QString&, QString&)
{
    return true;
}

// Sixty students more, "Ученик 001" to "Ученик 060", so that the class list
// runs to more than one page.
const char* const kMoreStudents = R"sql(
WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 60)
INSERT INTO Student (Surnames, NameST, Phone) SELECT 'Ученик', printf('%03d', i), '' FROM n;
)sql";

// Two sections more for the further students, so that the rosters run over
// pages: "Хор", which all sixty attend, a block longer than a page, and
// "Шашки", which twenty of them attend, listed after "Шахматы".
const char* const kLongRosters = R"sql(
INSERT INTO Sections (ID, Title, Descpription) VALUES (5, 'Хор', ''), (6, 'Шашки', 'по пятницам');
INSERT INTO Section_visits (ID_stud, ID_section)
  SELECT ID, 5 FROM Student WHERE Surnames = 'Ученик';
INSERT INTO Section_visits (ID_stud, ID_section)
  SELECT ID, 6 FROM Student WHERE Surnames = 'Ученик' AND CAST(NameST AS INTEGER) <= 20;
)sql";

// Runs a poppler tool; its standard output, or a null string on failure.
QString poppler(const char* tool, const QStringList& args)
{
    QProcess p;
    p.start(QString::fromUtf8(tool), args);
    if (!p.waitForFinished(60000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
        qWarning("%s failed: %s", tool, p.readAllStandardError().constData());
        return QString();
    }
    return QString::fromUtf8(p.readAllStandardOutput());
}

// The first sheet of the workbook at `path` as openpyxl reads it
// (read_xlsx.py): its name and its rows, each cell "s:" text, "n:" number,
// "d:" date, joined by "|".
QJsonObject workbookSheet(const QString& path)
{
    QProcess p;
    p.start(QStringLiteral(PYTHON3), {QStringLiteral(READ_XLSX), path});
    if (!p.waitForFinished(60000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
        qWarning("read_xlsx.py failed: %s", p.readAllStandardError().constData());
        return {};
    }
    return QJsonDocument::fromJson(p.readAllStandardOutput())
        .object()
        .value(QStringLiteral("sheets"))
        .toArray()
        .first()
        .toObject();
}

QStringList workbookRows(const QJsonObject& sheet)
{
    QStringList rows;
    for (const QJsonValue& row : sheet.value(QStringLiteral("rows")).toArray()) {
        QStringList cells;
        for (const QJsonValue& cell : row.toArray())
            cells << cell.toString();
        rows << cells.join(u'|');
    }
    return rows;
}

int pdfPages(const QString& path)
{
    const QString info = poppler(PDFINFO, {path});
    for (const QString& line : info.split(u'\n'))
        if (line.startsWith(QStringLiteral("Pages:")))
            return line.mid(6).trimmed().toInt();
    return -1;
}

// The text of pages first to last (from 1) as laid out on the page, a table's
// row on one line, with line breaks and runs of blanks made single blanks.
QString pdfText(const QString& path, int first = 0, int last = 0)
{
    QStringList args{QStringLiteral("-layout")};
    if (first > 0)
        args << QStringLiteral("-f") << QString::number(first);
    if (last > 0)
        args << QStringLiteral("-l") << QString::number(last);
    return poppler(PDFTOTEXT, args << path << QStringLiteral("-")).simplified();
}

// Each page's lines as laid out on the page (a table's row on one line), runs
// of blanks made single blanks, empty lines left out.
QList<QStringList> pdfPageLines(const QString& path)
{
    QList<QStringList> pages;
    const QStringList texts =
        poppler(PDFTOTEXT, {QStringLiteral("-layout"), path, QStringLiteral("-")}).split(u'\f');
    for (const QString& text : texts) {
        QStringList lines;
        for (const QString& line : text.split(u'\n'))
            if (!line.simplified().isEmpty())
                lines << line.simplified();
        if (!lines.isEmpty())
            pages << lines;
    }
    return pages;
}

// A report's blocks as a PDF's text shows them: the heading, and each row's
// cells with blanks between, empty cells left out.
struct ShownBlock
{
    QString heading;
    QStringList rows;
};

class ShownBlocks : public reports::BlockSink
{
public:
    void begin(int, const QString& heading, reports::Cells) override
    {
        blocks.push_back({heading, {}});
    }
    void row(reports::Cells cells) override
    {
        QStringList shown;
        for (const std::string_view cell : cells)
            if (!cell.empty())
                shown << QString::fromUtf8(cell.data(), qsizetype(cell.size()));
        blocks.back().rows << shown.join(u' ');
    }
    std::vector<ShownBlock> blocks;
};

// What is wrong with the pages of a one-table report, checked page by page
// against its blocks; empty when nothing is. Every page has the report's title
// at the top (and the first, the group's lines and when it was made) and its
// number of the count at the foot.
// Between them each block stands as its heading, the column titles and its
// rows in order, or as its heading and the text for no rows; a block that
// goes on from the page before begins the page with its heading marked
// "(продолжение)" and the column titles again. Every page moves the report on,
// and every row is on a page, once.
QString checkPages(const QList<QStringList>& pages, const reports::Report& report,
                   const std::vector<ShownBlock>& blocks, const QStringList& groupLines)
{
    const reports::Table& table = report.tables().front();
    const QString titles = table.titles.join(u' ');
    size_t b = 0; // the block and the row that come next
    qsizetype r = 0;
    for (qsizetype p = 0; p < pages.size(); ++p) {
        const QStringList& lines = pages[p];
        qsizetype i = 0;
        const qsizetype foot = lines.size() - 1;
        auto expect = [&](const QString& line) {
            if (i < foot && lines[i] == line) {
                ++i;
                return true;
            }
            return false;
        };
        auto wrong = [&](const QString& what) {
            return QStringLiteral("page %1, line %2: %3 expected, \"%4\" found; the page: %5")
                .arg(p + 1)
                .arg(i + 1)
                .arg(what, i < lines.size() ? lines[i] : QStringLiteral("the end"),
                     lines.join(QStringLiteral(" / ")));
        };
        if (lines.last() != QStringLiteral("Страница %1 из %2").arg(p + 1).arg(pages.size()))
            return QStringLiteral("page %1 ends with \"%2\"").arg(p + 1).arg(lines.last());
        if (!expect(report.title()))
            return wrong(QStringLiteral("the title"));
        for (const QString& line : p == 0 ? groupLines : QStringList())
            if (!expect(line))
                return wrong(QStringLiteral("the group's line \"%1\"").arg(line));
        if (p == 0 && !(i < foot && lines[i++].startsWith(QStringLiteral("Составлен "))))
            return wrong(QStringLiteral("when it was made"));
        const auto before = std::make_pair(b, r);
        if (r > 0 && !expect(blocks[b].heading + QStringLiteral(" (продолжение)")))
            return wrong(QStringLiteral("the continued heading"));
        if (r > 0 && !expect(titles))
            return wrong(QStringLiteral("the column titles"));
        while (i < foot) {
            if (b >= blocks.size())
                return wrong(QStringLiteral("nothing after the last block"));
            const ShownBlock& block = blocks[b];
            if (r == 0) {
                if (!expect(block.heading))
                    return wrong(QStringLiteral("the heading of block %1").arg(b + 1));
                if (block.rows.isEmpty()) {
                    if (!expect(table.emptyText))
                        return wrong(QStringLiteral("the text for no rows"));
                    ++b;
                    continue;
                }
                if (!expect(titles))
                    return wrong(QStringLiteral("the column titles of block %1").arg(b + 1));
                // A heading is never left at the foot of a page without a row.
                if (!expect(block.rows[0]))
                    return wrong(QStringLiteral("the first row of block %1").arg(b + 1));
                r = 1;
            }
            while (r < block.rows.size() && i < foot) {
                if (!expect(block.rows[r]))
                    return wrong(QStringLiteral("row %1 of block %2").arg(r + 1).arg(b + 1));
                ++r;
            }
            if (r == block.rows.size()) {
                ++b;
                r = 0;
            }
        }
        if (std::make_pair(b, r) == before)
            return QStringLiteral("page %1 does not move the report on").arg(p + 1);
    }
    if (b != blocks.size())
        return QStringLiteral("the pages end at row %1 of block %2 of %3")
            .arg(r + 1)
            .arg(b + 1)
            .arg(blocks.size());
    return QString();
}

// The pages of `pages` painted into a PDF file of their own size, without
// margins.
bool paintToPdf(ReportPages& pages, const QString& path)
{
    QPdfWriter writer(path);
    writer.setResolution(int(ReportPages::kDotsPerInch));
    writer.setPageLayout(QPageLayout(QPageSize(pages.area() / ReportPages::kDotsPerInch,
                                               QPageSize::Inch, QString(), QPageSize::ExactMatch),
                                     QPageLayout::Portrait, QMarginsF()));
    QPainter painter;
    if (!painter.begin(&writer))
        return false;
    for (int i = 0; pages.hasPage(i); ++i) {
        if (i > 0 && !writer.newPage())
            return false;
        pages.paint(painter, i);
    }
    return painter.end();
}

// The report group with its further students, and a file of many students.
// The group's details the group's file keeps, and the lines its reports'
// first pages carry of them (the school year left empty: no line).
const char kGroupDetails[] = "UPDATE Group_details SET Group_name = 'ИС-21', Tutor = 'Петрова "
                             "Анна Ивановна', School = 'Колледж связи № 7';";
const QStringList kGroupLines{QStringLiteral("Группа: ИС-21"),
                              QStringLiteral("Куратор: Петрова Анна Ивановна"),
                              QStringLiteral("Учебное заведение: Колледж связи № 7")};

QString groupSql()
{
    return reportGroup() + QString::fromUtf8(kMoreStudents) + QString::fromUtf8(kGroupDetails);
}
QString longRostersSql()
{
    return groupSql() + QString::fromUtf8(kLongRosters);
}
const QStringList kManyStudents{QStringLiteral("--students"), QStringLiteral("3000")};

} // namespace

class TestReportsWindow : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();

    void windowStandsAsLaidOut();
    void previewLaysOutPagesOnDemand();
    void shortReportShowsItsPageCountAtOnce();
    void pdfHasEveryPageAndItsText_data();
    void pdfHasEveryPageAndItsText();
    void csvIsSavedThroughTheSaveDialog();
    void xlsxIsSavedThroughTheSaveDialog();
    void classIsExportedFromTheFileMenu();
    void saveDialogOffersDocumentsThenTheLastFolder();
    void savingWhereNoFileCanBeWrittenSaysSo_data();
    void savingWhereNoFileCanBeWrittenSaysSo();
    void printGoesThroughThePrintDialog();
    void printRespectsThePageRange();
    void rosterPagesCarryEveryBlocksHeadings_data();
    void rosterPagesCarryEveryBlocksHeadings();
    void printOnPaperTooSmallSaysSo_data();
    void printOnPaperTooSmallSaysSo();
    void pendingRowsAreNeitherPostedNorShown();
    void newEventIsPendingOnceTypedInto();
    void cardIsOfTheMainWindowsStudent();
    void cardWithoutAStoredStudentSaysSo();
    void everyStudentsCardIsOnAPageOfItsOwn();
    void narrowingChosenInTheWindowIsAppliedAndSaid();

private:
    // The file a test starts from: the report group, or many students.
    enum class Template
    {
        Group,
        LongRosters,
        ManyStudents
    };
    bool start(Template t = Template::Group);
    template <typename T = QWidget> T* control(const QString& name) const
    {
        return fReports->findChild<T*>(name);
    }
    void click(const char* button);
    void choose(ReportKind kind);
    // Answers the next modal dialog with `answer` once it shows.
    void saveAs(const char* button, const QString& path);
    QString m_suggested; // the file the last save dialog offered
    int expectedPages(ReportKind kind);

    testsupport::ModuleFixture m_copy; // of one of the templates
    QString m_file;
    QStringList m_errors;
};

void TestReportsWindow::initTestCase()
{
    program::prepareApplication(*qApp);
    QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia));
    QVERIFY(!testsupport::ModuleFixture::templateFile({}, groupSql()).isEmpty());
    QVERIFY(!testsupport::ModuleFixture::templateFile({}, longRostersSql()).isEmpty());
    QVERIFY(!testsupport::ModuleFixture::templateFile(kManyStudents).isEmpty());
    QVERIFY2(!QString::fromUtf8(PDFTOTEXT).endsWith(QStringLiteral("NOTFOUND")) &&
                 !QString::fromUtf8(PDFINFO).endsWith(QStringLiteral("NOTFOUND")),
             "pdftotext and pdfinfo are needed (scripts/deps.sh installs poppler-utils)");
}

void TestReportsWindow::cleanup()
{
    if (fMain || fDataModule)
        program::destroyWindows();
    controls::setErrorSink(nullptr);
    const QStringList errors = m_errors;
    m_errors.clear();
    QVERIFY2(errors.isEmpty(), qPrintable(errors.join(u'\n')));
}

bool TestReportsWindow::start(Template t)
{
    controls::setErrorSink([this](const QString&, const QString& message) { m_errors << message; });
    const bool copied = t == Template::Group         ? m_copy.copyTemplate({}, groupSql())
                        : t == Template::LongRosters ? m_copy.copyTemplate({}, longRostersSql())
                                                     : m_copy.copyTemplate(kManyStudents);
    if (!copied)
        return false;
    m_file = m_copy.file();
    QFile(m_file).setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    program::createWindows({acceptLogin, m_copy.directory()});
    program::showMainWindow();
    if (!QTest::qWaitForWindowActive(fMain))
        return false;
    QTest::mouseClick(fMain->findChild<QPushButton*>(QStringLiteral("BBreports")), Qt::LeftButton);
    return QTest::qWaitForWindowActive(fReports);
}

void TestReportsWindow::click(const char* button)
{
    auto* b = control<QPushButton>(QString::fromLatin1(button));
    QVERIFY2(b, button);
    QVERIFY2(b->isEnabled(), button);
    QTest::mouseClick(b, Qt::LeftButton);
}

void TestReportsWindow::choose(ReportKind kind)
{
    auto* list = control<QListWidget>(QStringLiteral("ListBox1"));
    const QRect item = list->visualItemRect(list->item(int(kind)));
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, item.center());
    QCOMPARE(list->currentRow(), int(kind));
}

void TestReportsWindow::saveAs(const char* button, const QString& path)
{
    QString suggested;
    // Typed into the name box, as a user would.
    testsupport::answerFileDialog(fReports, path, [&](QFileDialog* dialog) {
        suggested = dialog->selectedFiles().value(0);
        m_suggested = suggested;
    });
    click(button);
    QVERIFY2(!suggested.isEmpty(), "no save dialog");
    // The dialog offers the report's name.
    const int row = control<QListWidget>(QStringLiteral("ListBox1"))->currentRow();
    const QString name = QString::fromUtf8(reports::reportCatalog()[std::size_t(row)].name);
    QCOMPARE(QFileInfo(suggested).completeBaseName(), name);
}

// Pages of A4 as the PDF has them, laid out afresh.
int TestReportsWindow::expectedPages(ReportKind kind)
{
    auto connection = engine::Connection::open(testsupport::settingsFor(m_file),
                                               QStringLiteral("Admin"), QString());
    engine::RowReader reader(*connection);
    auto report = reports::makeReport(
        kind, fDataModule->ADOQ1.fieldByName(QStringLiteral("ID"))->value().toInteger());
    report->prepare(reader);
    const double margin = ReportPages::a4Margin();
    ReportPages pages(*report,
                      ReportPages::a4(report->landscape()) - QSizeF(2 * margin, 2 * margin),
                      QString(), fReports->groupLines());
    return pages.pageCount();
}

// ------------------------------------------------------------------- layout

void TestReportsWindow::windowStandsAsLaidOut()
{
    QVERIFY(start());
    QCOMPARE(fReports->windowTitle(), QStringLiteral("Отчеты"));
    QCOMPARE(fReports->parentWidget(), fMain);
    QCOMPARE(fReports->size(), QSize(960, 680));

    auto* list = control<QListWidget>(QStringLiteral("ListBox1"));
    QStringList names;
    for (int i = 0; i < list->count(); ++i)
        names << list->item(i)->text();
    QCOMPARE(names,
             (QStringList{"Список класса", "Контакты родителей", "Составы секций",
                          "Результаты мероприятий", "Карточка студента", "Карточки всех студентов",
                          "Занятость во внеурочное время", "Список участников мероприятия"}));
    QCOMPARE(list->currentRow(), 0);
    QTRY_COMPARE(QApplication::focusWidget(), list);

    const struct
    {
        const char* name;
        const char* caption;
        bool enabled;
    } buttons[] = {
        {"BBPreview", "Просмотр", true},
        {"BBPrint", "Печать…", true},
        {"BBPdf", "Сохранить в PDF…", true},
        {"BBCsv", "Сохранить в CSV…", true},
        {"BBXlsx", "Сохранить в Excel…", true},
        {"BBFirst", "«", false},
        {"BBPrior", "‹", false},
        {"BBNext", "›", false},
        {"BBLast", "»", false},
    };
    for (const auto& b : buttons) {
        auto* button = control<QPushButton>(QString::fromLatin1(b.name));
        QVERIFY2(button, b.name);
        QCOMPARE(button->text(), QString::fromUtf8(b.caption));
        QCOMPARE(button->isEnabled(), b.enabled);
    }
    // "Сохранить в Excel…" under "Сохранить в CSV…" as that one is under
    // "Сохранить в PDF…", and next after it as Tab goes.
    const QRect pdfAt = control<QPushButton>(QStringLiteral("BBPdf"))->geometry();
    const QRect csvAt = control<QPushButton>(QStringLiteral("BBCsv"))->geometry();
    const QRect xlsxAt = control<QPushButton>(QStringLiteral("BBXlsx"))->geometry();
    QCOMPARE(xlsxAt, csvAt.translated(0, csvAt.top() - pdfAt.top()));
    QVERIFY(control<QLabel>(QStringLiteral("Label1"))->geometry().top() > xlsxAt.bottom());
    auto nextTabStop = [](QWidget* w) {
        do
            w = w->nextInFocusChain();
        while (!(w->focusPolicy() & Qt::TabFocus));
        return w;
    };
    QCOMPARE(nextTabStop(control(QStringLiteral("BBCsv"))), control(QStringLiteral("BBXlsx")));
    QCOMPARE(nextTabStop(control(QStringLiteral("BBXlsx"))), control(QStringLiteral("BBFirst")));
    QVERIFY(!control<QLabel>(QStringLiteral("Label1"))->isVisible()); // nothing pending
    auto* preview = control<ReportPreview>(QStringLiteral("Preview1"));
    QVERIFY(!preview->pages());

    // The preview takes the room the window gives; the buttons stay put.
    const QPoint previewAt = preview->pos();
    const QRect printAt = control<QPushButton>(QStringLiteral("BBPrint"))->geometry();
    fReports->resize(1100, 800);
    QCoreApplication::processEvents();
    QCOMPARE(preview->pos(), previewAt);
    QCOMPARE(preview->geometry().bottomRight(), QPoint(1100 - 9, 800 - 9));
    QCOMPARE(control<QPushButton>(QStringLiteral("BBPrint"))->geometry(), printAt);
}

// A report of three thousand students shows its first page after laying out
// only the first two (the second to know that a third exists); the others are
// laid out as they are asked for.
void TestReportsWindow::previewLaysOutPagesOnDemand()
{
    QVERIFY(start(Template::ManyStudents));
    click("BBPreview");
    auto* preview = control<ReportPreview>(QStringLiteral("Preview1"));
    auto* pageLabel = control<QLabel>(QStringLiteral("Label3"));
    ReportPages* pages = preview->pages();
    QVERIFY(pages);
    QCOMPARE(preview->page(), 0);
    QVERIFY(!preview->image().isNull());
    QVERIFY(!pages->isComplete());
    QCOMPARE(pages->knownPages(), 3);
    QCOMPARE(pageLabel->text(), QStringLiteral("Страница 1"));
    QVERIFY(!control<QPushButton>(QStringLiteral("BBPrior"))->isEnabled());

    const QImage first = preview->image();
    click("BBNext");
    QCOMPARE(preview->page(), 1);
    QCOMPARE(pages->knownPages(), 4);
    QCOMPARE(pageLabel->text(), QStringLiteral("Страница 2"));
    QVERIFY(preview->image() != first);

    click("BBLast");
    QVERIFY(pages->isComplete());
    const int count = pages->knownPages();
    QVERIFY2(count > 40, qPrintable(QString::number(count)));
    QCOMPARE(preview->page(), count - 1);
    QCOMPARE(pageLabel->text(), QStringLiteral("Страница %1 из %1").arg(count));
    QVERIFY(!control<QPushButton>(QStringLiteral("BBNext"))->isEnabled());
    QVERIFY(!control<QPushButton>(QStringLiteral("BBLast"))->isEnabled());

    // The first page again, now saying the count at its foot.
    click("BBFirst");
    QCOMPARE(preview->page(), 0);
    const QRect aboveFoot(0, 0, first.width(), first.height() * 9 / 10);
    QCOMPARE(preview->image().copy(aboveFoot), first.copy(aboveFoot));
    QVERIFY(preview->image() != first);
    QCOMPARE(pageLabel->text(), QStringLiteral("Страница 1 из %1").arg(count));
}

void TestReportsWindow::shortReportShowsItsPageCountAtOnce()
{
    QVERIFY(start());
    choose(ReportKind::SectionRosters);
    // Enter on a report previews it.
    QTest::keyClick(control<QListWidget>(QStringLiteral("ListBox1")), Qt::Key_Return);
    QCOMPARE(control<QLabel>(QStringLiteral("Label3"))->text(), QStringLiteral("Страница 1 из 1"));
    for (const char* button : {"BBFirst", "BBPrior", "BBNext", "BBLast"})
        QVERIFY2(!control<QPushButton>(QString::fromLatin1(button))->isEnabled(), button);

    // Another report chosen while one is shown is shown in its place.
    // The class list of 68 students runs to more pages than are laid out.
    choose(ReportKind::ClassList);
    QVERIFY(!control<ReportPreview>(QStringLiteral("Preview1"))->pages()->isComplete());
    QCOMPARE(control<QLabel>(QStringLiteral("Label3"))->text(), QStringLiteral("Страница 1"));
    QVERIFY(control<QPushButton>(QStringLiteral("BBNext"))->isEnabled());
}

// ---------------------------------------------------------------- PDF files

void TestReportsWindow::pdfHasEveryPageAndItsText_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<QStringList>("firstPage");
    QTest::addColumn<QStringList>("lastPage");

    QTest::newRow("class list") << int(ReportKind::ClassList)
                                << QStringList{"Список класса",          "Страница 1",
                                               "№ Фамилия Имя Отчество", "1 Абрамова Яна",
                                               "2 Ёлкин Антон Петрович", "Гимназия \"Эрудит\""}
                                << QStringList{"Список класса", "Ученик 060", "Яковлев Ян",
                                               "Smith John"};
    QTest::newRow("parents' contacts")
        << int(ReportKind::ParentContacts)
        << QStringList{"Контакты родителей", "Абрамова Яна Сведений о родителях нет",
                       "Ёлкина Мария Ивановна Мать +7 900 111-22-33"}
        << QStringList{"Smith John Сведений о родителях нет"};
    QTest::newRow("section rosters")
        << int(ReportKind::SectionRosters)
        << QStringList{"Составы секций", "Танцы — Бальные Секцию никто не посещает",
                       "Шахматы — Для начинающих, по средам"}
        << QStringList{"4 Иванов Антон Андреевич"};
    QTest::newRow("event results")
        << int(ReportKind::EventResults)
        << QStringList{"Результаты мероприятий", "Выставка — 12.03.2024 — Проводится",
                       "Субботник Участников нет"}
        << QStringList{"Субботник"};
}

void TestReportsWindow::pdfHasEveryPageAndItsText()
{
    QFETCH(int, kind);
    QFETCH(QStringList, firstPage);
    QFETCH(QStringList, lastPage);

    QVERIFY(start());
    choose(ReportKind(kind));
    const QString path = QDir(m_copy.directory()).filePath(QStringLiteral("report.pdf"));
    saveAs("BBPdf", path);
    QVERIFY(QFile::exists(path));
    QCOMPARE(control<QLabel>(QStringLiteral("Label2"))->text(),
             QStringLiteral("Сохранено: ") + QDir::toNativeSeparators(path));

    const int pages = pdfPages(path);
    QCOMPARE(pages, expectedPages(ReportKind(kind)));
    if (kind == int(ReportKind::ClassList))
        QVERIFY2(pages >= 2, "the class list of 68 students fits on one page?");
    const QString first = pdfText(path, 1, 1);
    for (const QString& text : firstPage)
        QVERIFY2(first.contains(text), qPrintable(text + QStringLiteral(" not in: ") + first));
    const QString last = pdfText(path, pages, pages);
    for (const QString& text : lastPage)
        QVERIFY2(last.contains(text), qPrintable(text + QStringLiteral(" not in: ") + last));
    QVERIFY(last.contains(QStringLiteral("Страница %1 из %1").arg(pages)));
    // The group's details on the first page, and only there.
    QVERIFY2(first.contains(QStringLiteral("Страница 1 из %1").arg(pages)), qPrintable(first));
    for (const QString& line : kGroupLines) {
        QVERIFY2(first.contains(line), qPrintable(line + QStringLiteral(" not in: ") + first));
        if (pages > 1)
            QVERIFY2(!last.contains(line), qPrintable(line + QStringLiteral(" in: ") + last));
    }
    // Nothing pending: no note.
    QVERIFY(!first.contains(QStringLiteral("несохранённые")));
    // Every student's row is somewhere, once.
    if (kind == int(ReportKind::ClassList)) {
        const QString all = pdfText(path);
        for (int i = 1; i <= 60; ++i)
            QCOMPARE(all.count(QStringLiteral("Ученик %1 ").arg(i, 3, 10, QLatin1Char('0'))), 1);
    }
}

// ---------------------------------------------------------------- CSV files

void TestReportsWindow::csvIsSavedThroughTheSaveDialog()
{
    QVERIFY(start());
    auto* status = control<QLabel>(QStringLiteral("Label2"));
    const QString path = QDir(m_copy.directory()).filePath(QStringLiteral("list"));
    saveAs("BBCsv", path);
    // The dialog adds the suffix that was left out.
    const QString saved = path + QStringLiteral(".csv");
    QFile file(saved);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    QVERIFY(bytes.startsWith("\xEF\xBB\xBF№,Фамилия,Имя,"));
    QCOMPARE(bytes.count("\r\n"), 1 + 68 + 1); // titles, students, the address's own break
    QVERIFY(bytes.contains("\r\n1,Абрамова,Яна,"));
    QCOMPARE(status->text(), QStringLiteral("Сохранено: ") + QDir::toNativeSeparators(saved));

    // Cancelled: nothing is written and nothing said.
    status->clear();
    testsupport::whenDialogShows(fReports, [](QWidget* dialog) { dialog->close(); });
    click("BBCsv");
    QCOMPARE(status->text(), QString());
    QCOMPARE(QDir(m_copy.directory()).entryList({QStringLiteral("*.csv")}).size(), 1);
}

// The workbook is saved as the CSV is: through the save dialog, the suffix
// added, what is stored and not what is pending, the pending rows noted.
void TestReportsWindow::xlsxIsSavedThroughTheSaveDialog()
{
    QVERIFY(start());
    Dataset& sections = fDataModule->tSection;
    sections.First();
    const QString stored = sections.fieldByName(QStringLiteral("Title"))->asString();
    sections.Edit();
    sections.fieldByName(QStringLiteral("Title"))->setAsString(QStringLiteral("Изменено"));
    choose(ReportKind::SectionRosters);

    auto* status = control<QLabel>(QStringLiteral("Label2"));
    const QString path = QDir(m_copy.directory()).filePath(QStringLiteral("rosters"));
    saveAs("BBXlsx", path);
    const QString saved = path + QStringLiteral(".xlsx");
    QCOMPARE(status->text(), QStringLiteral("Сохранено: ") + QDir::toNativeSeparators(saved));
    auto* note = control<QLabel>(QStringLiteral("Label1"));
    QVERIFY(note->isVisible());
    QVERIFY2(note->text().contains(QStringLiteral("несохранённые строки (секции)")),
             qPrintable(note->text()));

    const QJsonObject sheet = workbookSheet(saved);
    QCOMPARE(sheet.value(QStringLiteral("name")).toString(), QStringLiteral("Составы секций"));
    const QStringList rows = workbookRows(sheet);
    QCOMPARE(rows.value(0), QStringLiteral("s:Секция|s:Описание|s:№|s:Фамилия|s:Имя|s:Отчество"));
    QVERIFY(rows.join(u'\n').contains(QStringLiteral("s:") + stored + u'|'));
    QVERIFY(!rows.join(u'\n').contains(QStringLiteral("Изменено")));
    QCOMPARE(sections.state(), Dataset::State::Edit);

    // Cancelled: nothing is written and nothing said.
    status->clear();
    testsupport::whenDialogShows(fReports, [](QWidget* dialog) { dialog->close(); });
    click("BBXlsx");
    QCOMPARE(status->text(), QString());
    QCOMPARE(QDir(m_copy.directory()).entryList({QStringLiteral("*.xlsx")}),
             QStringList{"rosters.xlsx"});
}

// "Файл" → "Экспорт класса в Excel…", above "Выход" with a line between,
// saves the whole class as the reports are saved; a parent it has no column
// for is said, and no file is left.
void TestReportsWindow::classIsExportedFromTheFileMenu()
{
    QVERIFY(start());
    auto* menu = fMain->findChild<QMenu*>(QStringLiteral("N1"));
    QVERIFY(menu);
    const QList<QAction*> actions = menu->actions();
    // Among the whole-file actions, before the separator ahead of "Выход"
    // (tst_main holds the menu's order).
    qsizetype exit = 0;
    while (exit < actions.size() && actions[exit]->text() != QStringLiteral("Выход"))
        ++exit;
    QVERIFY(exit >= 2 && exit < actions.size());
    QVERIFY(actions[exit - 1]->isSeparator());
    QAction* exportClass = fMain->findChild<QAction*>(QStringLiteral("NExportClass"));
    QVERIFY(exportClass);
    QVERIFY(actions.indexOf(exportClass) >= 0 && actions.indexOf(exportClass) < exit - 1);
    QCOMPARE(exportClass->text(), QStringLiteral("Экспорт класса в Excel…"));

    const QString path = QDir(m_copy.directory()).filePath(QStringLiteral("class.xlsx"));
    QString suggested;
    auto answer = [&] {
        suggested.clear();
        testsupport::answerFileDialog(fReports, path, [&](QFileDialog* dialog) {
            suggested = dialog->selectedFiles().value(0);
        });
    };
    answer();
    exportClass->trigger();
    QCOMPARE(QFileInfo(suggested).fileName(), QStringLiteral("Класс.xlsx"));
    QVERIFY(m_errors.isEmpty());
    const QJsonObject sheet = workbookSheet(path);
    QCOMPARE(sheet.value(QStringLiteral("name")).toString(), QStringLiteral("Класс"));
    const QStringList rows = workbookRows(sheet);
    QCOMPARE(rows.size(), 1 + 68); // the header, every student
    QVERIFY(rows.front().startsWith(QStringLiteral("s:Фамилия|s:Имя|s:Отчество|")));
    // The parent of no status, in the parents' group.
    QVERIFY(rows.front().contains(QStringLiteral("|s:Фамилия родителя|")));
    QVERIFY(rows.join(u'\n').contains(QStringLiteral("|s:Иванова|s:Нина|s:Львовна|")));
}

// The first save offers the user's documents folder (their home without
// one), never the working folder, which from the desktop menu is a hidden
// data folder; the next one the folder last saved in.
void TestReportsWindow::saveDialogOffersDocumentsThenTheLastFolder()
{
    QTemporaryDir home;
    QVERIFY(home.isValid());
    const QByteArray oldHome = qgetenv("HOME"), oldConfig = qgetenv("XDG_CONFIG_HOME");
    const auto restore = qScopeGuard([&] {
        qputenv("HOME", oldHome);
        qputenv("XDG_CONFIG_HOME", oldConfig);
    });
    qputenv("HOME", QFile::encodeName(home.path()));
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(home.filePath(QStringLiteral(".config"))));
    QTemporaryDir saved;
    QVERIFY(saved.isValid());
    const QString elsewhere = QDir(saved.path()).canonicalPath();

    for (bool withDocuments : {false, true}) {
        const QString documents = home.filePath(QStringLiteral("Documents"));
        if (withDocuments)
            QVERIFY(QDir().mkpath(documents));
        QVERIFY(start());
        const QString n = QString::number(withDocuments);
        saveAs("BBCsv", QDir(elsewhere).filePath(QStringLiteral("first-%1.csv").arg(n)));
        QCOMPARE(QFileInfo(m_suggested).absolutePath(), withDocuments ? documents : home.path());
        saveAs("BBPdf", QDir(elsewhere).filePath(QStringLiteral("second-%1.pdf").arg(n)));
        QCOMPARE(QFileInfo(m_suggested).absolutePath(), elsewhere);
        program::destroyWindows();
    }
}

void TestReportsWindow::savingWhereNoFileCanBeWrittenSaysSo_data()
{
    QTest::addColumn<QString>("button");
    QTest::newRow("CSV") << "BBCsv";
    QTest::newRow("Excel") << "BBXlsx";
    QTest::newRow("PDF") << "BBPdf";
}

void TestReportsWindow::savingWhereNoFileCanBeWrittenSaysSo()
{
    QFETCH(QString, button);

    QVERIFY(start());
    // A folder that is a file: no user, root included, can write there.
    const QString notAFolder = QDir(m_copy.directory()).filePath(QStringLiteral("plain.txt"));
    QFile plain(notAFolder);
    QVERIFY(plain.open(QIODevice::WriteOnly));
    plain.close();
    const QString path = notAFolder + QStringLiteral("/report.") + button.mid(2).toLower();
    auto* status = control<QLabel>(QStringLiteral("Label2"));
    status->setText(QStringLiteral("earlier"));

    saveAs(button.toLatin1().constData(), path);
    QCOMPARE(m_errors.size(), 1);
    const QString shown = m_errors.takeFirst();
    QVERIFY2(
        shown.startsWith(
            QStringLiteral("Cannot write the file '%1': ").arg(QDir::toNativeSeparators(path))),
        qPrintable(shown));
    QCOMPARE(status->text(), QString());
    QVERIFY(!QFile::exists(path));
}

// ----------------------------------------------------------------- printing

// The print dialog is the system's; here Qt's own, with a printer that
// prints into a PDF file.
void TestReportsWindow::printGoesThroughThePrintDialog()
{
    QVERIFY(start());
    const QString path = QDir(m_copy.directory()).filePath(QStringLiteral("printed.pdf"));
    bool asked = false;
    testsupport::whenDialogShows(fReports, [&](QWidget* w) {
        auto* dialog = qobject_cast<QPrintDialog*>(w);
        if (!dialog) {
            w->close();
            return;
        }
        asked = true;
        dialog->printer()->setOutputFormat(QPrinter::PdfFormat);
        dialog->printer()->setOutputFileName(path);
        if (auto* name = dialog->findChild<QLineEdit*>(QStringLiteral("filename")))
            name->setText(path);
        dialog->accept();
    });
    click("BBPrint");
    QVERIFY(asked);
    QVERIFY(QFile::exists(path));
    QCOMPARE(pdfPages(path), expectedPages(ReportKind::ClassList));
    QVERIFY(pdfText(path, 1, 1).contains(QStringLiteral("1 Абрамова Яна")));
    QCOMPARE(control<QLabel>(QStringLiteral("Label2"))->text(),
             QStringLiteral("Отправлено на печать: Список класса"));
}

void TestReportsWindow::printRespectsThePageRange()
{
    QVERIFY(start());
    const QString path = QDir(m_copy.directory()).filePath(QStringLiteral("second.pdf"));
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(path);
    printer.setPageOrientation(QPageLayout::Landscape);
    printer.setPageMargins(QMarginsF(15, 15, 15, 15), QPageLayout::Millimeter);
    printer.setPrintRange(QPrinter::PageRange);
    printer.setFromTo(2, 2);
    VERIFY_ENGINE(fReports->print(printer));
    QCOMPARE(pdfPages(path), 1);
    const QString text = pdfText(path);
    QVERIFY(text.contains(QStringLiteral("Страница 2")));
    QVERIFY(!text.contains(QStringLiteral("Абрамова")));

    printer.setFromTo(99, 99);
    EXPECT_ENGINE_ERROR(fReports->print(printer), "The report has no page 99 to print");
}

// ------------------------------------------------------ pages of a roster

// The section rosters as the preview, the PDF and the printer have them, on
// A4 and on a paper smaller than a block: every block's heading and column
// titles on every page it is on, checked page by page. On the small paper
// the roster of sixty runs over several pages, and the layout ends.
void TestReportsWindow::rosterPagesCarryEveryBlocksHeadings_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QPageSize>("paper");
    QTest::addColumn<double>("margin"); // millimetres

    const QPageSize a4(QPageSize::A4);
    // Narrow enough for a few rows on a page, wide enough for a row on a line.
    const QPageSize small(QSizeF(150, 70), QPageSize::Millimeter, QString(), QPageSize::ExactMatch);
    QTest::newRow("preview") << "preview" << a4 << 15.0;
    QTest::newRow("PDF") << "pdf" << a4 << 15.0;
    QTest::newRow("printed on A4") << "print" << a4 << 15.0;
    QTest::newRow("printed on a small paper") << "print" << small << 5.0;
}

void TestReportsWindow::rosterPagesCarryEveryBlocksHeadings()
{
    QFETCH(QString, path);
    QFETCH(QPageSize, paper);
    QFETCH(double, margin);

    QVERIFY(start(Template::LongRosters));
    auto connection = engine::Connection::open(testsupport::settingsFor(m_file),
                                               QStringLiteral("Admin"), QString());
    engine::RowReader reader(*connection);
    auto report = reports::makeReport(ReportKind::SectionRosters);
    report->prepare(reader);
    ShownBlocks shown;
    for (int b = 0; b < report->blockCount(); ++b)
        report->readBlock(b, shown);
    QCOMPARE(shown.blocks.size(), size_t(6));

    // First, that the layout on this paper ends, each page taking a row or
    // an empty block at least: a layout that does not move on would leave the
    // window below laying out pages for ever.
    const QRectF area =
        QPageLayout(paper, QPageLayout::Portrait, QMarginsF(margin, margin, margin, margin),
                    QPageLayout::Millimeter)
            .paintRect(QPageLayout::Inch);
    ReportPages laidOut(*report, area.size() * ReportPages::kDotsPerInch, QString(), kGroupLines);
    int rows = 0;
    for (const ShownBlock& block : shown.blocks)
        rows += std::max(1, int(block.rows.size()));
    int page = 0;
    while (page <= rows && laidOut.hasPage(page))
        ++page;
    QVERIFY2(laidOut.isComplete(), "the layout does not move on");

    choose(ReportKind::SectionRosters);
    const QString file = QDir(m_copy.directory()).filePath(QStringLiteral("rosters.pdf"));
    if (path == u"preview") {
        click("BBPreview");
        auto* preview = control<ReportPreview>(QStringLiteral("Preview1"));
        QVERIFY(preview->pages());
        click("BBLast");
        QCOMPARE(preview->page() + 1, laidOut.knownPages());
        QVERIFY(paintToPdf(*preview->pages(), file));
    } else if (path == u"pdf") {
        saveAs("BBPdf", file);
    } else {
        QPrinter printer(QPrinter::HighResolution);
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(file);
        printer.setPageSize(paper);
        printer.setPageMargins(QMarginsF(margin, margin, margin, margin), QPageLayout::Millimeter);
        VERIFY_ENGINE(fReports->print(printer));
    }

    const QList<QStringList> pages = pdfPageLines(file);
    QCOMPARE(pages.size(), pdfPages(file));
    QCOMPARE(pages.size(), laidOut.knownPages());
    QVERIFY2(pages.size() >= 2, "the roster of sixty fits on a page?");
    const QString wrong = checkPages(pages, *report, shown.blocks, kGroupLines);
    QVERIFY2(wrong.isEmpty(), qPrintable(wrong));
}

// A paper that cannot hold the title lines, a heading and one row raises
// before anything is printed: drawn past the foot, rows would be cut off the
// paper. So does a paper that holds the first pages but not a taller row on
// a later one.
void TestReportsWindow::printOnPaperTooSmallSaysSo_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<QSizeF>("paper"); // millimetres, with margins of 5
    QTest::addColumn<QString>("sql");

    QTest::newRow("no row fits") << int(ReportKind::SectionRosters) << QSizeF(40, 40) << QString();
    // Smith, the last in the list, with an address of twelve lines.
    QTest::newRow("a row on a later page does not fit")
        << int(ReportKind::ClassList) << QSizeF(150, 70)
        << "UPDATE Student SET Where_lives = 'д. 1' || replace(hex(zeroblob(11)), '00', "
           "char(10) || 'кв. 2') WHERE ID = 8";
}

void TestReportsWindow::printOnPaperTooSmallSaysSo()
{
    QFETCH(int, kind);
    QFETCH(QSizeF, paper);
    QFETCH(QString, sql);

    QVERIFY(start());
    if (!sql.isEmpty())
        QVERIFY(testsupport::execSql(m_file, sql));
    choose(ReportKind(kind));
    const QString file = QDir(m_copy.directory()).filePath(QStringLiteral("small.pdf"));
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(file);
    printer.setPageSize(QPageSize(paper, QPageSize::Millimeter, QString(), QPageSize::ExactMatch));
    printer.setPageMargins(QMarginsF(5, 5, 5, 5), QPageLayout::Millimeter);
    EXPECT_ENGINE_ERROR(fReports->print(printer),
                        "The paper is too small for the report: a page does not hold one row");
    QVERIFY(!QFile::exists(file));
}

// ------------------------------------------------------------ pending rows

// A section being edited in the sections window stays so: the report reads
// the file, shows the stored title and says that rows are pending.
void TestReportsWindow::pendingRowsAreNeitherPostedNorShown()
{
    QVERIFY(start());
    Dataset& sections = fDataModule->tSection;
    sections.First();
    const QString id = sections.fieldByName(QStringLiteral("ID"))->asString();
    const QString stored = sections.fieldByName(QStringLiteral("Title"))->asString();
    sections.Edit();
    sections.fieldByName(QStringLiteral("Title"))->setAsString(QStringLiteral("Изменено"));

    choose(ReportKind::SectionRosters);
    click("BBPreview");
    auto* note = control<QLabel>(QStringLiteral("Label1"));
    QVERIFY(note->isVisible());
    QVERIFY2(note->text().contains(QStringLiteral("несохранённые строки (секции)")),
             qPrintable(note->text()));

    const QString path = QDir(m_copy.directory()).filePath(QStringLiteral("rosters.pdf"));
    saveAs("BBPdf", path);
    const QString text = pdfText(path);
    QVERIFY(text.contains(QStringLiteral("несохранённые строки (секции)")));
    QVERIFY(text.contains(stored));
    QVERIFY(!text.contains(QStringLiteral("Изменено")));

    QCOMPARE(sections.state(), Dataset::State::Edit);
    QVERIFY(sections.isModified());
    QCOMPARE(querySql(m_file, QStringLiteral("SELECT Title FROM Sections WHERE ID = %1").arg(id)),
             stored);

    // Posted, the note goes with the next preview.
    sections.Post();
    click("BBPreview");
    QVERIFY(!note->isVisible());
}

// The events dialog starts a new event whenever it is shown: empty, it is
// nothing the report leaves out; typed into, even before the text reaches
// the field, it is.
void TestReportsWindow::newEventIsPendingOnceTypedInto()
{
    QVERIFY(start());
    fMain->activateWindow();
    QTRY_COMPARE(QApplication::activeWindow(), static_cast<QWidget*>(fMain));
    QTest::mouseClick(fMain->findChild<QPushButton*>(QStringLiteral("BBEvent")), Qt::LeftButton);
    QVERIFY(fEvents->isVisible());
    QCOMPARE(fDataModule->tEvent.state(), Dataset::State::Insert);

    auto* note = control<QLabel>(QStringLiteral("Label1"));
    fReports->activateWindow();
    QTRY_COMPARE(QApplication::activeWindow(), static_cast<QWidget*>(fReports));
    click("BBPreview");
    QVERIFY2(!note->isVisible(), qPrintable(note->text()));

    fEvents->activateWindow();
    QTRY_COMPARE(QApplication::activeWindow(), static_cast<QWidget*>(fEvents));
    auto* title = fEvents->findChild<controls::DBEdit*>(QStringLiteral("DBEdit1"));
    title->setFocus();
    QTest::keyClicks(title, QStringLiteral("Quiz"));
    fReports->activateWindow();
    QTRY_COMPARE(QApplication::activeWindow(), static_cast<QWidget*>(fReports));
    QVERIFY(title->hasUnwrittenText());
    click("BBPreview");
    QVERIFY(note->isVisible());
    QVERIFY2(note->text().contains(QStringLiteral("несохранённые строки (мероприятия)")),
             qPrintable(note->text()));
}

// ---------------------------------------------------------------- the card

void TestReportsWindow::cardIsOfTheMainWindowsStudent()
{
    QVERIFY(start());
    Dataset& list = fDataModule->ADOQ1;
    list.MoveTo(1); // the second student as the list has them: ID 2
    QCOMPARE(list.fieldByName(QStringLiteral("ID"))->asString(), QStringLiteral("2"));
    choose(ReportKind::StudentCard);
    const QString path = QDir(m_copy.directory()).filePath(QStringLiteral("card.csv"));
    saveAs("BBCsv", path);
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QString csv = QString::fromUtf8(file.readAll());
    QVERIFY(csv.contains(QStringLiteral("\r\nЛичные данные,Фамилия,Елкин\r\n")));
    QVERIFY(csv.contains(QStringLiteral("\r\nРодитель 1,Фамилия,Елкина\r\n")));

    click("BBPreview");
    const QString pdf = QDir(m_copy.directory()).filePath(QStringLiteral("card.pdf"));
    saveAs("BBPdf", pdf);
    QVERIFY(pdfText(pdf, 1, 1).contains(QStringLiteral("Карточка студента: Елкин Борис Ильич")));
}

void TestReportsWindow::cardWithoutAStoredStudentSaysSo()
{
    QVERIFY(start());
    Dataset& list = fDataModule->ADOQ1;
    list.Insert(); // a student being typed into the list
    choose(ReportKind::StudentCard);
    click("BBPreview");
    QCOMPARE(m_errors, QStringList{QStringLiteral(
                           "В списке студентов главного окна не выбран сохранённый студент.")});
    m_errors.clear();
    QCOMPARE(list.state(), Dataset::State::Insert);
    QVERIFY(!control<ReportPreview>(QStringLiteral("Preview1"))->pages());
}

// --------------------------------------------------------------- narrowing

void TestReportsWindow::everyStudentsCardIsOnAPageOfItsOwn()
{
    QVERIFY(start());
    choose(ReportKind::StudentCards);
    const QString path = QDir(m_copy.directory()).filePath(QStringLiteral("cards.pdf"));
    VERIFY_ENGINE(fReports->exportPdf(path));
    const QList<QStringList> pages = pdfPageLines(path);
    const int students = querySql(m_file, QStringLiteral("SELECT COUNT(*) FROM Student")).toInt();
    QCOMPARE(pages.size(), students);
    QStringList first;
    for (const QStringList& page : pages) {
        const QStringList cards = page.filter(QStringLiteral("— Личные данные"));
        QCOMPARE(cards.size(), 1);
        QVERIFY2(page.filter(QStringLiteral("Родители")).size() >= 1, qPrintable(page.join(u'\n')));
        first << cards.front();
    }
    QCOMPARE(first.front(), QStringLiteral("Абрамова Яна — Личные данные"));
    QCOMPARE(first.back(), QStringLiteral("Smith John — Личные данные"));
}

void TestReportsWindow::narrowingChosenInTheWindowIsAppliedAndSaid()
{
    QVERIFY(start());
    choose(ReportKind::EventResults);
    auto* events = control<QComboBox>(QStringLiteral("CBEvent"));
    QVERIFY(events->isEnabled());
    QVERIFY(!control<QComboBox>(QStringLiteral("CBSection"))->isEnabled());
    QVERIFY2(events->findData(qlonglong(2)) > 0, qPrintable(QString::number(events->count())));
    events->setCurrentIndex(events->findData(qlonglong(2)));
    const QString path = QDir(m_copy.directory()).filePath(QStringLiteral("results.pdf"));
    VERIFY_ENGINE(fReports->exportPdf(path));
    const QString text = pdfText(path);
    QVERIFY2(text.contains(QStringLiteral("Мероприятие: Поход, 20.05.2024")), qPrintable(text));
    QVERIFY2(text.contains(QStringLiteral("дошла до конца")), qPrintable(text));
    QVERIFY2(!text.contains(QStringLiteral("Олимпиада")), qPrintable(text));

    // The trip list is made for the event chosen, and for none without one.
    choose(ReportKind::EventParticipants);
    VERIFY_ENGINE(fReports->exportPdf(path));
    const QString trip = pdfText(path);
    QVERIFY2(trip.contains(QStringLiteral("Мероприятие: Поход, 20.05.2024")), qPrintable(trip));
    QVERIFY2(trip.contains(QStringLiteral("Абрамова")), qPrintable(trip));
    events->setCurrentIndex(0);
    EXPECT_ENGINE_ERROR(fReports->exportPdf(path),
                        "Выберите мероприятие: список участников составляется для одного");
}
QTEST_MAIN(TestReportsWindow)
#include "tst_reportswindow.moc"
