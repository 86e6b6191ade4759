/*
 * Pages through the recorded changes with a cursor, the key of the last entry read, and undoes the
 * selected one. A new filter or a finished undo goes through reload(), which empties the list and
 * resets the cursor; reaching the end of the scroll bar calls readMore(), which appends from the
 * cursor on. Table items carry only their entry's key, and m_entries turns it back into the entry
 * when an undo is asked for.
 */
#include "uHistory.h"

#include "Confirm.h"
#include "EngineError.h"
#include "Guard.h"
#include "WindowPlacement.h"
#include "uDataModule.h"
#include "ui_uHistory.h"

#include <QScrollBar>
#include <QTableWidgetItem>

WindowOnDemand<TfHistory> fHistory;

namespace {

// Entries read at a time: a screenful and more, never the whole history.
constexpr int kPiece = 200;
constexpr const char* kTimeFormat = "dd.MM.yyyy HH:mm:ss";

// The first date of the date boxes, shown as "—": no bound.
const QDate kNoBound(2000, 1, 1);

QString shownTime(const data::HistoryEntry& e)
{
    return e.changedAt.toString(QString::fromLatin1(kTimeFormat));
}

} // namespace

TfHistory::TfHistory(QWidget* owner) : QWidget(owner, Qt::Window), ui(new Ui::TfHistory)
{
    ui->setupUi(this);
    // Its layout grows it; where the user left it comes back.
    new controls::WindowPlacement(this);
    // Qt shows the special text only while the date equals the minimum, so both are set to
    // kNoBound.
    for (QDateEdit* date : {ui->DEFrom, ui->DETo}) {
        date->setMinimumDate(kNoBound);
        date->setSpecialValueText(QStringLiteral("—"));
        date->setDate(kNoBound);
    }
    ui->SEYears->setRange(1, data::History::kMostSchoolYears);
    ui->SEYears->setValue(data::History::keptSchoolYears());
    ui->TWEntries->setColumnWidth(0, 130);
    ui->TWEntries->setColumnWidth(1, 260);
    ui->TWEntries->setColumnWidth(2, 80);
    ui->TWEntries->setColumnWidth(3, 110);
    ui->TWEntries->setColumnWidth(4, 80);

    using controls::onSignal;
    // Connected after the boxes have their first values, so filling them neither reads the list
    // nor writes the setting back.
    onSignal(ui->DEFrom, &QDateEdit::dateChanged, this, [this] { reload(); });
    onSignal(ui->DETo, &QDateEdit::dateChanged, this, [this] { reload(); });
    onSignal(ui->SEYears, &QSpinBox::valueChanged, this,
             [](int years) { data::History::setKeptSchoolYears(years); });
    onSignal(ui->BUndo, &QPushButton::clicked, this, [this] { BUndoClick(); });
    onSignal(ui->TWEntries, &QTableWidget::itemSelectionChanged, this, [this] { updateUndo(); });
    onSignal(ui->TWEntries->verticalScrollBar(), &QScrollBar::valueChanged, this, [this](int at) {
        if (at == ui->TWEntries->verticalScrollBar()->maximum())
            readMore();
    });
    updateUndo();
}

TfHistory::~TfHistory()
{
    fHistory.forget(this);
}

data::HistoryFilter TfHistory::filter() const
{
    data::HistoryFilter f;
    f.student = m_student;
    // Each bound is set on its own: with "—" in one box and 01.09.2024 in the other, only the
    // second limits the read.
    if (ui->DEFrom->date() != kNoBound)
        f.from = ui->DEFrom->date();
    if (ui->DETo->date() != kNoBound)
        f.to = ui->DETo->date();
    return f;
}

void TfHistory::showHistory(qint64 student, const QString& name)
{
    // A file that keeps none is said so, by the read's refusal, before the
    // window changes.
    data::History history(fDataModule->adoc.engine());
    if (!history.isKept())
        history.read({});
    m_student = student;
    setWindowTitle(student ? QStringLiteral("История изменений: %1").arg(name)
                           : QStringLiteral("История изменений"));
    reload();
}

