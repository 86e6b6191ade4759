#include "uDataModule.h"

#include "ConnectionSettings.h"
#include "DataModuleDeclarations.h"
#include "EngineError.h"
#include "Field.h"
#include "History.h"
#include "ReadAhead.h"
#include "ui_uDataModule.h"

#include <QDate>
#include <QTimer>

#include <optional>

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
    // A detail of a closed master shows every row: the controls still bound
    // would have them read, only to be closed.
    adoc.stopReading();
    const auto all = datasets();
    for (auto it = all.rbegin(); it != all.rend(); ++it)
        (*it)->Close();
    adoc.close();
    if (std::exchange(m_waitingForRead, false))
        m_hooks.wait(false);
    if (fDataModule == this)
        fDataModule = nullptr;
}

void TfDataModule::configure()
{
    adoc.setLoginPrompt(m_hooks.login);
    adoc.setDirectory(m_hooks.directory);
    adoc.setWaitHandler(m_hooks.wait);
    adoc.setWaitTicker(m_hooks.whileWaiting);
    adoc.backup().setFailureHandler(m_hooks.backupFailed);
    // Told as the program ends, when no later box could be shown.
    adoc.backup().setEndFailureHandler([this](const QString& message) {
        if (m_hooks.report)
            m_hooks.report(engine::EngineError(message));
    });
    adoc.setReadTicker([this](const QString& reading, std::size_t rows) {
        if (!m_loading) {
            // Told every few thousand rows of one read. After the opening such
            // a read was asked for at once (the end of a list not read yet,
            // at a million students a second or two): the user sees the wait
            // until the program is idle again. The rest of the list read
            // between events is nobody's wait.
            if (m_readAhead && m_readAhead->isReading())
                return;
            if (!m_hooks.wait || std::exchange(m_waitingForRead, true))
                return;
            m_hooks.wait(true);
            QTimer::singleShot(0, this, [this] {
                m_waitingForRead = false;
                m_hooks.wait(false);
            });
            return;
        }
        if (!m_hooks.progress || m_loadClock.elapsed() < m_hooks.progressDelayMs)
            return;
        m_progressShown = true;
        m_hooks.progress(describe(reading), rows);
    });

    declareDataModule(*this);
}

void TfDataModule::attempt(const std::function<void()>& step)
{
    try {
        step();
    } catch (const std::exception& e) {
        report(e);
    }
}

void TfDataModule::report(const std::exception& failure)
{
    // Every dataset that meets the damage, and the check of the file, fail
    // with the same message: it is shown once.
    if (dynamic_cast<const engine::DamagedFileError*>(&failure)) {
        if (std::exchange(m_damageReported, true))
            return;
        if (m_hooks.damaged) {
            m_hooks.damaged(failure);
            return;
        }
    }
    if (m_hooks.report)
        m_hooks.report(failure);
}

void TfDataModule::load()
{
    attempt([this] { adoc.connect(); });
    m_loadClock.start();
    m_loading = true;
    const std::vector<Dataset*> opening = openedAtStart();
    for (Dataset* ds : opening)
        attempt([ds] { ds->openQuietly(); });
    // The controls, lookups and details learn of the open datasets once all
    // are open: a detail then reads only its master's current row's rows.
    for (Dataset* ds : opening)
        attempt([ds] { ds->announceOpen(); });
    m_loading = false;
    if (std::exchange(m_progressShown, false) && m_hooks.progress)
        m_hooks.progress(QString(), 0);
}

void TfDataModule::afterFirstScreen()
{
    if (std::exchange(m_afterFirstScreen, true))
        return;
    m_readAhead = new ReadAhead([this] { return datasets(); },
                                [this](const std::exception& e) { report(e); }, this);
    m_readAhead->start();

    // The check of the file runs on the second core; its answer is taken when
    // it has one, so that the window never waits for it. A write before then
    // waits for it.
    adoc.startCheck();
    if (adoc.isCheckFinished()) {
        afterCheck();
        return;
    }
    auto* poll = new QTimer(this);
    poll->setInterval(25);
    connect(poll, &QTimer::timeout, this, [this, poll] {
        if (!adoc.isCheckFinished())
            return;
        poll->deleteLater();
        afterCheck();
    });
    poll->start();
}

