#include "uImport.h"

#include "ClassColumns.h"
#include "ClassImport.h"
#include "Dataset.h"
#include "EngineError.h"
#include "Guard.h"
#include "ImportPreview.h"
#include "Message.h"
#include "Sheet.h"
#include "StudentColumns.h"
#include "WindowPlacement.h"
#include "uDataModule.h"
#include "ui_uImport.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QFileInfo>
#include <QHeaderView>
#include <QLabel>
#include <QProgressDialog>
#include <QPushButton>
#include <QStandardPaths>
#include <QStyledItemDelegate>

#include <algorithm>

WindowOnDemand<TfImport> fImport;

namespace {

// A progress window with a cancel button, modal to the whole program: while
// a file is read or written nothing else can start a change, and the windows
// are still painted.
class Progress
{
public:
    Progress(QWidget* owner, const QString& label, int delayMs)
        : m_dialog(label, QStringLiteral("Отмена"), 0, 0, owner)
    {
        m_dialog.setWindowTitle(QStringLiteral("Импорт из таблицы"));
        m_dialog.setWindowModality(Qt::ApplicationModal);
        m_dialog.setMinimumDuration(delayMs);
        m_dialog.setAutoReset(false);
        m_dialog.setAutoClose(false);
        m_dialog.setValue(0);
    }

    // Told how far the work is; false once the user has cancelled it.
    bool tell(qint64 done, qint64 total)
    {
        if (total > 0 && m_dialog.maximum() != int(total))
            m_dialog.setMaximum(int(total));
        m_dialog.setValue(int(std::min(done, total > 0 ? total : done)));
        // The window answers (the cancel button among it) between rows.
        QCoreApplication::processEvents();
        return !m_dialog.wasCanceled();
    }

private:
    QProgressDialog m_dialog;
};

// The choice of a row, as a combo box in its first cell.
class ChoiceDelegate : public QStyledItemDelegate
{
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem&,
                          const QModelIndex& index) const override
    {
        const QStringList choices = index.data(ImportPreview::ChoicesRole).toStringList();
        if (choices.isEmpty())
            return nullptr;
        auto* box = new QComboBox(parent);
        box->addItems(choices);
        box->setAccessibleName(QStringLiteral("Что сделать со строкой"));
        // A choice takes effect as it is made, not when the cell is left.
        connect(box, &QComboBox::activated, box,
                [this, box] { emit const_cast<ChoiceDelegate*>(this)->commitData(box); });
        return box;
    }
    void setEditorData(QWidget* editor, const QModelIndex& index) const override
    {
        static_cast<QComboBox*>(editor)->setCurrentIndex(
            index.data(ImportPreview::ChoiceRole).toInt());
    }
    void setModelData(QWidget* editor, QAbstractItemModel* model,
                      const QModelIndex& index) const override
    {
        model->setData(index, static_cast<QComboBox*>(editor)->currentIndex(),
                       ImportPreview::ChoiceRole);
    }
};

} // namespace

TfImport::TfImport(QWidget* owner) : QWidget(owner, Qt::Window), ui(new Ui::TfImport)
{
    ui->setupUi(this);
    // Its layout grows it; where the user left it comes back.
    new controls::WindowPlacement(this);
    m_folder = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    if (m_folder.isEmpty() || !QFileInfo(m_folder).isDir())
        m_folder = QDir::homePath();
    ui->GPreview->setItemDelegateForColumn(0, new ChoiceDelegate(ui->GPreview));
    // The choice opens as its cell is reached, by keys or the mouse.
    ui->GPreview->setEditTriggers(QAbstractItemView::CurrentChanged |
                                  QAbstractItemView::SelectedClicked |
                                  QAbstractItemView::EditKeyPressed);
    ui->GPreview->verticalHeader()->hide();
    ui->GPreview->verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 8);

    using controls::onSignal;
    onSignal(ui->BBFile, &QPushButton::clicked, this, [this] { BBFileClick(); });
    onSignal(ui->CBSheet, &QComboBox::activated, this, [this] { CBSheetChange(); });
    onSignal(ui->BBImport, &QPushButton::clicked, this, [this] { BBImportClick(); });
    onSignal(ui->BBClose, &QPushButton::clicked, this, [this] { BBCloseClick(); });
    ui->BBFile->setFocus();
}

TfImport::~TfImport()
{
    fImport.forget(this);
}

void TfImport::BBFileClick()
{
    QFileDialog dialog(this, QStringLiteral("Выбрать таблицу"), m_folder,
                       QStringLiteral("Таблицы (*.xlsx *.ods *.csv)"));
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode(QFileDialog::ExistingFile);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return;
    const QString path = dialog.selectedFiles().front();
    m_folder = QFileInfo(path).absolutePath();
    openFile(path);
}

void TfImport::openFile(const QString& path)
{
    const QStringList sheets = data::sheetNames(path);
    if (!readSheetOf(path, 0))
        return;
    m_path = path;
    ui->EFile->setText(QDir::toNativeSeparators(path));
    ui->CBSheet->clear();
    ui->CBSheet->addItems(sheets);
    ui->CBSheet->setCurrentIndex(0);
    ui->CBSheet->setEnabled(sheets.size() > 1);
}

