#pragma once

#include <QAbstractListModel>

namespace data {
class Dataset;
class Field;
} // namespace data

namespace controls {

// The rows of a lookup's list dataset as a list view sees them: one item per
// row of the dataset's view, its text the shown field's text of that row.
// Nothing is copied: a text is read when the view asks for it, and views ask
// only for the rows they paint.
class LookupListModel : public QAbstractListModel
{
public:
    using QAbstractListModel::QAbstractListModel;

    // Lists the rows of `dataset` by `shown`, each `rowHeight` pixels high
    // (0: as high as the view's style makes it); null lists nothing. The
    // dataset and the field must stay valid until the next reset, which the
    // owner makes whenever the dataset's rows change while a view shows them.
    void reset(const data::Dataset* dataset, const data::Field* shown, int rowHeight = 0);

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;

private:
    const data::Dataset* m_dataset = nullptr;
    const data::Field* m_shown = nullptr;
    int m_rowHeight = 0;
};

} // namespace controls
