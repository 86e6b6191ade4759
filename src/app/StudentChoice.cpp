#include "StudentChoice.h"

#include "DataLink.h"
#include "DataSource.h"
#include "Dataset.h"
#include "EngineError.h"
#include "Field.h"
#include "Guard.h"

#include <QComboBox>
#include <QPushButton>

#include <set>

using data::Dataset;

// Tells the choice when the rows of a data source's dataset changed.
class StudentChoice::Follow : public data::DataLink
{
public:
    Follow(data::DataSource& source, StudentChoice& choice) : m_source(&source), m_choice(choice)
    {
        source.addLink(this);
    }
    ~Follow() override
    {
        if (m_source)
            m_source->removeLink(this);
    }
    void activeChanged() override { m_choice.relist(); }
    void dataSetChanged() override { m_choice.relist(); }
    void sourceDestroyed(data::DataSource*) override { m_source = nullptr; }

private:
    data::DataSource* m_source;
    StudentChoice& m_choice;
};

StudentChoice::StudentChoice(QComboBox* combo, QPushButton* add, data::DataSource& list,
                             data::DataSource& students, QString needsMaster, QObject* parent)
    : QObject(parent), m_combo(combo), m_add(add), m_list(*list.dataset()),
      m_students(*students.dataset()), m_needsMaster(std::move(needsMaster)),
      m_followList(std::make_unique<Follow>(list, *this)),
      m_followStudents(std::make_unique<Follow>(students, *this))
{
    controls::onSignal(m_add, &QPushButton::clicked, this, [this] { addChosen(); });
    relist();
}

StudentChoice::~StudentChoice() = default;

void StudentChoice::relist()
{
    // The whole student list is read only for a window the user sees; it is
    // shown again through relist().
    if (!m_combo->window()->isVisible())
        return;
    const int place = m_combo->currentIndex();
    const QVariant chosen = m_combo->currentData();
    m_combo->clear();
    // Rows being typed into the list are not yet a student of it.
    const bool ready = m_list.isActive() && m_students.isActive();
    if (ready) {
        std::set<qint64> taking;
        const data::Field* linked = m_list.fieldByName(QStringLiteral("ID_stud"));
        for (int row = 0; row < m_list.recordCount(); ++row) {
            const engine::Value key = linked->valueAt(row);
            if (key.isInteger())
                taking.insert(key.toInteger());
        }
        const data::Field* id = m_students.fieldByName(QStringLiteral("ID"));
        const data::Field* names[] = {m_students.fieldByName(QStringLiteral("Surnames")),
                                      m_students.fieldByName(QStringLiteral("NameST")),
                                      m_students.fieldByName(QStringLiteral("Middle_nameS"))};
        for (int row = 0; row < m_students.recordCount(); ++row) {
            const engine::Value key = id->valueAt(row);
            if (!key.isInteger() || taking.count(key.toInteger()))
                continue;
            QStringList full;
            for (const data::Field* part : names)
                if (const QString text = part->textAt(row).trimmed(); !text.isEmpty())
                    full << text;
            m_combo->addItem(full.join(u' '), QVariant::fromValue(qint64(key.toInteger())));
        }
    }
    const int again = chosen.isValid() ? m_combo->findData(chosen) : -1;
    m_combo->setCurrentIndex(again >= 0 ? again
                                        : std::min(std::max(place, 0), m_combo->count() - 1));
    m_combo->setEnabled(m_combo->count() > 0);
    m_add->setEnabled(m_combo->count() > 0);
}

void StudentChoice::addChosen()
{
    const QVariant chosen = m_combo->currentData();
    if (!chosen.isValid())
        return;
    // A master row untouched (or none) would be refused by the append in the
    // dataset's words: the user is told what to do first instead.
    Dataset* master = m_list.masterSource()->dataset();
    if (master->state() == Dataset::State::Insert)
        master->updateRecord();
    const bool noMaster =
        master->state() == Dataset::State::Insert ? !master->isModified() : master->recNo() < 0;
    if (noMaster)
        throw engine::EngineError(m_needsMaster);
    const int place = m_combo->currentIndex();
    m_list.Append();
    try {
        m_list.fieldByName(QStringLiteral("ID_stud"))
            ->setValue(engine::Value::integer(chosen.toLongLong()));
        m_list.Post();
    } catch (...) {
        m_list.Cancel();
        throw;
    }
    // The student added has left the offer: the one after him stands here.
    m_combo->setCurrentIndex(std::min(place, m_combo->count() - 1));
}
