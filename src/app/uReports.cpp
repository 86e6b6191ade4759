/*
 * Turns a report from the catalog into pages on the screen, on paper or in a PDF, or into a CSV or
 * Excel table. Each of these starts with open(), which reads the narrowing controls, makes the
 * report and prepares it on a reader of its own; pages are then laid out by ReportPages, tables
 * written by writeTable(). The preview keeps its report in m_shown, while printing and exporting
 * read the database again. The export of the whole class goes past the catalog and open(). Files
 * replace their old version only at the final commit().
 */
#include "uReports.h"

#include "ClassExport.h"
#include "CsvWriter.h"
#include "DataLink.h"
#include "DataSource.h"
#include "Dataset.h"
#include "EngineError.h"
#include "Field.h"
#include "GroupDetails.h"
#include "Guard.h"
#include "NameOrder.h"
#include "ReportCatalog.h"
#include "ReportPages.h"
#include "ReportPreview.h"
#include "RowReader.h"
#include "XlsxWriter.h"
#include "uDataModule.h"
#include "ui_uReports.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QDir>
#include <QEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QPainter>
#include <QPdfWriter>
#include <QPrintDialog>
#include <QPrinter>
#include <QSaveFile>
#include <QStandardPaths>

#include <algorithm>
#include <limits>

WindowOnDemand<TfReports> fReports;

namespace {

// What a pending row of a dataset is called in the note.
QString pendingName(const TfDataModule& dm, const data::Dataset* ds)
{
    // Datasets are matched by address. One without an entry here goes by its own name, so it still
    // appears in the note.
    const struct
    {
        const data::Dataset* dataset;
        const char* name;
    } names[] = {
        {&dm.ADOQ1, "список студентов"},
        {&dm.tStud, "данные студента"},
        {&dm.tParents, "родители"},
        {&dm.tSectVisits, "посещение секций"},
        {&dm.tActivity, "участие в мероприятиях"},
        {&dm.tSection, "секции"},
        {&dm.tEvent, "мероприятия"},
    };
    for (const auto& n : names)
        if (n.dataset == ds)
            return QString::fromUtf8(n.name);
    return ds->name();
}

// Whether the dataset's row holds what the user typed. A new row nothing was
// typed into yet (the events dialog starts one whenever it is shown) is not
// pending: finishing it stores nothing.
bool holdsTyping(TfDataModule& dm, const data::Dataset* ds)
{
    if (!ds->isEditing())
        return false;
    // A stored row opened for editing counts even when nothing was changed in it yet; a new row
    // counts only once a value was set.
    if (ds->state() == data::Dataset::State::Edit || ds->isModified())
        return true;
    // Text can still sit in a control without having reached the dataset, where isModified() does
    // not see it. The links of the data sources over this dataset are asked for such text.
    for (const data::DataSource* source : dm.dataSources())
        if (source->dataset() == ds)
            for (const data::DataLink* link : source->links())
                if (link->holdsTypedText())
                    return true;
    return false;
}

// The student current in the main window's list, as stored.
std::int64_t currentStudent()
{
    const data::Dataset& list = fDataModule->ADOQ1;
    const data::Field* id = list.isActive() ? list.findField(QStringLiteral("ID")) : nullptr;
    // A closed list, a missing ID field, no current row and a new row being typed all end in an
    // empty value, so the one test below refuses them together with a stored row whose ID is null.
    const engine::Value value =
        id && list.recNo() >= 0 && list.insertRow() < 0 ? id->value() : engine::Value();
    if (!value.isInteger())
        throw engine::EngineError(
            QStringLiteral("В списке студентов главного окна не выбран сохранённый студент"));
    return value.toInteger();
}

// Saves through a file that replaces the old one only once it is whole.
class SavedFile
{
public:
    // An object that was constructed has its file open; a path that cannot be written raises here,
    // before any output is made.
    explicit SavedFile(const QString& path) : m_file(path)
    {
        if (!m_file.open(QIODevice::WriteOnly))
            fail();
    }
    QIODevice& device() { return m_file; }
    // Has to be the last step, after the writer has put out everything it holds. When an exception
    // skips it, QSaveFile drops what was written and the old file stays as it was.
    void commit()
    {
        if (!m_file.commit())
            fail();
    }

private:
    [[noreturn]] void fail()
    {
        throw engine::EngineError(
            QStringLiteral("Cannot write the file '%1': %2")
                .arg(QDir::toNativeSeparators(m_file.fileName()), m_file.errorString()));
    }
    QSaveFile m_file;
};

// The wait cursor while a report is read; the old one back on every way out.
class WaitCursor
{
public:
    // Qt keeps override cursors on a stack, so these objects may be nested, as in BBLastClick()
    // calling goToPage(): each destructor takes off just the cursor its constructor put on.
    WaitCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~WaitCursor() { QApplication::restoreOverrideCursor(); }
    // A copy would restore the cursor a second time and take off one that belongs to someone else.
    WaitCursor(const WaitCursor&) = delete;
    WaitCursor& operator=(const WaitCursor&) = delete;
};

// The report listed in `row` of the list; the first when none is chosen.
const reports::CatalogEntry& reportAt(int row)
{
    // Rows outside the catalog are pulled to its nearest end: with 6 reports, row -1 gives entry 0
    // and row 9 gives entry 5. The catalog must have at least one entry.
    const std::span<const reports::CatalogEntry> catalog = reports::reportCatalog();
    return catalog[std::size_t(std::clamp(row, 0, int(catalog.size()) - 1))];
}

// Page `index` of `pages` painted on a device of `dpi` dots per inch.
void paintPage(QPainter& painter, ReportPages& pages, int index, int dpi)
{
    // Pages are laid out in units of kDotsPerInch and scaled up to the device here. The save and
    // restore keep one page's scale from multiplying into the next one's.
    painter.save();
    painter.scale(dpi / ReportPages::kDotsPerInch, dpi / ReportPages::kDotsPerInch);
    pages.paint(painter, index);
    painter.restore();
}

} // namespace

