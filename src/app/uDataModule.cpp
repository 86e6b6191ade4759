#include "uDataModule.h"

#include "ConnectionSettings.h"
#include "EngineError.h"
#include "ui_uDataModule.h"

#include <QTimer>

#include <utility>

using data::Dataset;
using data::FieldDef;
using data::LookupDef;
using engine::FieldKind;

TfDataModule* fDataModule = nullptr;

namespace {

FieldDef def(const char* name, FieldKind kind, int size = 0, bool readOnly = false)
{
    FieldDef f;
    f.name = QString::fromLatin1(name);
    f.kind = kind;
    f.size = size;
    f.readOnly = readOnly;
    return f;
}

FieldDef key(const char* name)
{
    return def(name, FieldKind::AutoInc, 0, true);
}

FieldDef text(const char* name, int size)
{
    return def(name, FieldKind::WideString, size);
}

FieldDef integer(const char* name)
{
    return def(name, FieldKind::Integer);
}

FieldDef lookup(const char* name, const char* sourceField, Dataset& dataset, const char* shown)
{
    return FieldDef::lookupField(QString::fromLatin1(name),
                                 LookupDef{QString::fromLatin1(sourceField), &dataset,
                                           QStringLiteral("ID"), QString::fromLatin1(shown)});
}

} // namespace

TfDataModule::TfDataModule(DataModuleHooks hooks, QWidget* parent)
    : QWidget(parent), adoc(QStringLiteral("adoc"), engine::defaultConnectionString()),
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
      DSADOQ6(QStringLiteral("DSADOQ6"), &ADOQ6, false), ui(new Ui::TfDataModule),
      m_hooks(std::move(hooks))
{
    ui->setupUi(this);
    configure();
    if (m_hooks.objectsCreated)
        m_hooks.objectsCreated(*this);
    load();
}

TfDataModule::~TfDataModule()
{
    const auto all = datasets();
    for (auto it = all.rbegin(); it != all.rend(); ++it)
        (*it)->Close();
    adoc.close();
    if (fDataModule == this)
        fDataModule = nullptr;
}

void TfDataModule::configure()
{
    adoc.setLoginPrompt(m_hooks.login);
    adoc.setDirectory(m_hooks.directory);
    adoc.setWaitHandler(m_hooks.wait);
    adoc.backup().setFailureHandler(m_hooks.backupFailed);

    tStud.setTableName(QStringLiteral("Student"));
    tStud.setMaster(&DSADOQ1, QStringLiteral("ID"));
    // A student's data posted on the student tab shows at once in the list.
    tStud.setAfterPost([this](Dataset& posted) { ADOQ1.refreshRowFrom(posted); });
    // A student added in the list itself is shown and edited on the student
    // tab at once.
    ADOQ1.setAfterPost([this](Dataset& posted) {
        const engine::Value id = posted.fieldByName(QStringLiteral("ID"))->value();
        if (id.isInteger() && tStud.isActive())
            tStud.fetchRows(QStringLiteral("ID"), id.toInteger());
    });

    tParents.setTableName(QStringLiteral("Parents"));
    tParents.setFieldDefs({
        lookup("look_leg", "ID_legal", tLegal, "Name_statutes"),
        key("ID"),
        text("SurnameP", 50),
        text("NameP", 50),
        text("Middle_NameP", 50),
        text("Phohe", 255),
        text("Data", 50),
        integer("ID_stud"),
        integer("ID_legal"),
    });
    tParents.setMaster(&DSADOQ1, QStringLiteral("ID_stud"));

    tSection.setTableName(QStringLiteral("Sections"));

    tEvent.setTableName(QStringLiteral("Event"));
    tEvent.setFieldDefs({
        lookup("look_status", "ID_statutes_of_the_event", tStEvent, "Statutes"),
        key("ID"),
        text("Title", 50),
        def("Date", FieldKind::DateTime),
        text("Data", 50),
        text("Result", 50),
        integer("ID_statutes_of_the_event"),
    });

    tActivity.setTableName(QStringLiteral("Activity"));
    tActivity.setFieldDefs({
        lookup("look_statusE", "ID_event", tEvent, "Title"),
        key("ID"),
        integer("ID_event"),
        integer("ID_stud"),
        text("Personal_results", 50),
    });
    tActivity.setMaster(&DSADOQ1, QStringLiteral("ID_stud"));

    tLegal.setTableName(QStringLiteral("Legal_representative"));

    ADOQ1.addSql(QStringLiteral("SELECT *"));
    ADOQ1.addSql(QStringLiteral("FROM Student"));

    ADOQ2.addSql(QStringLiteral(
        "SELECT Parents.ID, Parents.SurnameP, Parents.NameP, Parents.Middle_nameP, "
        "Parents.Phohe, Parents.Data, Parents.ID_stud, Parents.ID_legal, Student.ID, "
        "Legal_representative.ID"));
    ADOQ2.addSql(QStringLiteral(
        "FROM Legal_representative INNER JOIN (Student INNER JOIN Parents ON Student.ID = "
        "Parents.ID_stud) ON Legal_representative.ID = Parents.ID_legal"));

    ADOQ3.addSql(QStringLiteral(
        "SELECT Sections.ID, Sections.Title, Sections.Descpription, Section_visits.ID, "
        "Student.ID"));
    ADOQ3.addSql(QStringLiteral(
        "FROM Student INNER JOIN (Sections INNER JOIN Section_visits ON Sections.ID = "
        "Section_visits.ID_section) ON Student.ID = Section_visits.ID_stud;"));

    ADOQ4.addSql(QStringLiteral(
        "SELECT Event.ID, Event.Title, Event.Data, Event.Result, "
        "Event.ID_statutes_of_the_event, Activity.ID, Statutes_of_the_event.ID, Student.ID"));
    ADOQ4.addSql(QStringLiteral(
        "FROM Student INNER JOIN (Statutes_of_the_event INNER JOIN (Event INNER JOIN Activity "
        "ON Event.ID = Activity.ID_event) ON Statutes_of_the_event.ID = "
        "Event.ID_statutes_of_the_event) ON Student.ID = Activity.ID_stud;"));

    ADOQ6.addSql(QStringLiteral(" SELECT ID FROM Student WHERE "));
    ADOQ6.addSql(QStringLiteral("(Surnames='ffff')"));
    ADOQ6.addSql(QStringLiteral("AND (NameSt='ffff')"));
    ADOQ6.addSql(QStringLiteral("AND (Middle_nameS='ffff') "));

    tSectVisits.setTableName(QStringLiteral("Section_visits"));
    tSectVisits.setFieldDefs({
        lookup("Look_section", "ID_section", tSection, "Title"),
        key("ID"),
        integer("ID_stud"),
        integer("ID_section"),
    });
    tSectVisits.setMaster(&DSADOQ1, QStringLiteral("ID_stud"));

    tStEvent.setTableName(QStringLiteral("Statutes_of_the_event"));
}

