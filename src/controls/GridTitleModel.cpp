/*
 * Serves the title captions as a model with columns but no rows, where headerData alone gives
 * content and setCaptions swaps the whole list.
 */
#include "GridTitleModel.h"

namespace controls {

void GridTitleModel::setCaptions(QStringList captions)
{
    // The list may change only between these two calls, or views would keep an outdated column
    // count.
    beginResetModel();
    m_captions = std::move(captions);
    endResetModel();
}

int GridTitleModel::rowCount(const QModelIndex&) const
{
    return 0;
}

int GridTitleModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(m_captions.size());
}

QVariant GridTitleModel::data(const QModelIndex&, int) const
{
    return {};
}

QVariant GridTitleModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || section < 0 || section >= m_captions.size())
        return {};
    if (role == Qt::DisplayRole)
        return m_captions[section];
    if (role == Qt::TextAlignmentRole)
        return int(Qt::AlignLeft | Qt::AlignVCenter);
    return {};
}

} // namespace controls