void TfHistory::reload()
{
    ui->TWEntries->setRowCount(0);
    m_entries.clear();
    // Zero makes the next read start from the newest entry.
    m_oldest = 0;
    m_atEnd = false;
    readMore();
    updateUndo();
}

void TfHistory::readMore()
{
    if (m_atEnd || !fDataModule)
        return;
    data::History history(fDataModule->adoc.engine());
    const std::vector<data::HistoryEntry> piece = history.read(filter(), m_oldest, kPiece);
    // A short piece means the end: 450 entries come as 200, 200 and 50. With exactly 400, the
    // third read returns nothing and ends it.
    m_atEnd = piece.size() < std::size_t(kPiece);
    QTableWidget* list = ui->TWEntries;
    for (const data::HistoryEntry& e : piece) {
        m_oldest = e.id;
        // An entry without fields still gets one line. One with three fields takes three, and only
        // the first shows the time, what was changed and the action.
        const std::size_t lines = std::max<std::size_t>(e.fields.size(), 1);
        for (std::size_t i = 0; i < lines; ++i) {
            const int row = list->rowCount();
            list->insertRow(row);
            QStringList cells{QString(), QString(), QString(), QString(), QString(), QString()};
            if (i == 0)
                cells = QStringList{shownTime(e), e.what, e.actionText, {}, {}, {}};
            if (i < e.fields.size()) {
                cells[3] = e.fields[i].caption;
                cells[4] = e.fields[i].before;
                cells[5] = e.fields[i].after;
            }
            for (int c = 0; c < cells.size(); ++c) {
                auto* item = new QTableWidgetItem(cells[c]);
                // Every cell holds the key, so a line further down an entry selects the same entry
                // as its first.
                item->setData(Qt::UserRole, e.id);
                list->setItem(row, c, item);
            }
        }
        m_entries.emplace(e.id, e);
    }
}

qint64 TfHistory::selectedEntry() const
{
    const QList<QTableWidgetItem*> selected = ui->TWEntries->selectedItems();
    return selected.isEmpty() ? 0 : selected.front()->data(Qt::UserRole).toLongLong();
}

// Runs after each selection change and reload, since an emptied list leaves nothing to undo.
void TfHistory::updateUndo()
{
    ui->BUndo->setEnabled(selectedEntry() != 0 && fDataModule && !fDataModule->adoc.isReadOnly());
}

void TfHistory::BUndoClick()
{
    const qint64 id = selectedEntry();
    const auto found = m_entries.find(id);
    if (found == m_entries.end())
        return;
    // A copy, so the question and the table names below don't depend on m_entries staying
    // unchanged meanwhile.
    const data::HistoryEntry entry = found->second;
    fDataModule->finishPendingRows();
    data::History history(fDataModule->adoc.engine());
    // Asked before the question, so the user never confirms an undo that is then refused.
    if (const QString refusal = history.undoRefusal(id); !refusal.isEmpty())
        throw engine::EngineError(refusal);
    // The three texts go into one arg() call, which replaces the places in a single pass: a "%2"
    // inside a recorded text stays as it is.
    if (!controls::askYesNo(QStringLiteral("Отменить изменение от %1: %2 — %3?")
                                .arg(shownTime(entry), entry.what, entry.actionText)))
        return;
    history.undo(id);
    // A student's deletion comes back with his rows of the three tabs.
    QStringList tables{entry.table};
    if (entry.studentId != 0)
        tables << QStringLiteral("Student") << QStringLiteral("Parents")
               << QStringLiteral("Section_visits") << QStringLiteral("Activity");
    // Needs no row to be pending, which finishPendingRows() above ensures.
    fDataModule->rowsWrittenElsewhere(tables);
    reload();
}
