#pragma once

#include "DataSource.h"
#include "DatabaseConnection.h"
#include "Dataset.h"

#include <QWidget>

#include <exception>
#include <functional>
#include <memory>
#include <vector>

namespace Ui {
class TfDataModule;
}

class TfDataModule;

// What the program plugs into the data module when it creates it.
struct DataModuleHooks
{
    data::LoginPrompt login;                               // asked at every connect
    std::function<void(const std::exception&)> report;     // shows one failure
    std::function<void(TfDataModule&)> objectsCreated;     // binds windows made earlier
    QString directory;                                     // of the database; empty: working dir
    std::function<void(bool waiting)> wait;                // a request waits for a lock, or not
    std::function<void(const QString&)> backupFailed;      // told once: no backup of the day
    bool readAhead = true; // read the datasets on a second core while they open
};

// The data module: the connection `adoc`, the fourteen datasets and the
// fourteen data sources. A window that is never shown.
//
// Creating it connects (with the login) and opens every dataset but ADOQ5 in
// declaration order; each failure is reported as it occurs and loading goes
// on, except that a damaged file is reported once. Destroying it closes the datasets in reverse order (a pending row is
// cancelled), then the connection.
class TfDataModule : public QWidget
{
    Q_OBJECT

public:
    explicit TfDataModule(DataModuleHooks hooks, QWidget* parent = nullptr);
    ~TfDataModule() override;

    data::DatabaseConnection adoc;

    data::Dataset tStud;
    data::Dataset tParents;
    data::Dataset tSection;
    data::Dataset tEvent;
    data::Dataset tActivity;
    data::Dataset tLegal;
    data::Dataset ADOQ1;
    data::Dataset ADOQ2;
    data::Dataset ADOQ3;
    data::Dataset ADOQ4;
    data::Dataset ADOQ5;
    data::Dataset ADOQ6;
    data::Dataset tSectVisits;
    data::Dataset tStEvent;

    data::DataSource DSStud;
    data::DataSource DSParents;
    data::DataSource DSSection;
    data::DataSource DSEvent;
    data::DataSource DSActivity;
    data::DataSource DSLegal;
    data::DataSource DSSectVisits;
    data::DataSource DSStEvent;
    data::DataSource DSADOQ1;
    data::DataSource DSADOQ2;
    data::DataSource DSADOQ3;
    data::DataSource DSADOQ4;
    data::DataSource DSADOQ5;
    data::DataSource DSADOQ6;

    // The datasets and data sources in declaration order.
    std::vector<data::Dataset*> datasets();
    std::vector<data::DataSource*> dataSources();
    // A data source by name (any letter case), or null.
    data::DataSource* findDataSource(const QString& name);

    // Shows a student written outside the datasets (by the add-student
    // dialog) at once: the student list and the detail datasets read the
    // student's rows. The list keeps its current row. Raises what a read
    // raises; datasets read before it keep their rows.
    void studentAdded(qint64 id);

    // Finishes every pending row, as moving to another row would: posted when
    // changed, dropped when not. Raises the first refusal; rows finished
    // before it stay finished.
    void finishPendingRows();

private:
    void configure();
    void load();
    // Runs one step of loading; a failure is reported and loading goes on.
    void attempt(const std::function<void()>& step);

    std::unique_ptr<Ui::TfDataModule> ui;
    DataModuleHooks m_hooks;
    bool m_damageReported = false;
};

extern TfDataModule* fDataModule;
