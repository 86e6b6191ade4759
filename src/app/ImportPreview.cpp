/*
 * Presents an import as a table and holds no rows of its own: each count, text and colour is asked
 * of the import when the view wants it. Two fixed columns come first, then one per stored column,
 * then one for remarks, so the width follows the import's current columns. What may be chosen in a
 * row is worked out in one place, and the display, the editable flag and the check on writing all
 * rest on it. Edits go to the import first, and the signals follow.
 */
#include "ImportPreview.h"

#include "ClassImport.h"

#include <QBrush>
#include <QColor>

namespace {

// The columns before the fields'.
constexpr int kChoiceColumn = 0;
constexpr int kRowColumn = 1;
constexpr int kFieldsFrom = 2;

} // namespace

ImportPreview::ImportPreview(data::ClassImport& import, QObject* parent)
    : QAbstractTableModel(parent), m_import(import)
{
}

// The order is part of the contract: index 0 skips the row and index 1 writes it, which is how
// data() and setData() turn the import's yes or no into an index and back.
QStringList ImportPreview::choices(int row) const
{
    const data::ImportRow& r = m_import.row(row);
    if (r.problems.empty() || !r.mayBeWritten())
        return {};
    // Either a match within the sheet or one with a stored student is enough to make the row a
    // repeated one.
    const bool again = r.inFile != 0 || r.sameAs != 0;
    const bool tooLong = r.hasProblem(data::ImportProblem::TooLong);
    const QString write = again && tooLong ? QStringLiteral("Добавить как нового, обрезав")
                          : again ? QStringLiteral("Добавить как нового")
                                  : QStringLiteral("Добавить, обрезав");
    return {QStringLiteral("Пропустить"), write};
}

QString ImportPreview::cellProblem(int row, int stored) const
{
    QStringList texts;
    for (const data::CellProblem& p : m_import.cellProblems(row, stored))
        texts << p.text;
    // A student met before is a matter of his three names: they are marked.
    const data::ColumnField field = m_import.storedColumns()[size_t(stored)];
    // Problems tied to no column would otherwise mark no cell; they are added to student fields 0,
    // 1 and 2, so one such problem shows on all three.
    if (field.kind == data::ColumnField::Student && field.student < 3)
        for (const data::CellProblem& p : m_import.row(row).problems)
            if (p.field.kind == data::ColumnField::None)
                texts << p.text;
    return texts.join(u'\n');
}

int ImportPreview::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : m_import.rowCount();
}

int ImportPreview::columnCount(const QModelIndex& parent) const
{
    // The extra one is the remarks column: with 10 stored columns the count is 2 + 10 + 1 = 13,
    // and remarks stand at index 12.
    return parent.isValid() ? 0 : kFieldsFrom + int(m_import.storedColumns().size()) + 1;
}

QColor ImportPreview::problemColour()
{
    return QColor(0xf6, 0xc6, 0xc6);
}

QVariant ImportPreview::data(const QModelIndex& index, int role) const
{
    if (!index.isValid())
        return {};
    const int row = index.row();
    const int column = index.column();
    const int stored = int(m_import.storedColumns().size());
    if (column == kChoiceColumn) {
        const QStringList offered = choices(row);
        const int made = m_import.isChosen(row) ? 1 : 0;
        switch (role) {
        case Qt::DisplayRole:
            if (offered.isEmpty())
                return m_import.row(row).problems.empty() ? QString()
                                                          : QStringLiteral("Не загружается");
            // Safe to index with 0 or 1, since a list that is not empty has exactly two entries.
            return offered[made];
        case ChoicesRole:
            return offered;
        case ChoiceRole:
            return made;
        default:
            return {};
        }
    }
    if (column == kRowColumn)
        return role == Qt::DisplayRole ? QVariant(m_import.row(row).sheetRow) : QVariant();
    if (column == kFieldsFrom + stored) {
        if (role != Qt::DisplayRole && role != Qt::ToolTipRole)
            return {};
        QStringList texts;
        for (const data::CellProblem& p : m_import.row(row).problems)
            texts << p.text;
        return texts.join(u'\n');
    }
    const int field = column - kFieldsFrom;
    switch (role) {
    case Qt::DisplayRole:
        return m_import.storedText(row, field);
    case Qt::ToolTipRole: {
        const QString problem = cellProblem(row, field);
        // An invalid value, unlike an empty string, tells the view that there is no tooltip.
        return problem.isEmpty() ? QVariant() : QVariant(problem);
    }
    case ProblemRole:
        return cellProblem(row, field);
    case Qt::BackgroundRole:
        return cellProblem(row, field).isEmpty() ? QVariant() : QVariant(QBrush(problemColour()));
    default:
        return {};
    }
}

QVariant ImportPreview::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return {};
    const int stored = int(m_import.storedColumns().size());
    if (section == kChoiceColumn)
        return QStringLiteral("Выбор");
    if (section == kRowColumn)
        return QStringLiteral("Строка");
    if (section == kFieldsFrom + stored)
        return QStringLiteral("Замечания");
    // Must come before the lookup below: a negative section cast to size_t would become a huge
    // index.
    if (section < 0 || section > kFieldsFrom + stored)
        return {};
    return data::captionOf(m_import.storedColumns()[size_t(section - kFieldsFrom)]);
}

Qt::ItemFlags ImportPreview::flags(const QModelIndex& index) const
{
    Qt::ItemFlags flags = QAbstractTableModel::flags(index);
    if (index.column() == kChoiceColumn && !choices(index.row()).isEmpty())
        flags |= Qt::ItemIsEditable;
    return flags;
}

bool ImportPreview::setData(const QModelIndex& index, const QVariant& value, int role)
{
    if (!index.isValid() || index.column() != kChoiceColumn || role != ChoiceRole)
        return false;
    const int choice = value.toInt();
    // A row with nothing to choose has size 0, so every value is refused there.
    if (choice < 0 || choice >= int(choices(index.row()).size()))
        return false;
    if (!m_import.choose(index.row(), choice == 1))
        return false;
    emit dataChanged(index, index);
    emit changed();
    return true;
}

void ImportPreview::setColumnField(int column, const data::ColumnField& field)
{
    // The import must change between the begin and end calls, since the set of columns may change
    // with it; views drop their selection and indexes on a reset.
    beginResetModel();
    m_import.setField(column, field);
    endResetModel();
    // Sent after the reset has ended, so that listeners can already read the new rows.
    emit changed();
}
