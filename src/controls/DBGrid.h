#pragma once

#include "Bindable.h"
#include "FieldLink.h"
#include "GridActions.h"
#include "GridColumn.h"
#include "GridGeometry.h"

#include <QAbstractScrollArea>

#include <memory>
#include <vector>

class QAbstractButton;
class QHeaderView;
class QLineEdit;

namespace controls {

class GridEditor;
class GridInput;
class GridLookup;
class GridTitleModel;
class LookupList;
class TextInputGate;

// A data grid: the rows of its data source's dataset, one line each, under a
// title row with the column captions; an indicator column at the left marks
// the current row (an arrow in browse state, an I-beam in edit state, an
// asterisk in insert state). The vertical scroll bar marks where the current
// row lies, not which rows are shown.
//
// Only the rows in view are ever read, formatted or painted, so the grid costs
// the same over ten rows and over a million.
//
// Columns come from the "columns" property, set in the window's layout:
//
//     Surnames:Фамилия:76;NameST:Имя:90
//
// columns separated by ";", each "field:caption:width" (width in pixels).
// The caption may be left out (the field's name is shown) and so may the
// width (the grid chooses one from the field's size). Without any columns the
// grid shows every field of the dataset under its name. Blanks around the
// parts, empty entries and a width that is not a positive whole number are
// passed over; a field that the dataset lacks gives an empty column. Columns
// the user resizes or moves by their titles stay so while the grid exists.
//
// The cell editor opens on the current cell when a character or Backspace is
// typed (the key goes into it), on F2, on Enter and on a click on the current
// cell. Each input that changes its text first asks the data source for an
// edit and is dropped without one (TextInputGate). Its text reaches the field (write-back)
// when the grid moves to another cell, on Enter, when the focus leaves the
// grid and when the dataset asks (before a post). A write-back that fails is
// shown in the error box; the editor then keeps the focus with its whole text
// selected, and the move that asked for it does not happen.
//
// Every action on the dataset runs guarded: a failure ends that action and is
// shown in the error box, never crossing a frame of Qt's.
//
// The grid keeps its columns, its editor and the state of its view; where
// the cells lie is GridGeometry's, painting them GridPainter's, what keys and
// the mouse do GridInput's and the lookup drop-down GridLookup's, which reach
// the grid's editor and view through the GridActions it hands them.
class DBGrid : public QAbstractScrollArea, public Bindable, private GridActions
{
    Q_OBJECT
    Q_PROPERTY(QString dataSource READ dataSourceName WRITE setDataSourceName)
    Q_PROPERTY(QString columns READ columns WRITE setColumns)
    Q_PROPERTY(
        bool threePositionScrollBar READ threePositionScrollBar WRITE setThreePositionScrollBar)

public:
    static constexpr int kIndicatorWidth = GridGeometry::kIndicatorWidth;

    explicit DBGrid(QWidget* parent = nullptr);
    ~DBGrid() override;

    QString dataSourceName() const { return m_sourceName; }
    void setDataSourceName(const QString& name) { m_sourceName = name; }

    // The column configuration as set (see above); the user's later changes
    // to widths and order are not written back into it.
    QString columns() const { return m_columnsText; }
    void setColumns(const QString& text);

    // Whether the vertical scroll bar only tells first row (top), last row
    // (bottom) and any other row (middle), always shown.
    bool threePositionScrollBar() const { return m_threePosition; }
    void setThreePositionScrollBar(bool on);

    void setDataSource(data::DataSource* source) { m_link.setDataSource(source); }
    data::DataSource* dataSource() const { return m_link.dataSource(); }
    data::Dataset* dataset() const { return m_link.dataset(); }

    // --- columns, by their place on screen (0 is the leftmost) ---
    int columnCount() const;
    // Null for a column whose field the dataset lacks, or while it is closed.
    data::Field* columnField(int column) const;
    QString columnCaption(int column) const;
    int columnWidth(int column) const;
    int currentColumn() const;
    // Writes back the open cell first; raises what the write-back raises.
    void setCurrentColumn(int column);

    // --- geometry, in viewport coordinates ---
    int rowHeight() const { return m_geometry.rowHeight(); }
    int titleHeight() const { return m_geometry.titleHeight(); }
    // The dataset row shown on the first line.
    int topRow() const { return m_geometry.topRow(); }
    // How many rows fit wholly into the viewport (at least 1).
    int visibleRowCount() const;
    // The cell's area without its lines; empty when the row is not shown.
    QRect cellRect(int viewRow, int column) const;
    // What the cell shows: its field's text for that row.
    QString cellText(int viewRow, int column) const;
    QHeaderView* titleRow() const { return m_header; }

    // --- the cell editor ---
    bool isEditorOpen() const { return m_editorOpen; }
    QLineEdit* editor() const;
    // The editor's drop-down button (shown only in lookup columns whose key
    // field can be modified).
    QAbstractButton* dropDownButton() const;
    // The drop-down list of lookup columns (hidden unless open).
    LookupList* lookupList() const;
    // Whether the open editor holds text that the field does not have yet.
    bool hasUnwrittenText() const { return m_editorOpen && m_dirty; }
    // Writes the open editor's changed text into its field. Raises the
    // conversion failure; the editor then keeps the text, takes the focus and
    // selects the whole text.
    void writeBack();

    QStringList dataSourceNames() const override { return {m_sourceName}; }
    void bind(const DataSourceResolver& resolve) override;

protected:
    bool event(QEvent* event) override;
    bool viewportEvent(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;

private:
    struct Column
    {
        GridColumn config;
        data::Field* field = nullptr;
    };

    // --- GridActions: what GridInput and GridLookup reach ---
    void takeBackEditor() override;
    bool isActive() const override { return m_link.isActive(); }
    data::Field* currentField() const override;
    bool requestEdit() override { return m_link.requestEdit(); }
    bool requestFieldEdit() override;
    void showEditor() override;
    void hideEditor() override;
    void reloadEditor() override;
    TextInputGate& inputGate() override;
    void openLookup() override;
    void placeCurrentColumn(int column) override;
    GridGeometry& cellGeometry() override { return m_geometry; }
    void syncView() override;

    int logicalColumn(int column) const;
    void rebuildColumns();
    void resolveFields();
    int defaultWidth(const data::Field* field) const;

    void updateMetrics();
    void layoutTitle();
    void updateScrollBars();
    void ensureColumnVisible(int column);

    void writeBackCell(bool keepFocus);
    void placeEditor();

    bool isOwnWidget(const QWidget* w) const;
    void leaveFocus(Qt::FocusReason reason);

    FieldLink m_link;
    QString m_sourceName;
    QString m_columnsText;
    bool m_configured = false; // columns come from m_columnsText, not the dataset
    bool m_threePosition = false;
    std::vector<Column> m_columns; // by configured (logical) order
    int m_currentLogical = 0;

    QHeaderView* m_header;
    GridTitleModel* m_titles;
    QWidget* m_corner;
    // Made on first use (cellEditor(), lookupList()).
    GridEditor* cellEditor() const;
    mutable GridEditor* m_editor = nullptr;
    mutable TextInputGate* m_gate = nullptr;
    mutable LookupList* m_lookupList = nullptr;
    GridGeometry m_geometry;
    std::unique_ptr<GridInput> m_input;
    std::unique_ptr<GridLookup> m_lookup;

    bool m_editorOpen = false;
    bool m_dirty = false;
};

} // namespace controls
