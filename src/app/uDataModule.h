#pragma once

#include "DataModuleObjects.h"

#include <QElapsedTimer>
#include <QWidget>

#include <exception>
#include <functional>
#include <memory>
#include <vector>

namespace Ui {
class TfDataModule;
}

class ReadAhead;
class TfDataModule;

// What the program plugs into the data module when it creates it.
struct DataModuleHooks
{
    data::LoginPrompt login;                           // asked at every connect
    std::function<void(const std::exception&)> report; // shows one failure
    // Told, once, that the file is damaged, in place of `report`; null:
    // `report` is told.
    std::function<void(const std::exception&)> damaged;
    std::function<void(TfDataModule&)> objectsCreated; // binds windows made earlier
    QString directory;                                 // of the database; empty: working dir
    // A request waits for a lock, or not; and, after the opening, a read of
    // thousands of rows asked for at once (the end of a list not read yet)
    // is under way, or over once the program is idle again.
    std::function<void(bool waiting)> wait;
    // Called again and again while a request waits for a lock, the datasets
    // showing what they hold: the windows are painted meanwhile.
    std::function<void()> whileWaiting;
    std::function<void(const QString&)> backupFailed; // told once: no backup of the day
    // Told, once opening has taken half a second, what it is reading and how
    // many rows of it so far, between rows; told with an empty text when the
    // opening is over. It must not use the data module.
    std::function<void(const QString& reading, std::size_t rows)> progress;
    int progressDelayMs = 500;
};

// The data module: the connection `adoc`, the fourteen datasets and the
// fourteen data sources (DataModuleObjects), declared by declareDataModule().
// A window that is never shown.
//
// Creating it connects (with the login) and opens every dataset but ADOQ5 in
// declaration order, then lets the bound controls, lookups and details know,
// which reads the rows they show; each failure is reported as it occurs and
// loading goes on, except that a damaged file is reported once. A dataset
// nothing asks rows of reads none. Destroying it closes the datasets in
// reverse order (a pending row is cancelled), reading nothing more, then the
// connection.
class TfDataModule : public QWidget, public DataModuleObjects
{
    Q_OBJECT

public:
    explicit TfDataModule(DataModuleHooks hooks, QWidget* parent = nullptr);
    ~TfDataModule() override;

    // What a dataset holds, in the user's words ("список студентов"); the
    // dataset's name for one the user never sees.
    QString describe(const QString& datasetName);

    // Shows a student written outside the datasets (by the add-student
    // dialog) at once: the student list and the detail datasets read the
    // student's rows. The list keeps its current row. Raises what a read
    // raises; datasets read before it keep their rows.
    void studentAdded(qint64 id);
    // Shows students written outside the datasets together (by an import) at
    // once: the student list is read again, once, and its current row is the
    // first of `ids` (the details then read his rows). Nothing for no ids.
    // Call with no pending row (finishPendingRows()). Raises what a read
    // raises.
    void studentsAdded(const std::vector<qint64>& ids);

    // Shows rows of `tables` (as the file names them) written outside the
    // datasets (an undo of a change) at once: every open dataset over one of
    // them, and the statements joining the student list, is read again; the
    // list keeps its current student while he is there. Call with no pending
    // row (finishPendingRows()). Raises what a read raises.
    void rowsWrittenElsewhere(const QStringList& tables);

    // Finishes every pending row, as moving to another row would: posted when
    // changed, dropped when not. Raises the first refusal; rows finished
    // before it stay finished.
    void finishPendingRows();

    // What deleting a student takes with him.
    struct StudentRows
    {
        int parents = 0;
        int sectionVisits = 0;
        int participations = 0;
    };
    // Before the list's current student is deleted: finishes the rows being
    // typed on his tabs, as the deletion would (posted when changed, dropped
    // when not; the first refusal is raised), then counts his rows as his
    // tabs show them. Raises what a read raises.
    StudentRows rowsGoingWithStudent();

    // The work that waits for the first screen to be shown, so that it does
    // not slow it down: the check of the file on the second core, its answer
    // taken when ready (a damaged file is reported then) and, once it is, the
    // history's entries older than the user's period removed
    // (data::History::prune), and the rest of the lists read in pieces, read
    // while the program is idle. Once.
    void afterFirstScreen();

private:
    void configure();
    void load();
    // Runs one step of loading; a failure is reported and loading goes on.
    void attempt(const std::function<void()>& step);
    // The check's answer, then the start of a day's pruning of the history.
    void afterCheck();
    // Reports a failure of loading or of reading ahead; the damaged file's
    // only once.
    void report(const std::exception& failure);

    std::unique_ptr<Ui::TfDataModule> ui;
    DataModuleHooks m_hooks;
    bool m_damageReported = false;
    QElapsedTimer m_loadClock;
    bool m_loading = false;
    bool m_progressShown = false;
    bool m_afterFirstScreen = false;
    ReadAhead* m_readAhead = nullptr;
    bool m_waitingForRead = false; // told wait(true) for a long read
};

extern TfDataModule* fDataModule;
