#pragma once

#include "Narrowing.h"
#include "WindowOnDemand.h"

#include <QWidget>

#include <memory>

namespace reports {
class Report;
}

namespace Ui {
class TfReports;
}

class QPrinter;

// The reports window "Отчеты": the list of reports (`ListBox1`), a preview of
// the chosen one (`Preview1`) with buttons to page through it, printing
// through the system's print dialog, and saving as PDF, CSV or an Excel
// workbook (.xlsx) through a save dialog.
//
// Every report reads the database file as it is stored, through a read-only
// connection of its own: rows pending in the other windows are neither posted
// nor shown, and while there are any, `Label1` says so, as does the first
// page of what is printed or saved. The card is of the student current in
// the main window's list.
//
// The group "Отбор" under the buttons narrows the chosen report before it is
// made, for the preview, printing and every file alike: to one event, one
// section or a period, as far as the report's catalogue entry allows; the
// controls the report does not take are disabled. Its lists are read afresh
// whenever the window is activated.
//
// Failures (a read, a file that cannot be written, a printer that cannot be
// started) are shown in the error box, and nothing is reported done that did
// not happen: a file is written whole or left as it was.
class TfReports : public QWidget
{
    Q_OBJECT

public:
    // A window owned by `owner`: no taskbar entry of its own, kept in front
    // of it and hidden while it is minimised. Closing only hides it.
    explicit TfReports(QWidget* owner);
    ~TfReports() override;

    // The handlers of the window's buttons and list.
    void ListBox1Change();
    void BBPreviewClick();
    void BBPrintClick();
    void BBPdfClick();
    void BBCsvClick();
    void BBXlsxClick();
    // The main window's "Экспорт класса в Excel…": the whole class saved as
    // a report is, through a save dialog over `parent`, the folder shared
    // with the reports'.
    void saveClass(QWidget* parent);
    void BBFirstClick();
    void BBPriorClick();
    void BBNextClick();
    void BBLastClick();

    // What the buttons do once their dialog has been answered: the chosen
    // report saved to `path`, or printed on `printer` (its page range
    // respected; a paper too small for a page of it raises before anything
    // is printed). Raise engine::EngineError on failure.
    void exportPdf(const QString& path);
    void exportCsv(const QString& path);
    void exportXlsx(const QString& path);
    // The whole class as a workbook (reports::ClassExport), as stored.
    void exportClass(const QString& path);
    void print(QPrinter& printer);

    // The narrowing the group's enabled controls say. Raises EngineError for
    // a period that ends before it begins.
    reports::Narrowing narrowing() const;

    // The note about pending rows, empty while there are none.
    QString pendingNote() const;
    // The group's details as a report's first page carries them
    // (data::GroupDetails::lines()); none for a file that keeps none. Raises
    // EngineError as the read does.
    QStringList groupLines() const;

protected:
    void changeEvent(QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    struct Opened;

    // The chosen report, prepared on a reader of its own.
    Opened open() const;
    // The file chosen in a save dialog over `parent` that offers `name`; empty
    // when cancelled.
    QString askFileName(QWidget* parent, const QString& caption, const QString& name,
                        const QString& suffix, const QString& filter);
    // Asks where to save the chosen report and saves it there with `save`,
    // saying so under the buttons.
    void saveAs(const QString& caption, const QString& suffix, const QString& filter,
                void (TfReports::*save)(const QString&));
    void showNote();
    // Fills the event and section lists from the file, keeping the choices.
    void readChoices();
    // Enables the group's controls the chosen report takes.
    void showNarrowing();
    // What a report's first page carries under its title: the group's lines,
    // then what the report was narrowed to.
    QStringList firstPageLines(const reports::Report& report) const;
    void showPageNumber();
    void goToPage(int index);
    void lookAhead();

    std::unique_ptr<Ui::TfReports> ui;
    std::unique_ptr<Opened> m_shown; // what the preview shows
    QString m_folder;                // where the last file was saved
};

// Made the first time it is used (see program::createWindows).
extern WindowOnDemand<TfReports> fReports;
