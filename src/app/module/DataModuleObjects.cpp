/*
 * Creates one connection, the datasets that read through it and the data sources that stand over
 * the datasets, then hands out pointers to them in bulk or by name. The lists are written out by
 * hand, and the start-up selection and the name search are both built on them, so a new member is
 * missed by both until it is added there. The pointers refer to members and hold only while this
 * object lives.
 */
#include "DataModuleObjects.h"

using data::Dataset;
using data::DataSource;

// Members are initialised in the order the header declares them, whatever the order here. The
// connection must stay declared before the datasets, and the datasets before the data sources,
// since each takes the address of an earlier one.
DataModuleObjects::DataModuleObjects(const QString& connectionString)
    : adoc(QStringLiteral("adoc"), connectionString),
      tStud(QStringLiteral("tStud"), Dataset::Kind::Table, &adoc),
      tParents(QStringLiteral("tParents"), Dataset::Kind::Table, &adoc),
      tSection(QStringLiteral("tSection"), Dataset::Kind::Table, &adoc),
      tEvent(QStringLiteral("tEvent"), Dataset::Kind::Table, &adoc),
      tActivity(QStringLiteral("tActivity"), Dataset::Kind::Table, &adoc),
      tLegal(QStringLiteral("tLegal"), Dataset::Kind::Table, &adoc),
      ADOQ1(QStringLiteral("ADOQ1"), Dataset::Kind::Query, &adoc),
      ADOQ2(QStringLiteral("ADOQ2"), Dataset::Kind::Query, &adoc),
      ADOQ3(QStringLiteral("ADOQ3"), Dataset::Kind::Query, &adoc),
      ADOQ4(QStringLiteral("ADOQ4"), Dataset::Kind::Query, &adoc),
      ADOQ5(QStringLiteral("ADOQ5"), Dataset::Kind::Query, &adoc),
      ADOQ6(QStringLiteral("ADOQ6"), Dataset::Kind::Query, &adoc),
      tSectVisits(QStringLiteral("tSectVisits"), Dataset::Kind::Table, &adoc),
      tStEvent(QStringLiteral("tStEvent"), Dataset::Kind::Table, &adoc),
      tEventStud(QStringLiteral("tEventStud"), Dataset::Kind::Table, &adoc),
      tSectStud(QStringLiteral("tSectStud"), Dataset::Kind::Table, &adoc),
      DSStud(QStringLiteral("DSStud"), &tStud, true),
      DSParents(QStringLiteral("DSParents"), &tParents, true),
      DSSection(QStringLiteral("DSSection"), &tSection, true),
      DSEvent(QStringLiteral("DSEvent"), &tEvent, true),
      DSActivity(QStringLiteral("DSActivity"), &tActivity, true),
      DSLegal(QStringLiteral("DSLegal"), &tLegal, true),
      DSSectVisits(QStringLiteral("DSSectVisits"), &tSectVisits, true),
      DSStEvent(QStringLiteral("DSStEvent"), &tStEvent, true),
      DSADOQ1(QStringLiteral("DSADOQ1"), &ADOQ1, false),
      DSADOQ2(QStringLiteral("DSADOQ2"), &ADOQ2, false),
      DSADOQ3(QStringLiteral("DSADOQ3"), &ADOQ3, false),
      DSADOQ4(QStringLiteral("DSADOQ4"), &ADOQ4, false),
      DSADOQ5(QStringLiteral("DSADOQ5"), &ADOQ5, true),
      DSADOQ6(QStringLiteral("DSADOQ6"), &ADOQ6, false),
      DSEventStud(QStringLiteral("DSEventStud"), &tEventStud, true),
      DSSectStud(QStringLiteral("DSSectStud"), &tSectStud, true)
{
}

// tStud, tParents and tActivity come before ADOQ1, whose data source is their master, so a caller
// walking this order meets those details first.
std::vector<Dataset*> DataModuleObjects::datasets()
{
    return {&tStud,       &tParents, &tSection,   &tEvent,   &tActivity, &tLegal,
            &ADOQ1,       &ADOQ2,    &ADOQ3,      &ADOQ4,    &ADOQ5,     &ADOQ6,
            &tSectVisits, &tStEvent, &tEventStud, &tSectStud};
}

std::vector<DataSource*> DataModuleObjects::dataSources()
{
    return {&DSStud,       &DSParents, &DSSection,   &DSEvent,   &DSActivity, &DSLegal,
            &DSSectVisits, &DSStEvent, &DSADOQ1,     &DSADOQ2,   &DSADOQ3,    &DSADOQ4,
            &DSADOQ5,      &DSADOQ6,   &DSEventStud, &DSSectStud};
}

std::vector<Dataset*> DataModuleObjects::openedAtStart()
{
    std::vector<Dataset*> opened;
    // Exclusion is by address: a dataset added to datasets() is opened at start unless it is named
    // here. Of the sixteen listed, thirteen remain.
    for (Dataset* ds : datasets())
        if (ds != &ADOQ5 && ds != &tEventStud && ds != &tSectStud)
            opened.push_back(ds);
    return opened;
}

void DataModuleObjects::openList(Dataset& list)
{
    const DataSource* master = list.masterSource();
    // The master link is set by declareDataModule(), so before that call a list stays closed. For
    // tEventStud the master is DSEvent, so tEvent must be open. A skipped open is not reported;
    // the caller can tell by isActive().
    if (!list.isActive() && master && master->dataset()->isActive())
        list.Open();
}

DataSource* DataModuleObjects::findDataSource(const QString& name)
{
    // Letter case is ignored, so "dsevent" finds DSEvent.
    for (DataSource* s : dataSources())
        if (s->name().compare(name, Qt::CaseInsensitive) == 0)
            return s;
    return nullptr;
}
