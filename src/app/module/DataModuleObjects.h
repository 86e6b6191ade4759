#pragma once

#include "DataSource.h"
#include "DatabaseConnection.h"
#include "Dataset.h"

#include <QString>

#include <vector>

// The objects of the data module: the connection `adoc`, the fourteen
// datasets and the fourteen data sources, under the names the windows bind
// to. Constructing them reads nothing and declares nothing: every dataset is
// closed and bare, the connection is not connected; declareDataModule() gives
// them their tables, statements, fields, links and lookups.
//
// Members are destroyed in reverse order: the data sources before the
// datasets, the datasets before the connection. A caller that wants pending
// rows cancelled closes the datasets first.
class DataModuleObjects
{
public:
    // The connection opens the file `connectionString` names.
    explicit DataModuleObjects(const QString& connectionString);
    DataModuleObjects(const DataModuleObjects&) = delete;
    DataModuleObjects& operator=(const DataModuleObjects&) = delete;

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
    // The participants of the event current in tEvent (Activity rows by
    // ID_event) and the members of the section current in tSection
    // (Section_visits rows by ID_section): the events dialog's and the
    // sections window's lists. Opened by those windows, not at start.
    data::Dataset tEventStud;
    data::Dataset tSectStud;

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
    data::DataSource DSEventStud;
    data::DataSource DSSectStud;

    // The datasets and data sources in declaration order.
    std::vector<data::Dataset*> datasets();
    std::vector<data::DataSource*> dataSources();
    // The datasets the module opens when it starts, in declaration order:
    // all but ADOQ5, which has no statement until the add-student dialog
    // gives it one, and the two lists of the events dialog and the sections
    // window, which open with them (openList()).
    std::vector<data::Dataset*> openedAtStart();
    // Opens `list` (tEventStud or tSectStud) when it is closed and its master
    // is open; raises what opening raises.
    static void openList(data::Dataset& list);
    // A data source by name (any letter case), or null.
    data::DataSource* findDataSource(const QString& name);
};
