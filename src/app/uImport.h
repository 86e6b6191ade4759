#pragma once

#include "WindowOnDemand.h"

#include <QWidget>

#include <memory>
#include <vector>

namespace Ui {
class TfImport;
}

#include "ClassColumns.h"

namespace data {
class ClassImport;
}

class ImportPreview;
class QComboBox;

// The import window "Импорт из таблицы": a class brought in from a
// spreadsheet (.xlsx, .ods, .csv). "Выбрать файл…" reads a file's first
// sheet (another one is chosen in `CBSheet`, and read then); the window shows
// the counts (`LCounts`), each of the sheet's columns with the field it goes
// to (a combo box per column, "— не загружать —" leaving it out), and every
// row as it would be stored (`GPreview`), each problem marked on its cell.
// A row that needs a choice (a student already in the file or twice in the
// sheet, a text too long for its field) has it in its first column.
// "Импортировать" writes the rows chosen, all in one transaction.
//
// Nothing is written before "Импортировать". A file that cannot be read is
// shown in the error box and the window keeps what it showed.
class TfImport : public QWidget
{
    Q_OBJECT

public:
    // A window owned by `owner`: no taskbar entry of its own, kept in front
    // of it and hidden while it is minimised. Closing only hides it; the
    // file read stays shown.
    explicit TfImport(QWidget* owner);
    ~TfImport() override;

    // "Выбрать файл…": asks for a file in the open dialog and reads it.
    void BBFileClick();
    // Another sheet chosen: read and shown in the place of the last.
    void CBSheetChange();
    // "Импортировать": importRows().
    void BBImportClick();
    // "Закрыть": hides the window.
    void BBCloseClick();

    // Reads the first sheet of the file at `path` and shows it, its sheets
    // listed. A long read shows a progress window whose cancel leaves the
    // window as it was. Raises engine::EngineError, naming the file, when it
    // cannot be read; the window then shows what it showed before.
    void openFile(const QString& path);

    // Finishes the rows pending in the other windows (a refusal is raised,
    // and nothing is written), then writes the rows chosen in one
    // transaction, after the day's copy of the file, under a progress window
    // with a cancel button. Written, the students are shown in the main
    // window, the first of them current, and a message says how many; the
    // sheet is read again, so that they show as already in the file.
    // Cancelled, nothing is written and a message says so. A failure writes
    // nothing and is raised with the row and the reason.
    void importRows();

    // "Студентов: N, родителей: M, строк с замечаниями: K".
    QString countsText() const;

private:
    // Reads sheet `index` of `path` under a progress window; false when the
    // user cancelled the read, which then changes nothing.
    bool readSheetOf(const QString& path, int index);
    // The sheet's columns, each with its field's combo box.
    void showColumns();
    // Each column's box on the field the import has for it.
    void showFields();
    void columnFieldChosen(int column, int choice);
    void showCounts();

    std::unique_ptr<Ui::TfImport> ui;
    std::unique_ptr<data::ClassImport> m_import; // the sheet shown, matched
    std::unique_ptr<ImportPreview> m_preview;    // its rows, for the preview
    std::vector<QComboBox*> m_fieldBoxes;        // per column of the sheet
    std::vector<data::ColumnField> m_offered;    // what each box lists
    QString m_path;                              // the file shown
    int m_sheetIndex = 0;                        // its sheet shown
    QString m_folder;                            // where the last file was chosen
};

// Made the first time it is used (see program::createWindows).
extern WindowOnDemand<TfImport> fImport;
