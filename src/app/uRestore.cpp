/*
 * Fills a dialog's list from a vector of backup copies read once in the constructor, and hands
 * back the path of the one the user confirms. Row n of the list stands for element n of m_copies,
 * and both the button's state and the restore step look a copy up by that row. Sorting or
 * filtering the list alone would therefore pick the wrong copy.
 */
#include "uRestore.h"

#include "Anchors.h"
#include "Confirm.h"
#include "Guard.h"
#include "Restore.h"
#include "WindowPlacement.h"
#include "ui_uRestore.h"

#include <QDir>
#include <QHeaderView>
#include <QTreeWidgetItem>

TfRestore::TfRestore(const QString& databasePath, QWidget* owner)
    : QDialog(owner), ui(new Ui::TfRestore), m_copies(data::listBackupCopies(databasePath))
{
    ui->setupUi(this);
    using namespace controls;
    new Anchors(this, {{"Label1", AnchorLeft | AnchorTop | AnchorRight},
                       {"LVCopies", AnchorAll},
                       {"LNone", AnchorLeft | AnchorTop | AnchorRight},
                       {"BBRestore", AnchorRight | AnchorBottom},
                       {"BBCancel", AnchorRight | AnchorBottom}});
    new WindowPlacement(this);
    // Each item is appended to the tree that is its parent, which keeps the rows in the order of
    // m_copies.
    for (const data::BackupCopy& copy : m_copies) {
        auto* item = new QTreeWidgetItem(ui->LVCopies);
        item->setText(0, whenText(copy));
        if (copy.isReadable()) {
            item->setText(1, data::kindCaption(copy.kind));
            item->setText(2, QString::number(copy.students));
            item->setText(3, QString::number(copy.parents));
            item->setText(4, QString::number(copy.events));
        } else {
            // An unreadable copy stays listed with its counts blank and the reason in the tooltip;
            // leaving it out would shift the rows below it.
            item->setText(1, QStringLiteral("%1, не читается").arg(data::kindCaption(copy.kind)));
            item->setToolTip(1, copy.problem);
        }
        item->setToolTip(0, QDir::toNativeSeparators(copy.path));
        for (int column = 2; column <= 4; ++column)
            item->setTextAlignment(column, Qt::AlignRight | Qt::AlignVCenter);
    }
    // The numbers stay beside their captions; the kind takes what is left.
    QHeaderView* header = ui->LVCopies->header();
    header->setStretchLastSection(false);
    // Runs after the rows are in, as the widths are measured from the contents.
    for (int column = 0; column < ui->LVCopies->columnCount(); ++column)
        ui->LVCopies->resizeColumnToContents(column);
    header->setSectionResizeMode(1, QHeaderView::Stretch);
    if (!m_copies.empty())
        ui->LVCopies->setCurrentItem(ui->LVCopies->topLevelItem(0));
    ui->LNone->setVisible(m_copies.empty());

    using controls::onSignal;
    onSignal(ui->BBRestore, &QPushButton::clicked, this, [this] { BBRestoreClick(); });
    onSignal(ui->BBCancel, &QPushButton::clicked, this, [this] { reject(); });
    onSignal(ui->LVCopies, &QTreeWidget::currentItemChanged, this, [this] { updateRestore(); });
    onSignal(ui->LVCopies, &QTreeWidget::itemActivated, this, [this] { BBRestoreClick(); });
    // The first row became current before currentItemChanged was connected, so the button's state
    // has to be set here once.
    updateRestore();
    ui->LVCopies->setFocus();
}

// Defined here because unique_ptr needs the complete Ui::TfRestore to delete it, and the header
// only declares it.
TfRestore::~TfRestore() = default;

QString TfRestore::whenText(const data::BackupCopy& copy)
{
    const QString day = copy.day.toString(QStringLiteral("dd.MM.yyyy"));
    // Without a valid time the date stands alone: 3 May 2026 gives "03.05.2026".
    return copy.time.isValid() ? day + u' ' + copy.time.toString(QStringLiteral("HH:mm:ss")) : day;
}

void TfRestore::updateRestore()
{
    // With no current item the index is -1, and testing it first keeps it from being used on
    // m_copies.
    const int row = ui->LVCopies->indexOfTopLevelItem(ui->LVCopies->currentItem());
    ui->BBRestore->setEnabled(row >= 0 && m_copies[std::size_t(row)].isReadable());
}

void TfRestore::BBRestoreClick()
{
    const int row = ui->LVCopies->indexOfTopLevelItem(ui->LVCopies->currentItem());
    // Activating a row in the list gets here even while the button is disabled, so the same
    // condition is tested again.
    if (row < 0 || !m_copies[std::size_t(row)].isReadable())
        return;
    const data::BackupCopy& copy = m_copies[std::size_t(row)];
    // Before anything is touched: a copy that cannot take the file's place
    // is refused here, the program going on with its file.
    data::checkCopyToRestore(copy.path);
    if (!controls::askYesNo(
            QStringLiteral("Восстановить файл из копии от %1 (%2)?\n\nТекущий файл будет сохранён "
                           "в папке копий как копия «перед восстановлением». velmora закроет "
                           "файл и откроет его снова, спросив вход.")
                .arg(whenText(copy), data::kindCaption(copy.kind)),
            QStringLiteral("Восстановление файла")))
        return;
    // Set only after a yes, and before accept() ends the dialog, so the path is there once the
    // caller sees it accepted.
    m_chosen = copy.path;
    accept();
}
