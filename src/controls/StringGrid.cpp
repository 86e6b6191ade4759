#include "StringGrid.h"

#include "TextInputGate.h"

#include <QHeaderView>
#include <QLineEdit>
#include <QStyledItemDelegate>

namespace controls {

namespace {

// Hands each change of the editor's text to the cell as it is typed, not
// only when the editor closes; what enters the editor passes the gate.
class ImmediateDelegate : public QStyledItemDelegate
{
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                          const QModelIndex& index) const override
    {
        QWidget* editor = QStyledItemDelegate::createEditor(parent, option, index);
        if (auto* line = qobject_cast<QLineEdit*>(editor)) {
            auto* self = const_cast<ImmediateDelegate*>(this);
            connect(line, &QLineEdit::textChanged, self,
                    [self, line] { emit self->commitData(line); });
            new TextInputGate(line, {});
        }
        return editor;
    }

    // The cell changed by the editor itself: putting the same text back would
    // move the editor's cursor to the end.
    void setEditorData(QWidget* editor, const QModelIndex& index) const override
    {
        // Each commit changes the model, and the view answers by calling this for the open editor.
        const auto* line = qobject_cast<QLineEdit*>(editor);
        if (line && line->text() == index.data(Qt::EditRole).toString())
            return;
        QStyledItemDelegate::setEditorData(editor, index);
    }
};

} // namespace

StringGrid::StringGrid(QWidget* parent) : QTableWidget(parent)
{
    verticalHeader()->hide();
    horizontalHeader()->setSectionsClickable(false);
    horizontalHeader()->setHighlightSections(false);
    horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
    // Lets a column be dragged narrower than the style's own minimum.
    horizontalHeader()->setMinimumSectionSize(1);
    verticalHeader()->setMinimumSectionSize(1);
    setShowGrid(true);
    setSelectionMode(QAbstractItemView::ContiguousSelection);
    setSelectionBehavior(QAbstractItemView::SelectItems);
    setEditTriggers(QAbstractItemView::AnyKeyPressed | QAbstractItemView::DoubleClicked |
                    QAbstractItemView::EditKeyPressed | QAbstractItemView::SelectedClicked);
    setItemDelegate(new ImmediateDelegate(this));
    setTabKeyNavigation(false);
}

void StringGrid::setGridRowCount(int rows)
{
    // The title row is not a table row: 5 grid rows make 4 table rows, and 1, 0 or a negative
    // count makes none.
    setRowCount(std::max(rows, 1) - 1);
}

int StringGrid::defaultRowHeight() const
{
    return verticalHeader()->defaultSectionSize();
}

void StringGrid::setDefaultRowHeight(int pixels)
{
    verticalHeader()->setDefaultSectionSize(pixels);
    // The title row is a header of its own, which the default row height does not reach.
    horizontalHeader()->setFixedHeight(pixels);
}

QString StringGrid::columnWidths() const
{
    QStringList widths;
    for (int c = 0; c < columnCount(); ++c)
        widths << QString::number(columnWidth(c));
    return widths.join(u',');
}

void StringGrid::setColumnWidths(const QString& widths)
{
    const QStringList parts = widths.split(u',', Qt::SkipEmptyParts);
    // Columns are added for surplus widths but never removed. An empty part holds no place:
    // "64,,145" sets columns 0 and 1. A part that is no positive number does: "64,x,145" leaves
    // column 1 as it was and sets column 2.
    if (columnCount() < parts.size())
        setColumnCount(int(parts.size()));
    for (int c = 0; c < parts.size(); ++c) {
        bool ok = false;
        const int width = parts[c].trimmed().toInt(&ok);
        if (ok && width > 0)
            setColumnWidth(c, width);
    }
}

QString StringGrid::cell(int column, int row) const
{
    if (column < 0 || column >= columnCount() || row < 0 || row >= gridRowCount())
        return {};
    const QTableWidgetItem* item =
        row == 0 ? horizontalHeaderItem(column) : this->item(row - 1, column);
    // A cell that was never filled has no item and reads as empty.
    return item ? item->text() : QString();
}

void StringGrid::setCell(int column, int row, const QString& text)
{
    if (column < 0 || column >= columnCount() || row < 0 || row >= gridRowCount())
        return;
    if (row == 0) {
        setHorizontalHeaderItem(column, new QTableWidgetItem(text));
        return;
    }
    // An existing item keeps its other settings, such as its alignment, as only the text changes.
    // A cell without one gets a new item, which the table then owns.
    if (QTableWidgetItem* item = this->item(row - 1, column))
        item->setText(text);
    else
        setItem(row - 1, column, new QTableWidgetItem(text));
}

} // namespace controls
