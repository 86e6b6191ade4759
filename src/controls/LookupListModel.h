#pragma once

#include <QAbstractListModel>

#include <functional>

namespace data {
class Dataset;
class Field;
} // namespace data

namespace controls {

// The rows of a lookup's list dataset as a list view sees them: one item per
// row of the dataset's view, its text what the lookup shows for that row.
// Nothing is copied: a text is read when the view asks for it, and views ask
// only for the rows they paint.
class LookupListModel : public QAbstractListModel
{
public:
    using QAbstractListModel::QAbstractListModel;

    // The text of a row of the dataset's view.
    using RowText = std::function<QString(int row)>;
    // The text of a row by one field of it: its text, whole.
    static RowText byField(const data::Field* shown);

    // Lists the rows of `dataset` by `text`, each `rowHeight` pixels high
    // (0: as high as the view's style makes it); a null dataset or text lists
    // nothing. The dataset and whatever `text` reads must stay valid until the
    // next reset, which the owner makes whenever the dataset's rows change
    // while a view shows them.
    void reset(const data::Dataset* dataset, RowText text, int rowHeight = 0);

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;

private:
    const data::Dataset* m_dataset = nullptr;
    RowText m_text;
    int m_rowHeight = 0;
};

} // namespace controls