// A report prepared on a reader of its own, with the pages of its preview.
struct TfReports::Opened
{
    // The order of the members matters: they are destroyed from last to first, so the pages go
    // before the report they were made from, and the report before the reader it was prepared on.
    // Held by pointers, all three keep their addresses when an Opened is moved.
    std::unique_ptr<engine::RowReader> reader;
    std::unique_ptr<reports::Report> report;
    std::unique_ptr<ReportPages> pages;
};

TfReports::TfReports(QWidget* owner) : QWidget(owner, Qt::Window), ui(new Ui::TfReports)
{
    ui->setupUi(this);
    // The rows stand in catalog order and reportAt() uses the row number as an index, so this list
    // must not be sorted or filtered on its own.
    for (const reports::CatalogEntry& report : reports::reportCatalog())
        ui->ListBox1->addItem(QString::fromUtf8(report.name));
    // Chosen before the signals are connected, so ListBox1Change() does not run during
    // construction.
    ui->ListBox1->setCurrentRow(0);
    ui->Label1->setStyleSheet(QStringLiteral("color: #9c1c1c"));
    ui->Preview1->setHint(QStringLiteral("Выберите отчёт и нажмите «Просмотр»"));
    // Where a user keeps what they save, not the working folder (from the
    // desktop menu, a hidden data folder); then the folder last saved in.
    m_folder = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    // The documents location can come back empty or name a folder that does not exist; the home
    // folder stands in for it then.
    if (m_folder.isEmpty() || !QFileInfo(m_folder).isDir())
        m_folder = QDir::homePath();

    using controls::onSignal;
    onSignal(ui->ListBox1, &QListWidget::currentRowChanged, this, [this] { ListBox1Change(); });
    // Enter or a double click on a report previews it, as "Просмотр" does.
    onSignal(ui->ListBox1, &QListWidget::itemActivated, this, [this] { BBPreviewClick(); });
    onSignal(ui->BBPreview, &QPushButton::clicked, this, [this] { BBPreviewClick(); });
    onSignal(ui->BBPrint, &QPushButton::clicked, this, [this] { BBPrintClick(); });
    onSignal(ui->BBPdf, &QPushButton::clicked, this, [this] { BBPdfClick(); });
    onSignal(ui->BBCsv, &QPushButton::clicked, this, [this] { BBCsvClick(); });
    onSignal(ui->BBXlsx, &QPushButton::clicked, this, [this] { BBXlsxClick(); });
    onSignal(ui->BBFirst, &QPushButton::clicked, this, [this] { BBFirstClick(); });
    onSignal(ui->BBPrior, &QPushButton::clicked, this, [this] { BBPriorClick(); });
    onSignal(ui->BBNext, &QPushButton::clicked, this, [this] { BBNextClick(); });
    onSignal(ui->BBLast, &QPushButton::clicked, this, [this] { BBLastClick(); });
    connect(ui->Preview1, &ReportPreview::pageChanged, this, [this] { showPageNumber(); });

    const QDate today = QDate::currentDate();
    ui->DEFrom->setDate(today);
    ui->DETo->setDate(today);
    // A narrowing changed while a report is shown shows it narrowed so.
    auto again = [this] {
        // With no report shown, changing a narrowing reads nothing from the database; it takes
        // effect at the next preview, print or export.
        if (m_shown)
            BBPreviewClick();
    };
    onSignal(ui->CBEvent, &QComboBox::currentIndexChanged, this, again);
    onSignal(ui->CBSection, &QComboBox::currentIndexChanged, this, again);
    onSignal(ui->DEFrom, &QDateEdit::dateChanged, this, again);
    onSignal(ui->DETo, &QDateEdit::dateChanged, this, again);
    // showNarrowing() has to run before the preview: narrowing() reads only enabled controls, so
    // in the other order the report would still use the date's old state.
    for (QCheckBox* box : {ui->ChkFrom, ui->ChkTo})
        onSignal(box, &QCheckBox::toggled, this, [this, again] {
            showNarrowing();
            again();
        });
    showNarrowing();

    showPageNumber();
    ui->ListBox1->setFocus();
}