void TfDataModule::attempt(const std::function<void()>& step)
{
    try {
        step();
    } catch (const engine::DamagedFileError& e) {
        // Every dataset that meets the damage fails with the same message:
        // it is shown once.
        if (!std::exchange(m_damageReported, true) && m_hooks.report)
            m_hooks.report(e);
    } catch (const std::exception& e) {
        if (m_hooks.report)
            m_hooks.report(e);
    }
}

void TfDataModule::load()
{
    attempt([this] { adoc.connect(); });
    std::vector<Dataset*> opening;
    for (Dataset* ds : datasets())
        if (ds != &ADOQ5)
            opening.push_back(ds);
    // The reads run ahead on a second core while each dataset opens in turn;
    // failures still come at the open they belong to.
    if (m_hooks.readAhead) {
        std::vector<engine::ReadRequest> plan;
        for (const Dataset* ds : opening)
            plan.push_back(ds->readRequest());
        adoc.startReadAhead(std::move(plan));
    }
    for (Dataset* ds : opening)
        attempt([ds] { ds->Open(); });
    adoc.stopReadAhead();

    // The check of the file runs on beside the start; its answer is taken
    // when it has one, so that the start never waits for it. A write before
    // then waits for it.
    if (adoc.isCheckFinished()) {
        attempt([this] { adoc.finishCheck(); });
        return;
    }
    auto* poll = new QTimer(this);
    poll->setInterval(25);
    connect(poll, &QTimer::timeout, this, [this, poll] {
        if (!adoc.isCheckFinished())
            return;
        poll->deleteLater();
        attempt([this] { adoc.finishCheck(); });
    });
    poll->start();
}

std::vector<Dataset*> TfDataModule::datasets()
{
    return {&tStud, &tParents, &tSection, &tEvent, &tActivity, &tLegal,      &ADOQ1,
            &ADOQ2, &ADOQ3,    &ADOQ4,    &ADOQ5,  &ADOQ6,     &tSectVisits, &tStEvent};
}

std::vector<data::DataSource*> TfDataModule::dataSources()
{
    return {&DSStud,    &DSParents, &DSSection, &DSEvent, &DSActivity, &DSLegal, &DSSectVisits,
            &DSStEvent, &DSADOQ1,   &DSADOQ2,   &DSADOQ3, &DSADOQ4,    &DSADOQ5, &DSADOQ6};
}

data::DataSource* TfDataModule::findDataSource(const QString& name)
{
    for (data::DataSource* s : dataSources())
        if (s->name().compare(name, Qt::CaseInsensitive) == 0)
            return s;
    return nullptr;
}

void TfDataModule::studentAdded(qint64 id)
{
    const std::pair<Dataset*, const char*> reads[] = {
        {&ADOQ1, "ID"},           {&tStud, "ID"},          {&tParents, "ID_stud"},
        {&tSectVisits, "ID_stud"}, {&tActivity, "ID_stud"},
    };
    for (const auto& [dataset, field] : reads)
        if (dataset->isActive())
            dataset->fetchRows(QString::fromLatin1(field), id);
}

void TfDataModule::finishPendingRows()
{
    for (Dataset* ds : datasets())
        if (ds->isActive())
            ds->CheckBrowseMode();
}
