#pragma once

#include "FieldLink.h"

#include <QMainWindow>

#include <memory>

namespace Ui {
class TfMain;
}

class TfDataModule;

namespace controls {
class GridFind;
}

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
    // "Файл" → "Сведения о группе…": the group's details in the window of
    // their own (TfGroup), to see and change them.
    void NGroupClick();
    // "Файл" → "Сохранить копию…": asks for a folder (a USB stick), starting
    // in the user's documents folder, and saves a copy there (saveCopyTo).
    void NSaveCopyClick();
    // Writes a whole copy of the open file, as it is stored (rows being
    // typed are not in it), into `folder` as "velmora-2026-12-16-15.42.07.mdb"
    // (the time now), checked before it takes that name, and says where in a
    // message. Raises EngineError saying why when no whole copy can be had;
    // nothing of it is left in `folder` then. Returns the copy's path.
    QString saveCopyTo(const QString& folder);
    // "Файл" → "Восстановить из копии…": the copies in the window of their
    // own (TfRestore); the one chosen there restored (program::restoreFromCopy).
    void NRestoreClick();
    // "Файл" → "История изменений…": the whole file's history
    // (TfHistory::showHistory); "История изменений студента…": that of the
    // list's current student.
    void NHistoryClick();
    void NStudentHistoryClick();
    // "Правка" → "Найти…" (Ctrl+F): the find field of the grid that has the
    // focus, the activity's or the section visits' grid of the student's
    // tabs, else the student list's (controls::GridFind).
    void NFindClick();
    controls::GridFind& studentFind() { return *m_findStudents; }
    controls::GridFind& activityFind() { return *m_findActivity; }
    controls::GridFind& sectionFind() { return *m_findSections; }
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
    // Owned by the grids' parents.
    controls::GridFind* m_findStudents;
    controls::GridFind* m_findActivity;
    controls::GridFind* m_findSections;
};

extern TfMain* fMain;