TfReports::~TfReports()
{
    // The preview lets go of the pages before they go.
    ui->Preview1->setPages(nullptr);
    fReports.forget(this);
}

TfReports::Opened TfReports::open() const
{
    if (!fDataModule)
        throw engine::EngineError(QStringLiteral("The database is not open"));
    const reports::CatalogEntry& chosen = reportAt(ui->ListBox1->currentRow());
    Opened opened;
    // currentStudent() is called only for reports about one student, so the others work with
    // nobody selected in the main window. It and narrowing() may raise, which happens before a
    // reader is made.
    opened.report = chosen.make(chosen.forStudent ? currentStudent() : 0, narrowing());
    opened.reader = std::make_unique<engine::RowReader>(fDataModule->adoc.engine());
    opened.report->prepare(*opened.reader);
    return opened;
}

reports::Narrowing TfReports::narrowing() const
{
    reports::Narrowing n;
    // Whether a control is enabled decides whether it counts, so showNarrowing() must be up to
    // date. The entry for all events or sections carries the ID 0, which is passed on as it is.
    if (ui->CBEvent->isEnabled())
        n.event = ui->CBEvent->currentData().toLongLong();
    if (ui->CBSection->isEnabled())
        n.section = ui->CBSection->currentData().toLongLong();
    if (ui->DEFrom->isEnabled())
        n.from = ui->DEFrom->date();
    if (ui->DETo->isEnabled())
        n.to = ui->DETo->date();
    // A period may be open at either end, so the order is checked only when both dates are set.
    // Equal dates pass as a period of one day; from 02.09 to 01.09 raises.
    if (n.from.isValid() && n.to.isValid() && n.from > n.to)
        throw engine::EngineError(QStringLiteral("Период задан неверно: его начало %1 позже "
                                                 "конца %2")
                                      .arg(n.from.toString(QStringLiteral("dd.MM.yyyy")),
                                           n.to.toString(QStringLiteral("dd.MM.yyyy"))));
    return n;
}

void TfReports::showNarrowing()
{
    const unsigned by = reportAt(ui->ListBox1->currentRow()).narrowBy;
    ui->CBEvent->setEnabled(by & reports::ByEvent);
    ui->Label4->setEnabled(by & reports::ByEvent);
    ui->CBSection->setEnabled(by & reports::BySection);
    ui->Label5->setEnabled(by & reports::BySection);
    ui->ChkFrom->setEnabled(by & reports::ByPeriod);
    ui->ChkTo->setEnabled(by & reports::ByPeriod);
    // A date needs both a report that takes a period and its own box ticked; the tick survives a
    // change to a report without a period and counts again afterwards.
    ui->DEFrom->setEnabled((by & reports::ByPeriod) && ui->ChkFrom->isChecked());
    ui->DETo->setEnabled((by & reports::ByPeriod) && ui->ChkTo->isChecked());
    // A report made for one event offers no "every event".
    const bool needed = by & reports::EventNeeded;
    ui->CBEvent->setItemText(0, needed ? QStringLiteral("(выберите мероприятие)")
                                       : QStringLiteral("Все мероприятия"));
}

