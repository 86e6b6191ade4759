/*
 * Feeds a list view straight from a dataset, where reset() swaps the source between the begin and
 * end calls so that the view drops its old indexes and asks again.
 */
#include "LookupListModel.h"

#include "Dataset.h"
#include "Field.h"

#include <QSize>

namespace controls {

void LookupListModel::reset(const data::Dataset* dataset, const data::Field* shown, int rowHeight)
{
    beginResetModel();
    m_dataset = dataset;
    m_shown = shown;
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
    // The row is checked against the present count, as the dataset may have lost rows since the
    // index was made.
    if (!index.isValid() || !m_shown || index.row() >= rowCount())
        return {};
    if (role == Qt::DisplayRole)
        return m_shown->textAt(index.row());
    if (role == Qt::SizeHintRole && m_rowHeight > 0)
        return QSize(-1, m_rowHeight);
    return {};
}

} // namespace controls
