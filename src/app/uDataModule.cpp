#include "uDataModule.h"

#include "ConnectionSettings.h"
#include "DataModuleDeclarations.h"
#include "EngineError.h"
#include "ui_uDataModule.h"

#include <QTimer>

#include <utility>

using data::Dataset;

TfDataModule* fDataModule = nullptr;

TfDataModule::TfDataModule(DataModuleHooks hooks, QWidget* parent)
    : QWidget(parent), DataModuleObjects(engine::defaultConnectionString()),
      ui(new Ui::TfDataModule), m_hooks(std::move(hooks))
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

    declareDataModule(*this);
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
    const std::vector<Dataset*> opening = openedAtStart();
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