void TfReports::readChoices()
{
    if (!fDataModule)
        return;
    engine::RowReader reader(fDataModule->adoc.engine());
    const reports::NameOrder order;
    auto fill = [](QComboBox* box, const QString& all,
                   const std::vector<std::pair<std::int64_t, QString>>& items) {
        // Clearing and refilling would otherwise signal a changed index several times, and each
        // signal would make a shown report anew.
        const QSignalBlocker quiet(box);
        // The choice is remembered by ID, since its position may shift when entries are added or
        // removed.
        const qlonglong chosen = box->currentData().toLongLong();
        box->clear();
        box->addItem(all, qlonglong(0));
        for (const auto& [id, text] : items)
            box->addItem(text, qlonglong(id));
        // findData() gives -1 when the remembered entry is gone, which max() turns into 0, the
        // entry for all. If event 7 was chosen and has been deleted, the box falls back to that
        // first entry.
        box->setCurrentIndex(std::max(0, box->findData(chosen)));
    };
    std::vector<std::pair<std::int64_t, QString>> events, sections;
    // The events by date, those without one last, as the results list them.
    reader
        .prepare(QStringLiteral("SELECT ID, Title, Date FROM Event "
                                "ORDER BY Date IS NULL, Date, Title, ID"))
        .forEach({}, [&](const engine::RowView& row) {
            // Only the first ten characters of the stored date are read: "2026-09-01 00:00:00"
            // becomes "2026-09-01" and is shown as 01.09.2026. An event whose date is null or
            // cannot be parsed is listed by its title alone.
            QString text = row.string(1);
            const QDate when =
                QDate::fromString(row.string(2).left(10), QStringLiteral("yyyy-MM-dd"));
            if (when.isValid())
                text += QStringLiteral(", ") + when.toString(QStringLiteral("dd.MM.yyyy"));
            events.emplace_back(row.integer(0), text);
        });
    std::vector<reports::Keyed<QString>> titled;
    // The query has no order of its own; the sections are sorted below by the keys NameOrder makes
    // from their titles.
    reader.prepare(QStringLiteral("SELECT ID, Title FROM Sections"))
        .forEach({}, [&](const engine::RowView& row) {
            titled.push_back({order.textKey(row.text(1)), row.integer(0), row.string(1)});
        });
    std::sort(titled.begin(), titled.end());
    for (const auto& t : titled)
        sections.emplace_back(t.id, t.item);
    fill(ui->CBEvent, QStringLiteral("Все мероприятия"), events);
    fill(ui->CBSection, QStringLiteral("Все секции"), sections);
    // Refilling put the general wording back into the first entry of the events, so this has to
    // follow to restore the wording for a report that needs one event.
    showNarrowing();
}

QStringList TfReports::firstPageLines(const reports::Report& report) const
{
    return groupLines() + report.narrowedTo();
}

QStringList TfReports::groupLines() const
{
    if (!fDataModule)
        return {};
    engine::Connection& conn = fDataModule->adoc.engine();
    // A file that could not be brought up to the version that keeps them
    // makes its reports all the same, without them.
    return data::keepsGroupDetails(conn) ? data::readGroupDetails(conn).lines() : QStringList();
}

QString TfReports::pendingNote() const
{
    if (!fDataModule)
        return QString();
    // The same text serves the label in the window and the pages of the preview, the printer and
    // the PDF; the CSV and Excel tables do not carry it. It is empty when nothing is pending, and
    // showNote() then hides the label.
    QStringList pending;
    for (const data::Dataset* ds : fDataModule->datasets())
        if (holdsTyping(*fDataModule, ds))
            pending << pendingName(*fDataModule, ds);
    if (pending.isEmpty())
        return QString();
    return QStringLiteral("В окнах есть несохранённые строки (%1). Отчёт показывает только то, "
                          "что сохранено в базе данных.")
        .arg(pending.join(QStringLiteral(", ")));
}

void TfReports::showNote()
{
    const QString note = pendingNote();
    ui->Label1->setText(note);
    ui->Label1->setVisible(!note.isEmpty());
}