QString TfDataModule::describe(const QString& datasetName)
{
    static const std::pair<const char*, const char*> words[] = {
        {"ADOQ1", "список студентов"},
        {"tStud", "данные студента"},
        {"tParents", "родители"},
        {"tSection", "секции"},
        {"tEvent", "мероприятия"},
        {"tActivity", "участие в мероприятиях"},
        {"tLegal", "статусы представителей"},
        {"tSectVisits", "посещение секций"},
        {"tStEvent", "статусы мероприятий"},
        {"tEventStud", "участники мероприятия"},
        {"tSectStud", "участники секции"},
    };
    for (const auto& [name, text] : words)
        if (datasetName == QLatin1String(name))
            return QString::fromUtf8(text);
    return datasetName;
}

void TfDataModule::studentAdded(qint64 id)
{
    const std::pair<Dataset*, const char*> reads[] = {
        {&ADOQ1, "ID"},          {&tStud, "ID"}, {&tParents, "ID_stud"}, {&tSectVisits, "ID_stud"},
        {&tActivity, "ID_stud"},
    };
    for (const auto& [dataset, field] : reads)
        if (dataset->isActive())
            dataset->fetchRows(QString::fromLatin1(field), id);
}

void TfDataModule::studentsAdded(const std::vector<qint64>& ids)
{
    if (ids.empty() || !ADOQ1.isActive())
        return;
    // One read of the whole list rather than one read per student: a class
    // of thousands is shown as fast as the program's start shows it.
    ADOQ1.Close();
    ADOQ1.Open();
    const int row = ADOQ1.locate(QStringLiteral("ID"), engine::Value::integer(ids.front()));
    if (row >= 0)
        ADOQ1.MoveTo(row);
}

void TfDataModule::afterCheck()
{
    bool whole = false;
    attempt([this, &whole] {
        adoc.finishCheck();
        whole = true;
    });
    // Pruning writes, and a write would wait for the check: it comes after.
    if (whole && adoc.isConnected())
        attempt([this] {
            data::History(adoc.engine())
                .prune(data::History::pruningCut(QDate::currentDate(),
                                                 data::History::keptSchoolYears()));
        });
}

void TfDataModule::rowsWrittenElsewhere(const QStringList& tables)
{
    std::optional<qint64> current;
    if (ADOQ1.isActive() && ADOQ1.recNo() >= 0) {
        const engine::Value id = ADOQ1.fieldByName(QStringLiteral("ID"))->value();
        if (id.isInteger())
            current = id.toInteger();
    }
    const auto concerned = [&](const Dataset* ds) {
        if (ds == &ADOQ2 || ds == &ADOQ3 || ds == &ADOQ4)
            return true;
        const QString table = ds == &ADOQ1 ? QStringLiteral("Student") : ds->tableName();
        return !table.isEmpty() && tables.contains(table, Qt::CaseInsensitive);
    };
    for (Dataset* ds : datasets()) {
        if (ds->isActive() && concerned(ds)) {
            ds->Close();
            ds->Open();
        }
    }
    if (current) {
        const int row = ADOQ1.locate(QStringLiteral("ID"), engine::Value::integer(*current));
        if (row >= 0)
            ADOQ1.MoveTo(row);
    }
}

void TfDataModule::finishPendingRows()
{
    for (Dataset* ds : datasets())
        if (ds->isActive())
            ds->CheckBrowseMode();
}

TfDataModule::StudentRows TfDataModule::rowsGoingWithStudent()
{
    for (Dataset* ds : {&tStud, &tParents, &tSectVisits, &tActivity})
        if (ds->isActive())
            ds->CheckBrowseMode();
    // The details show the list's current student's rows: what the delete
    // takes, or it is refused (Dataset::Delete compares them with the file).
    return {tParents.recordCount(), tSectVisits.recordCount(), tActivity.recordCount()};
}
