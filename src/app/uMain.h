#pragma once

#include "FieldLink.h"

#include <QMainWindow>

#include <memory>

namespace Ui {
class TfMain;
}

class TfDataModule;

// The main window: the student list, the selected student's details in four
// tabs, and the buttons that show the other windows. Closing it ends the
// program.
class TfMain : public QMainWindow
{
    Q_OBJECT

public:
    TfMain();
    ~TfMain() override;

    // Binds the window's data-bound controls to the data module's data
    // sources; called once the data module exists, before its datasets open.
    // Raises when a control names a data source the module lacks.
    void bindDataModule(TfDataModule& dataModule);

    void BBAddClick();
    void BBDelClick();
    void BBActiveClick();
    void BBEventClick();
    void BBSectionClick();
    void BBreportsClick();
    // "Файл" → "Импорт из таблицы…": shows the import window.
    void NImportClick();
    // "Файл" → "Экспорт класса в Excel…": the whole class saved as the
    // reports window saves a report (TfReports::saveClass).
    void NExportClassClick();
    void FormCreate();

    Ui::TfMain& form() { return *ui; }

protected:
    // Readies the program to end (program::prepareToEnd, asking the user):
    // the add-student dialog's unsaved student saved, dropped or gone back
    // to, every pending row finished. Whatever keeps the program open keeps
    // the window open.
    void closeEvent(QCloseEvent* event) override;

private:
    void updateDelete();

    std::unique_ptr<Ui::TfMain> ui;
    controls::FieldLink m_students; // follows the list for "Удалить"
};

extern TfMain* fMain;