void TfReports::showPageNumber()
{
    ReportPages* pages = ui->Preview1->pages();
    const int page = ui->Preview1->page();
    if (!pages) {
        ui->Label3->clear();
    } else if (pages->isComplete()) {
        // Page numbers count from 0 inside and from 1 on the label: page 0 of 3 reads "Страница 1
        // из 3". The total is shown only once the layout is complete, since knownPages() may still
        // grow until then.
        ui->Label3->setText(
            QStringLiteral("Страница %1 из %2").arg(page + 1).arg(pages->knownPages()));
    } else {
        ui->Label3->setText(QStringLiteral("Страница %1").arg(page + 1));
    }
    // Whether there is a next page is known once the current one is laid out.
    const bool more = pages && (page + 1 < pages->knownPages() || !pages->isComplete());
    ui->BBFirst->setEnabled(pages && page > 0);
    ui->BBPrior->setEnabled(pages && page > 0);
    ui->BBNext->setEnabled(more);
    ui->BBLast->setEnabled(more);
}

void TfReports::ListBox1Change()
{
    // The controls are set for the new report first, because the preview below reads its narrowing
    // from those that are enabled.
    showNarrowing();
    // Another report chosen while one is shown is shown in its place.
    if (m_shown)
        BBPreviewClick();
}

void TfReports::BBPreviewClick()
{
    showNote();
    // The preview points at pages owned by m_shown, so it has to let go of them before reset()
    // destroys them. If open() raises afterwards, the preview stays empty and m_shown null, and
    // changed narrowings do not try again.
    ui->Preview1->setPages(nullptr);
    m_shown.reset();
    showPageNumber();

    const WaitCursor wait;
    auto opened = std::make_unique<Opened>(open());
    const bool landscape = opened->report->landscape();
    const QSizeF paper = ReportPages::a4(landscape);
    const double margin = ReportPages::a4Margin();
    // The margin comes off on both sides: paper 600 wide with a margin of 50 leaves 500 for the
    // text. The result stays in the local variable until its pages exist, so m_shown is either
    // null or complete.
    opened->pages =
        std::make_unique<ReportPages>(*opened->report, paper - QSizeF(2 * margin, 2 * margin),
                                      pendingNote(), firstPageLines(*opened->report));
    m_shown = std::move(opened);
    ui->Preview1->setPages(m_shown->pages.get(), paper, margin);
    lookAhead();
    showPageNumber();
}

// From page index 0 this asks for index 2, so a report of one or two pages is laid out to its end
// and shows its total. It needs pages set in the preview; both callers see to that.
void TfReports::lookAhead()
{
    // Laying out the next page tells whether there is one after it, and so
    // whether "›" has somewhere to go; one page further still gives a short
    // report its page count at once.
    ui->Preview1->pages()->hasPage(ui->Preview1->page() + 2);
}

void TfReports::goToPage(int index)
{
    if (ui->Preview1->pages()) {
        const WaitCursor wait;
        // The order matters: lookAhead() starts from the page now shown, and the label and buttons
        // set afterwards depend on what it found out.
        ui->Preview1->showPage(index);
        lookAhead();
    }
    showPageNumber();
}

void TfReports::BBFirstClick()
{
    goToPage(0);
}

void TfReports::BBPriorClick()
{
    goToPage(ui->Preview1->page() - 1);
}

void TfReports::BBNextClick()
{
    goToPage(ui->Preview1->page() + 1);
}

void TfReports::BBLastClick()
{
    if (ReportPages* pages = ui->Preview1->pages()) {
        // pageCount() lays out all the remaining pages, which can take a while, so the cursor is
        // set before goToPage() sets its own. With 5 pages the last index is 4.
        const WaitCursor wait;
        goToPage(pages->pageCount() - 1);
    }
}

QString TfReports::askFileName(QWidget* parent, const QString& caption, const QString& name,
                               const QString& suffix, const QString& filter)
{
    // An empty result means that the user cancelled. m_folder is only read here; the callers
    // change it after a successful save, so a failed one does not move the starting folder.
    QFileDialog dialog(parent, caption, m_folder, filter);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setDefaultSuffix(suffix);
    dialog.selectFile(name + u'.' + suffix);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return QString();
    return dialog.selectedFiles().front();
}

