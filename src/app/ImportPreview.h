#pragma once

#include <QAbstractTableModel>
#include <QStringList>

namespace data {
class ClassImport;
struct ColumnField;
} // namespace data

// The rows of an import as they would be stored, for the import window's
// preview: the first column holds the row's choice (empty where the row
// needs none, "Не загружается" where it cannot be written), the second the
// sheet's row number, then the import's stored columns (the student's ten,
// the parents' parts), and last the row's problems ("Замечания"), one per
// line. A cell with a problem is coloured and has the problem as its
// tooltip; a student already in the file or met before in the sheet is
// marked on his three names.
//
// The model reads the import it is made over, which must outlive it; a
// change of a choice or of a column's field goes to the import, and the
// view is told of every row and column it changed.
class ImportPreview : public QAbstractTableModel
{
    Q_OBJECT

public:
    // The choices offered in the first column (a QStringList; empty where
    // the row needs none) and the one made (an int, an index into them).
    static constexpr int ChoicesRole = Qt::UserRole + 1;
    static constexpr int ChoiceRole = Qt::UserRole + 2;
    // The problem of a cell (a QString, empty for none).
    static constexpr int ProblemRole = Qt::UserRole + 3;

    explicit ImportPreview(data::ClassImport& import, QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    // Sets a row's choice (ChoiceRole, in the first column).
    bool setData(const QModelIndex& index, const QVariant& value, int role) override;

    // Sheet column `column` goes to `field` (or to none); the rows are
    // checked again and shown anew.
    void setColumnField(int column, const data::ColumnField& field);

    // The colour of a cell with a problem.
    static QColor problemColour();

    // The choices of a row: empty for a row without problems, and for one
    // that cannot be written; else "Пропустить" and how it is written.
    QStringList choices(int row) const;

signals:
    // A choice or a column's field changed what the counts say.
    void changed();

private:
    // The problems marked on a stored cell, one per line.
    QString cellProblem(int row, int stored) const;

    data::ClassImport& m_import;
};
