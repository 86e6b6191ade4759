#pragma once

#include <QAbstractTableModel>
#include <QStringList>

namespace controls {

// The captions of a data grid's title row, one section per column in the
// grid's configured order. The header view asks it for nothing else: it has
// no rows and no cells.
class GridTitleModel : public QAbstractTableModel
{
public:
    using QAbstractTableModel::QAbstractTableModel;

    // Replaces every caption; the header view resets its sections.
    void setCaptions(QStringList captions);

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

private:
    QStringList m_captions;
};

} // namespace controls