void TfReports::saveAs(const QString& caption, const QString& suffix, const QString& filter,
                       void (TfReports::*save)(const QString&))
{
    showNote();
    const QString path =
        askFileName(this, caption, QString::fromUtf8(reportAt(ui->ListBox1->currentRow()).name),
                    suffix, filter);
    if (path.isEmpty())
        return;
    // Cleared before saving, so that a failure does not leave the message of an earlier success
    // standing. An exception from the save also skips the two lines after it.
    ui->Label2->clear();
    (this->*save)(path);
    m_folder = QFileInfo(path).absolutePath();
    ui->Label2->setText(QStringLiteral("Сохранено: %1").arg(QDir::toNativeSeparators(path)));
}

void TfReports::BBPdfClick()
{
    saveAs(QStringLiteral("Сохранить отчёт в PDF"), QStringLiteral("pdf"),
           QStringLiteral("PDF (*.pdf)"), &TfReports::exportPdf);
}

void TfReports::BBCsvClick()
{
    saveAs(QStringLiteral("Сохранить отчёт в CSV"), QStringLiteral("csv"),
           QStringLiteral("CSV (*.csv)"), &TfReports::exportCsv);
}

void TfReports::BBXlsxClick()
{
    saveAs(QStringLiteral("Сохранить отчёт в Excel"), QStringLiteral("xlsx"),
           QStringLiteral("Книга Excel (*.xlsx)"), &TfReports::exportXlsx);
}

void TfReports::saveClass(QWidget* parent)
{
    const QString path =
        askFileName(parent, QStringLiteral("Экспорт класса в Excel"), reports::ClassExport::title(),
                    QStringLiteral("xlsx"), QStringLiteral("Книга Excel (*.xlsx)"));
    if (path.isEmpty())
        return;
    exportClass(path);
    m_folder = QFileInfo(path).absolutePath();
}

void TfReports::BBPrintClick()
{
    showNote();
    // Not prepared: only its name and the shape of its pages are needed yet.
    const reports::CatalogEntry& chosen = reportAt(ui->ListBox1->currentRow());
    const bool landscape = chosen.make(0, {})->landscape();
    const QString name = QString::fromUtf8(chosen.name);
    QPrinter printer(QPrinter::HighResolution);
    printer.setDocName(name);
    printer.setPageSize(QPageSize(QPageSize::A4));
    // Set before the dialog opens, so it starts with the report's orientation. Whatever the user
    // changes there is picked up by print(), which takes the page size from the printer.
    printer.setPageOrientation(landscape ? QPageLayout::Landscape : QPageLayout::Portrait);
    printer.setPageMargins(QMarginsF(15, 15, 15, 15), QPageLayout::Millimeter);
    QPrintDialog dialog(&printer, this);
    dialog.setWindowTitle(QStringLiteral("Печать отчёта"));
    if (dialog.exec() != QDialog::Accepted)
        return;
    ui->Label2->clear();
    print(printer);
    ui->Label2->setText(QStringLiteral("Отправлено на печать: %1").arg(name));
}

void TfReports::print(QPrinter& printer)
{
    const WaitCursor wait;
    Opened opened = open();
    const int dpi = printer.resolution();
    // Converts device pixels to layout units: 9000 pixels at 1200 dpi are 7.5 inches, so 7.5 times
    // kDotsPerInch. paintPage() scales the other way by the same ratio.
    const QSizeF area =
        printer.pageLayout().paintRectPixels(dpi).size() * (ReportPages::kDotsPerInch / dpi);
    ReportPages pages(*opened.report, area, pendingNote(), firstPageLines(*opened.report));

    int first = 0;
    // One below the largest int, so that the loop's ++i cannot overflow; hasPage() is what ends
    // the loop.
    int last = std::numeric_limits<int>::max() - 1; // to the end
    // The dialog counts from 1: pages 3 to 5 become indexes 2 to 4. An end before the start prints
    // the first page alone, and an end past the report stops at its last page.
    if (printer.printRange() == QPrinter::PageRange && printer.fromPage() > 0) {
        first = printer.fromPage() - 1;
        last = std::max(first, printer.toPage() - 1);
    }
    // Every page is laid out before the printer starts, so that a paper too
    // small for one of them fails before anything is printed and each page
    // says how many there are.
    pages.pageCount();
    if (!pages.hasPage(first))
        throw engine::EngineError(
            QStringLiteral("The report has no page %1 to print").arg(first + 1));

    QPainter painter;
    if (!painter.begin(&printer))
        throw engine::EngineError(QStringLiteral("The printer could not be started"));
    for (int i = first; i <= last && pages.hasPage(i); ++i) {
        // A new page is asked for only between pages, since the painter starts on the first one;
        // asking before it would put out a blank sheet.
        if (i > first && !printer.newPage())
            throw engine::EngineError(QStringLiteral("The printer did not take a new page"));
        paintPage(painter, pages, i, dpi);
    }
    // Some failures show only when the job is closed, so the result of end() and the printer's
    // state are both checked.
    if (!painter.end() || printer.printerState() == QPrinter::Error)
        throw engine::EngineError(QStringLiteral("Printing failed"));
}

