#include "LookupListModel.h"

#include "Dataset.h"
#include "Field.h"

#include <QSize>

namespace controls {

LookupListModel::RowText LookupListModel::byField(const data::Field* shown)
{
    if (!shown)
        return {};
    return [shown](int row) { return shown->textAt(row); };
}

void LookupListModel::reset(const data::Dataset* dataset, RowText text, int rowHeight)
{
    beginResetModel();
    m_dataset = text ? dataset : nullptr;
    m_text = std::move(text);
    m_rowHeight = rowHeight;
    endResetModel();
}

int LookupListModel::rowCount(const QModelIndex& parent) const
{
    if (parent.isValid() || !m_dataset || !m_dataset->isActive())
        return 0;
    return m_dataset->recordCount();
}

QVariant LookupListModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || !m_text || index.row() >= rowCount())
        return {};
    if (role == Qt::DisplayRole)
        return m_text(index.row());
    if (role == Qt::SizeHintRole && m_rowHeight > 0)
        return QSize(-1, m_rowHeight);
    return {};
}

} // namespace controls