void TfImport::CBSheetChange()
{
    if (m_path.isEmpty())
        return;
    const int index = ui->CBSheet->currentIndex();
    const int shown = m_sheetIndex;
    if (index == shown)
        return;
    // The box goes back to the sheet shown until the other one is read.
    ui->CBSheet->setCurrentIndex(shown);
    if (readSheetOf(m_path, index))
        ui->CBSheet->setCurrentIndex(index);
}

bool TfImport::readSheetOf(const QString& path, int index)
{
    data::Sheet sheet;
    {
        Progress progress(this, QStringLiteral("Чтение таблицы…"), 500);
        if (!data::readSheet(path, index, sheet, [&](int rows) { return progress.tell(rows, 0); }))
            return false;
    }
    if (!fDataModule)
        throw engine::EngineError(QStringLiteral("The database is not open"));
    auto import = std::make_unique<data::ClassImport>(
        std::move(sheet), data::ImportFacts::read(fDataModule->adoc.engine()));
    ui->GPreview->setModel(nullptr);
    m_preview = std::make_unique<ImportPreview>(*import);
    m_import = std::move(import);
    m_sheetIndex = index;
    ui->GPreview->setModel(m_preview.get());
    ui->GPreview->resizeColumnsToContents();
    connect(m_preview.get(), &ImportPreview::changed, this, [this] { showCounts(); });
    showColumns();
    showCounts();
    return true;
}

void TfImport::showColumns()
{
    QGridLayout* grid = ui->LayoutColumns;
    while (QLayoutItem* item = grid->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    m_fieldBoxes.clear();
    m_offered = data::ClassImport::fieldChoices();
    QStringList captions;
    for (const data::ColumnField& field : m_offered)
        captions << (field.kind == data::ColumnField::None ? QStringLiteral("— не загружать —")
                                                           : data::captionOf(field));

    QWidget* before = ui->CBSheet;
    for (int c = 0; c < m_import->columnCount(); ++c) {
        const QString caption = m_import->caption(c);
        auto* label = new QLabel(caption.isEmpty() ? QStringLiteral("(без заголовка)") : caption,
                                 ui->Columns);
        auto* box = new QComboBox(ui->Columns);
        box->addItems(captions);
        box->setAccessibleName(QStringLiteral("Поле столбца «%1»").arg(label->text()));
        label->setBuddy(box);
        grid->addWidget(label, 0, c);
        grid->addWidget(box, 1, c);
        QWidget::setTabOrder(before, box);
        before = box;
        m_fieldBoxes.push_back(box);
        controls::onSignal(box, &QComboBox::activated, this,
                           [this, c](int choice) { columnFieldChosen(c, choice); });
    }
    grid->setColumnStretch(m_import->columnCount(), 1);
    QWidget::setTabOrder(before, ui->GPreview);
    showFields();
}

void TfImport::showFields()
{
    for (int c = 0; c < int(m_fieldBoxes.size()); ++c) {
        const auto at = std::find(m_offered.begin(), m_offered.end(), m_import->field(c));
        m_fieldBoxes[size_t(c)]->setCurrentIndex(
            at == m_offered.end() ? 0 : int(at - m_offered.begin()));
    }
}

void TfImport::columnFieldChosen(int column, int choice)
{
    if (choice < 0 || choice >= int(m_offered.size()))
        return;
    m_preview->setColumnField(column, m_offered[size_t(choice)]);
    // Another column may have given the field up.
    showFields();
    ui->GPreview->resizeColumnsToContents();
    showCounts();
}

QString TfImport::countsText() const
{
    const auto counts = m_import ? m_import->counts() : data::ClassImport::Counts{};
    return QStringLiteral("Студентов: %1, родителей: %2, строк с замечаниями: %3")
        .arg(counts.students)
        .arg(counts.parents)
        .arg(counts.problemRows);
}

void TfImport::showCounts()
{
    ui->LCounts->setText(countsText());
    ui->BBImport->setEnabled(m_import && m_import->counts().students > 0);
}

void TfImport::BBImportClick()
{
    importRows();
}

void TfImport::importRows()
{
    if (!m_import)
        return;
    if (!fDataModule)
        throw engine::EngineError(QStringLiteral("The database is not open"));
    // The import is a change of the whole file, as a deletion is: what the
    // other windows hold is posted first, or refused.
    fDataModule->finishPendingRows();
    // The windows are painted while the rows are written, on the same
    // connection: the lists are read to their ends before, so that nothing
    // reads a row of the import before it is committed.
    for (data::Dataset* ds : fDataModule->datasets())
        if (ds->isActive())
            while (ds->readAhead()) {
            }

    const data::ClassImport::Counts chosen = m_import->counts();
    data::ImportResult result;
    {
        Progress progress(this, QStringLiteral("Запись в базу данных…"), 0);
        result = m_import->write(fDataModule->adoc,
                                 [&](int done, int total) { return progress.tell(done, total); });
    }
    if (result.cancelled) {
        controls::showMessage(QStringLiteral("Импорт отменён: в базу данных ничего не записано."));
        return;
    }
    fDataModule->studentsAdded(result.students);
    // The students written are now in the file: read again, the sheet shows
    // them so, and they are not offered again as new.
    readSheetOf(m_path, m_sheetIndex);
    controls::showMessage(QStringLiteral("Импортировано студентов: %1, родителей: %2.")
                              .arg(result.students.size())
                              .arg(chosen.parents));
}

void TfImport::BBCloseClick()
{
    close();
}