void TfReports::exportPdf(const QString& path)
{
    const WaitCursor wait;
    Opened opened = open();
    // Opened after the report was prepared, so a report that cannot be made does not touch the
    // file system.
    SavedFile file(path);
    {
        // The inner block ends the painter and the writer before commit(), so the PDF is finished
        // when it takes the place of the old file.
        QPdfWriter writer(&file.device());
        // With the writer at the layout's own resolution the pages are painted without the scaling
        // that printing needs.
        writer.setResolution(int(ReportPages::kDotsPerInch));
        writer.setTitle(opened.report->title());
        writer.setCreator(QStringLiteral("velmora"));
        writer.setPageLayout(
            QPageLayout(QPageSize(QPageSize::A4),
                        opened.report->landscape() ? QPageLayout::Landscape : QPageLayout::Portrait,
                        QMarginsF(15, 15, 15, 15), QPageLayout::Millimeter));
        const QSizeF area = writer.pageLayout().paintRectPixels(writer.resolution()).size();
        ReportPages pages(*opened.report, area, pendingNote(), firstPageLines(*opened.report));
        pages.pageCount(); // so that each page says how many there are

        QPainter painter;
        if (!painter.begin(&writer))
            throw engine::EngineError(QStringLiteral("The PDF could not be started"));
        for (int i = 0; pages.hasPage(i); ++i) {
            if (i > 0 && !writer.newPage())
                throw engine::EngineError(QStringLiteral("The PDF did not take a new page"));
            pages.paint(painter, i);
        }
        painter.end();
    }
    file.commit();
}

void TfReports::exportCsv(const QString& path)
{
    const WaitCursor wait;
    Opened opened = open();
    SavedFile file(path);
    reports::CsvWriter out(file.device());
    opened.report->writeTable(out);
    // Text may still be held in the writer; it has to reach the device before commit() closes the
    // file.
    out.flush();
    file.commit();
}

void TfReports::exportXlsx(const QString& path)
{
    const WaitCursor wait;
    Opened opened = open();
    SavedFile file(path);
    reports::XlsxWriter out(file.device(), opened.report->title());
    opened.report->writeTable(out);
    // Completes the workbook on the device, so it must come before commit().
    out.finish();
    file.commit();
}

void TfReports::exportClass(const QString& path)
{
    // open() makes this check for the catalog's reports; this export does not pass through it and
    // needs its own.
    if (!fDataModule)
        throw engine::EngineError(QStringLiteral("The database is not open"));
    const WaitCursor wait;
    engine::RowReader reader(fDataModule->adoc.engine());
    reports::ClassExport table(reader);
    SavedFile file(path);
    reports::XlsxWriter out(file.device(), reports::ClassExport::title());
    table.write(out);
    out.finish();
    file.commit();
}

void TfReports::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    // The other windows may have started or finished edits meanwhile.
    if (event->type() == QEvent::ActivationChange && isActiveWindow()) {
        showNote();
        // A list that cannot be read says so and leaves the window as it is.
        controls::guarded([this] { readChoices(); });
    }
}

void TfReports::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Events and sections may have been added while the window was hidden.
    controls::guarded([this] { readChoices(); });
}

void TfReports::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // The preview takes the room the window gives; nothing else moves.
    const QPoint at = ui->Preview1->pos();
    // The preview reaches to 8 pixels from the right and bottom edges: in a window 800 wide with
    // the preview at x 200, it becomes 592 wide. It is kept at 100 or more in a small window,
    // where the difference could turn negative.
    ui->Preview1->resize(std::max(100, width() - at.x() - 8), std::max(100, height() - at.y() - 8));
}
