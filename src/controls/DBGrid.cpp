/*
 * Shows a dataset as rows and columns and edits the current cell in one line editor laid over it.
 * The current row is the dataset's own recNo(): when the link reports a change, syncView() derives
 * the scrolling, the bars and the editor's place from it. Typed text stays in the editor, marked
 * by m_dirty, until writeBackCell() stores it in the current column's field, so it must be written
 * before that column changes. m_columns is in logical order, while the column numbers callers pass
 * are positions on screen, translated through the header.
 */
#include "DBGrid.h"

#include "DataSource.h"
#include "Dataset.h"
#include "Field.h"
#include "GridAccessible.h"
#include "GridEditor.h"
#include "GridInput.h"
#include "GridLookup.h"
#include "GridPainter.h"
#include "GridTitleCorner.h"
#include "GridTitleModel.h"
#include "LookupList.h"
#include "TextInputGate.h"
#include "WriteBackOnLeave.h"

#include <QApplication>
#include <QHeaderView>
#include <QKeyEvent>
#include <QPainter>
#include <QScrollBar>
#include <QTimer>
#include <QToolButton>

#include <algorithm>
#include <exception>

namespace controls {

using data::Dataset;
using State = data::Dataset::State;

DBGrid::DBGrid(QWidget* parent)
    : QAbstractScrollArea(parent), m_header(new QHeaderView(Qt::Horizontal, this)),
      m_titles(new GridTitleModel(this)), m_corner(new GridTitleCorner(this)),
      m_geometry(this, m_header),
      m_input(std::make_unique<GridInput>(*this, static_cast<GridActions&>(*this))),
      m_lookup(std::make_unique<GridLookup>(*this, static_cast<GridActions&>(*this)))
{
    setFocusPolicy(Qt::StrongFocus);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);

    m_header->setModel(m_titles);
    m_header->setFocusPolicy(Qt::NoFocus);
    m_header->setSectionsMovable(true);
    m_header->setFirstSectionMovable(true);
    m_header->setSectionsClickable(false);
    m_header->setHighlightSections(false);
    m_header->setSortIndicatorShown(false);
    m_header->setStretchLastSection(false);
    m_header->setMinimumSectionSize(2);
    m_header->setSectionResizeMode(QHeaderView::Interactive);
    m_header->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    connect(m_header, &QHeaderView::sectionResized, this, [this] {
        updateScrollBars();
        placeEditor();
        viewport()->update();
    });
    // Moving a column leaves the total width as it was, so the scroll range needs no update here.
    connect(m_header, &QHeaderView::sectionMoved, this, [this] {
        placeEditor();
        viewport()->update();
    });

    // This signal comes from actions on the bar and not from setValue(), so updateScrollBars() can
    // set the bar from the dataset without that returning as a request to move.
    connect(verticalScrollBar(), &QAbstractSlider::actionTriggered, this,
            [this](int action) { m_input->verticalAction(action); });

    // m_columns holds plain Field pointers, so they are looked up again whenever the dataset opens
    // or closes. Text still in the editor is dropped here, not written, because hideEditor()
    // clears m_dirty.
    m_link.onActiveChanged = [this] {
        m_geometry.setTopRow(0);
        hideEditor();
        resolveFields();
        syncView();
        GridAccessible::rowsReplaced(this);
    };
    m_link.onDataSetChanged = [this] {
        syncView();
        reloadEditor();
        GridAccessible::rowsReplaced(this);
    };
    m_link.onScrolled = [this] {
        syncView();
        reloadEditor();
    };
    m_link.onRecordChanged = [this](data::Field* field) {
        // A null field reloads the editor whatever column it is on. A change to some other
        // column's field leaves the typed text alone.
        if (!field || field == currentField())
            reloadEditor();
        viewport()->update();
        GridAccessible::shownChanged(this);
    };
    m_link.onEditingChanged = [this] { viewport()->update(); };
    m_link.onUpdateData = [this] { writeBack(); };
    m_link.hasUnwrittenText = [this] { return hasUnwrittenText(); };

    updateMetrics();
}

DBGrid::~DBGrid()
{
    // The editor goes with the widget base; nothing of it may reach this grid then.
    if (m_editor)
        m_editor->removeEventFilter(this);
}

void DBGrid::bind(const DataSourceResolver& resolve)
{
    setDataSource(m_sourceName.isEmpty() ? nullptr : resolve(m_sourceName));
}

// Runs after the focus change during which a write failed; the editor may have been closed by
// then.
void DBGrid::takeBackEditor()
{
    if (!m_editorOpen)
        return;
    m_editor->setFocus();
    m_editor->selectAll();
}

// ---------------------------------------------------------------- columns

void DBGrid::setColumns(const QString& text)
{
    m_columnsText = text;
    const QList<GridColumn> configured = parseGridColumns(text);
    // An empty configuration leaves this false, and resolveFields() then makes one column for each
    // field of the dataset.
    m_configured = !configured.isEmpty();
    m_columns.clear();
    for (const GridColumn& config : configured)
        m_columns.push_back(Column{config, nullptr});
    rebuildColumns();
    resolveFields();
    syncView();
}

void DBGrid::setThreePositionScrollBar(bool on)
{
    m_threePosition = on;
    setVerticalScrollBarPolicy(on ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAsNeeded);
    updateScrollBars();
}

void DBGrid::rebuildColumns()
{
    // Callers have already replaced m_columns, so typed text no longer has its column to go to;
    // the editor closes without writing.
    hideEditor();
    QStringList captions;
    for (const Column& c : m_columns)
        captions << c.config.caption;
    m_titles->setCaptions(captions);
    for (size_t i = 0; i < m_columns.size(); ++i)
        m_header->resizeSection(int(i), m_columns[i].config.width > 0 ? m_columns[i].config.width
                                                                      : defaultWidth(nullptr));
    m_currentLogical = 0;
    m_header->setOffset(0);
}

void DBGrid::resolveFields()
{
    const Dataset* ds = isActive() ? dataset() : nullptr;
    if (!m_configured && ds) {
        // Without a configuration every field shows; the layout the user made
        // stays while the dataset keeps the same fields.
        bool same = int(m_columns.size()) == ds->fieldCount();
        // Names are compared position by position, so the same fields in another order also
        // rebuild the columns, which resets their widths and the current column. The count is
        // compared first, which keeps the index in range.
        for (int i = 0; same && i < ds->fieldCount(); ++i)
            same = m_columns[size_t(i)].config.fieldName == ds->field(i)->name();
        if (!same) {
            m_columns.clear();
            for (int i = 0; i < ds->fieldCount(); ++i) {
                const QString name = ds->field(i)->name();
                m_columns.push_back(Column{GridColumn{name, name, 0}, nullptr});
            }
            rebuildColumns();
            // rebuildColumns() gave these columns the width meant for no field; each now gets one
            // fitted to its own.
            for (size_t i = 0; i < m_columns.size(); ++i)
                m_header->resizeSection(int(i), defaultWidth(ds->field(int(i))));
        }
    }
    // The pointers are renewed even when the columns were kept; without an active dataset they all
    // become null.
    for (Column& c : m_columns)
        c.field = ds ? ds->findField(c.config.fieldName) : nullptr;
}

// Takes the wider of text and caption. With characters averaging 6 pixels, a text field of size
// 100 is held to 25 characters and gets 25 * 6 + 5 = 155; one of size 2 counts as 4 and gets 29,
// unless its caption is wider: a 40 pixel name needs 48. Other kinds count as 10 characters.
int DBGrid::defaultWidth(const data::Field* field) const
{
    int characters = 10;
    if (field && engine::isTextKind(field->kind()) && field->size() > 0)
        characters = std::clamp(field->size(), 4, 25);
    const int forText = characters * fontMetrics().averageCharWidth() + 5;
    const int forCaption = field ? m_header->fontMetrics().horizontalAdvance(field->name()) + 8 : 0;
    return std::max(forText, forCaption);
}

int DBGrid::columnCount() const
{
    return int(m_columns.size());
}

int DBGrid::logicalColumn(int column) const
{
    return m_header->logicalIndex(column);
}

data::Field* DBGrid::columnField(int column) const
{
    const int logical = logicalColumn(column);
    // The header answers -1 for a position it does not have, which must not reach m_columns as an
    // index.
    return logical >= 0 && logical < columnCount() ? m_columns[size_t(logical)].field : nullptr;
}

QString DBGrid::columnCaption(int column) const
{
    const int logical = logicalColumn(column);
    return logical >= 0 && logical < columnCount() ? m_columns[size_t(logical)].config.caption
                                                   : QString();
}

int DBGrid::columnWidth(int column) const
{
    const int logical = logicalColumn(column);
    return logical >= 0 ? m_header->sectionSize(logical) : 0;
}

// The current column is remembered by its logical number, so dragging titles keeps the same field
// current while this position changes. It is -1 when there are no columns.
int DBGrid::currentColumn() const
{
    return m_columns.empty() ? -1 : m_header->visualIndex(m_currentLogical);
}

data::Field* DBGrid::currentField() const
{
    return m_currentLogical >= 0 && m_currentLogical < columnCount()
               ? m_columns[size_t(m_currentLogical)].field
               : nullptr;
}

void DBGrid::setCurrentColumn(int column)
{
    if (m_columns.empty())
        return;
    // Positions out of range go to the nearest end: with five columns, 99 becomes 4 and -1 becomes
    // 0.
    column = std::clamp(column, 0, columnCount() - 1);
    const int logical = logicalColumn(column);
    if (logical == m_currentLogical)
        return;
    // Must come before the column changes, since the text is written to the current column's
    // field. If the field refuses it, the exception leaves the column and the open editor as they
    // were.
    writeBack();
    hideEditor();
    placeCurrentColumn(column);
    viewport()->update();
    GridAccessible::shownChanged(this);
}

// Neither writes nor closes the editor. A caller with typed text must deal with it first, or it
// would later be stored in the new column's field.
void DBGrid::placeCurrentColumn(int column)
{
    m_currentLogical = logicalColumn(column);
    ensureColumnVisible(column);
}

// ---------------------------------------------------------------- geometry

int DBGrid::visibleRowCount() const
{
    return m_geometry.visibleRowCount();
}

QRect DBGrid::cellRect(int viewRow, int column) const
{
    if (!isActive() || column < 0 || column >= columnCount() || viewRow < topRow() ||
        viewRow >= dataset()->recordCount())
        return {};
    return m_geometry.cellRect(viewRow, logicalColumn(column));
}

QString DBGrid::cellText(int viewRow, int column) const
{
    const data::Field* f = isActive() ? columnField(column) : nullptr;
    return f ? f->textAt(viewRow) : QString();
}

void DBGrid::updateMetrics()
{
    m_geometry.setFonts(fontMetrics(), m_header->fontMetrics());
    // The margin opens the strip for the titles and moves the viewport down; layoutTitle()
    // measures from the viewport, so it has to follow.
    setViewportMargins(0, titleHeight(), 0, 0);
    layoutTitle();
    syncView();
}

void DBGrid::layoutTitle()
{
    const QRect area = viewport()->geometry();
    const int height = titleHeight();
    // The titles lie in the margin above the viewport: a viewport starting at y = 21 with titles
    // 20 high puts them at y = 1. A grid narrower than the indicator gets a header of width 0.
    m_header->setGeometry(area.left() + kIndicatorWidth, area.top() - height,
                          std::max(0, area.width() - kIndicatorWidth), height);
    m_corner->setGeometry(area.left(), area.top() - height, kIndicatorWidth, height);
}

void DBGrid::syncView()
{
    const Dataset* ds = dataset();
    // The top row is settled first because the editor's place depends on it. An inactive grid
    // counts as one with no rows and no current row.
    m_geometry.keepInView(isActive() ? ds->recNo() : -1, isActive() ? ds->recordCount() : 0);
    updateScrollBars();
    placeEditor();
    viewport()->update();
    GridAccessible::shownChanged(this);
}

void DBGrid::updateScrollBars()
{
    const Dataset* ds = dataset();
    const int count = isActive() ? ds->recordCount() : 0;
    const int current = isActive() ? ds->recNo() : -1;
    QScrollBar* v = verticalScrollBar();
    if (m_threePosition) {
        v->setRange(0, 2);
        v->setPageStep(1);
        // Of ten rows, row 0 gives 0, rows 1 to 8 give 1 and row 9 gives 2. A single row gives 0,
        // as the first test wins.
        v->setValue(current <= 0 ? 0 : current >= count - 1 ? 2 : 1);
    } else {
        // One position for each record: 200 rows give 0 to 199, however many fit in the view. With
        // no current row the bar stands at 0.
        v->setRange(0, std::max(0, count - 1));
        v->setPageStep(visibleRowCount());
        v->setValue(std::max(0, current));
    }
    v->setSingleStep(1);

    const int room = m_geometry.columnRoom();
    QScrollBar* h = horizontalScrollBar();
    // Counted in pixels: columns 500 wide in room for 300 scroll from 0 to 200, and columns that
    // fit leave a range of 0.
    h->setRange(0, std::max(0, m_header->length() - room));
    h->setPageStep(std::max(1, room));
    h->setSingleStep(std::max(1, fontMetrics().averageCharWidth() * 2));
}

void DBGrid::ensureColumnVisible(int column)
{
    const int logical = logicalColumn(column);
    if (logical < 0)
        return;
    // setValue() clamps to the bar's range, so a range left over from narrower columns would stop
    // the scrolling short of this column.
    updateScrollBars();
    QScrollBar* h = horizontalScrollBar();
    const int value = m_geometry.scrollToShow(logical, h->value());
    if (value != h->value())
        h->setValue(value);
}

void DBGrid::scrollContentsBy(int dx, int)
{
    // The vertical bar marks the current row; only the horizontal one scrolls.
    if (dx == 0)
        return;
    // Taken from the bar's value rather than added up from dx, so the titles and the bar cannot
    // drift apart.
    m_header->setOffset(horizontalScrollBar()->value());
    placeEditor();
    viewport()->update();
}

// ---------------------------------------------------------------- events

bool DBGrid::event(QEvent* event)
{
    switch (event->type()) {
    case QEvent::KeyPress: {
        // Tab and Shift+Tab move between cells, not between controls.
        auto* key = static_cast<QKeyEvent*>(event);
        // QWidget::event() would use Tab to move the focus before keyPressEvent() saw it, so it is
        // caught here. Qt usually reports Shift+Tab as Key_Backtab.
        const bool tabKey = key->key() == Qt::Key_Tab || key->key() == Qt::Key_Backtab;
        // An inactive grid has no cells to move between, so there Tab falls through and leaves the
        // control.
        if (tabKey && isActive() && !(key->modifiers() & (Qt::ControlModifier | Qt::AltModifier))) {
            keyPressEvent(key);
            return true;
        }
        // Ctrl+Tab and Ctrl+Shift+Tab leave the grid, as they leave Qt's own
        // views.
        if (tabKey && (key->modifiers() & ~Qt::ShiftModifier) == Qt::ControlModifier) {
            // From the cell editor too: the way out starts at the grid's own
            // place in the window's chain.
            if (QApplication::focusWidget() != this)
                setFocus(Qt::TabFocusReason);
            focusNextPrevChild(
                !(key->key() == Qt::Key_Backtab || (key->modifiers() & Qt::ShiftModifier)));
            return true;
        }
        break;
    }
    case QEvent::FocusIn:
    case QEvent::FocusOut:
        viewport()->update();
        GridAccessible::shownChanged(this);
        break;
    default:
        break;
    }
    return QAbstractScrollArea::event(event);
}

bool DBGrid::viewportEvent(QEvent* event)
{
    // The viewport also changes size when a scroll bar appears or goes, without the grid itself
    // being resized.
    if (event->type() == QEvent::Resize) {
        layoutTitle();
        syncView();
    }
    return QAbstractScrollArea::viewportEvent(event);
}

void DBGrid::changeEvent(QEvent* event)
{
    QAbstractScrollArea::changeEvent(event);
    if (event->type() == QEvent::FontChange)
        updateMetrics();
    else if (event->type() == QEvent::EnabledChange || event->type() == QEvent::PaletteChange)
        viewport()->update();
}

bool DBGrid::eventFilter(QObject* watched, QEvent* event)
{
    if (m_editor && watched == m_editor) {
        switch (event->type()) {
        case QEvent::KeyPress:
            if (m_input->editorKeyPress(static_cast<QKeyEvent*>(event)))
                return true;
            break;
        case QEvent::FocusOut:
            // The editor losing the focus counts as the grid losing it. The event is not consumed,
            // so the editor still handles it too.
            leaveFocus(static_cast<QFocusEvent*>(event)->reason());
            break;
        default:
            break;
        }
    }
    return QAbstractScrollArea::eventFilter(watched, event);
}

void DBGrid::keyPressEvent(QKeyEvent* event)
{
    m_input->keyPress(event);
}

bool DBGrid::requestFieldEdit()
{
    data::Field* f = currentField();
    // A field that cannot change never puts the row into edit state.
    if (!f || !f->canModify())
        return false;
    bool allowed = false;
    act([&] { allowed = m_link.requestEdit(); });
    // Permission counts only if the field it was asked for is still the current one after the
    // request.
    return allowed && currentField() == f;
}

void DBGrid::focusOutEvent(QFocusEvent* event)
{
    QAbstractScrollArea::focusOutEvent(event);
    leaveFocus(event->reason());
    viewport()->update();
}

// isAncestorOf() does not look across windows, so a drop-down list that is a window of its own has
// to be tested separately, along with its children.
bool DBGrid::isOwnWidget(const QWidget* w) const
{
    return w && (w == this || isAncestorOf(w) ||
                 (m_lookupList && (w == m_lookupList || m_lookupList->isAncestorOf(w))));
}

void DBGrid::leaveFocus(Qt::FocusReason reason)
{
    if (!leavesControl(reason))
        return;
    // Qt names the new focus widget before it sends FocusOut, so a move between the grid, its
    // editor and its list is recognised here and writes nothing.
    if (isOwnWidget(QApplication::focusWidget()) || !isActive())
        return;
    Dataset* ds = dataset();
    // A new row in which nothing was entered is cancelled on leaving. Text typed but not yet
    // stored also counts as entered, although the dataset does not know of it.
    if (ds->state() == State::Insert && !ds->isModified() && !hasUnwrittenText()) {
        guarded([ds] { ds->Cancel(); });
        hideEditor();
        return;
    }
    if (!hasUnwrittenText()) {
        hideEditor();
        return;
    }
    // The focus is changing hands now: the editor takes it back once that is over.
    if (writeBackLeaving(
            reason, this, [this] { writeBackCell(false); }, [this] { takeBackEditor(); }))
        hideEditor();
}

void DBGrid::mousePressEvent(QMouseEvent* event)
{
    if (!m_input->mousePress(event))
        QAbstractScrollArea::mousePressEvent(event);
}

void DBGrid::wheelEvent(QWheelEvent* event)
{
    m_input->wheel(event);
}

// ---------------------------------------------------------------- the editor

// The editor and the drop-down list are made the first time they are
// needed: most grids are only looked at, and a window of several grids
// otherwise made them all at its start.
GridEditor* DBGrid::cellEditor() const
{
    if (!m_editor) {
        auto* self = const_cast<DBGrid*>(this);
        // A child of the viewport, so the rectangles from cellRect() apply to it directly and it
        // is clipped along with the rows.
        m_editor = new GridEditor(self->viewport());
        m_editor->setObjectName(QStringLiteral("cellEditor"));
        m_editor->hide();
        // The gate filters the editor's events after the grid has taken its keys.
        m_gate =
            new TextInputGate(m_editor, {.field = [self] { return self->currentField(); },
                                         .askEdit = [self] { return self->requestFieldEdit(); }});
        // Qt calls the filter installed last first, so this must stay after the gate is made for
        // the grid to see the keys before it.
        m_editor->installEventFilter(self);
        // Emitted for the user's edits and not for setText(), so loading a value does not mark it
        // as typed.
        connect(m_editor, &QLineEdit::textEdited, self, [self] { self->m_dirty = true; });
        connect(m_editor, &GridEditor::dropDownClicked, self, [self] {
            if (self->m_lookupList && self->m_lookupList->isVisible())
                self->m_lookupList->hide();
            else
                self->m_lookup->open();
        });
    }
    return m_editor;
}

TextInputGate& DBGrid::inputGate()
{
    // The gate is made together with the editor; without this call m_gate could still be null.
    cellEditor();
    return *m_gate;
}

void DBGrid::openLookup()
{
    m_lookup->open();
}

LookupList* DBGrid::lookupList() const
{
    if (!m_lookupList) {
        auto* self = const_cast<DBGrid*>(this);
        m_lookupList = new LookupList(self);
        m_lookupList->setObjectName(QStringLiteral("lookupList"));
        connect(m_lookupList, &LookupList::taken, self,
                [self](int row) { self->m_lookup->take(row); });
    }
    return m_lookupList;
}

QLineEdit* DBGrid::editor() const
{
    return cellEditor();
}

QAbstractButton* DBGrid::dropDownButton() const
{
    return cellEditor()->dropDownButton();
}

void DBGrid::writeBack()
{
    writeBackCell(true);
}

// `keepFocus` is false while the focus is already moving elsewhere: a failure then must not pull
// it back in the middle of the change, which takeBackEditor() does afterwards. The text stays in
// the editor, still marked as unwritten.
void DBGrid::writeBackCell(bool keepFocus)
{
    if (!m_editorOpen || !m_dirty)
        return;
    data::Field* f = currentField();
    if (!f) {
        // With no field there is nowhere to store the text, so it is given up.
        m_dirty = false;
        return;
    }
    try {
        f->setAsString(m_editor->text());
        m_dirty = false;
    } catch (...) {
        if (keepFocus)
            m_editor->setFocus();
        m_editor->selectAll();
        throw;
    }
}

void DBGrid::showEditor()
{
    if (!isActive() || dataset()->recNo() < 0 || m_columns.empty())
        return;
    if (!m_editorOpen) {
        cellEditor();
        // Scrolls before the editor is placed, so that placeEditor() works from the cell's final
        // position.
        ensureColumnVisible(currentColumn());
        const data::Field* f = currentField();
        // Set before placeEditor(), which does nothing while the editor counts as closed.
        m_editorOpen = true;
        m_dirty = false;
        // A lookup field's text cannot be typed, and neither can a column without a field.
        m_editor->setReadOnly(!f || f->isLookup());
        m_gate->showText(f ? f->asString() : QString());
        m_editor->setDropDownVisible(m_lookup->keyModifiable());
        placeEditor();
        m_editor->show();
        viewport()->update();
    }
    // An editor already open keeps its text and only regains the focus and the selection.
    m_editor->setFocus();
    m_gate->selectWhole();
}

void DBGrid::hideEditor()
{
    if (!m_editorOpen)
        return;
    // Cleared first, so that whatever the hiding sets off finds the editor closed and with nothing
    // to write. Typed text is lost here: a caller that wants it calls writeBack() before.
    m_editorOpen = false;
    m_dirty = false;
    if (m_lookupList)
        m_lookupList->hide();
    // The focus goes back to the grid before the editor hides, or Qt would
    // pass it on to the next control.
    if (m_editor->hasFocus())
        setFocus();
    m_editor->hide();
    viewport()->update();
}

void DBGrid::placeEditor()
{
    if (!m_editorOpen || !isActive())
        return;
    QRect cell = cellRect(dataset()->recNo(), currentColumn());
    // Moves only the left edge. With an indicator 12 wide, a cell from 5 to 104 gets an editor
    // from 12 to 104, 93 wide, which leaves the indicator uncovered.
    cell.setLeft(std::max(cell.left(), kIndicatorWidth));
    // A cell scrolled right out of view gives a width below 1. The editor shrinks to one pixel
    // instead of hiding, because a hidden widget would lose the focus.
    if (cell.width() < 1)
        cell.setWidth(1);
    m_editor->setGeometry(cell);
}

void DBGrid::reloadEditor()
{
    if (!m_editorOpen)
        return;
    if (!isActive() || dataset()->recNo() < 0) {
        hideEditor();
        return;
    }
    const data::Field* f = currentField();
    // The field's value replaces whatever was typed, and clearing m_dirty keeps the old text from
    // being written later.
    m_gate->showText(f ? f->asString() : QString());
    m_dirty = false;
    placeEditor();
}

// ---------------------------------------------------------------- painting

void DBGrid::paintEvent(QPaintEvent* event)
{
    QPainter p(viewport());
    GridPainter painter(p, *this);
    const QRect area = event->rect();
    // Comes before the test for a dataset, so an inactive grid is painted blank.
    painter.clear(area);
    if (!isActive())
        return;

    std::vector<GridPainter::Column> columns;
    for (const GridGeometry::ColumnPlace& place : m_geometry.columnsIn(area, columnCount()))
        columns.push_back({place.x, place.width, m_columns[size_t(place.logical)].field,
                           place.logical == m_currentLogical});
    const Dataset* ds = dataset();
    // The focus in the cell editor counts as the grid's own.
    const bool focused = isEnabled() && (hasFocus() || (m_editor && m_editor->hasFocus()));
    const GridPainter::Rows rows{.top = topRow(),
                                 .count = ds->recordCount(),
                                 .current = ds->recNo(),
                                 .height = rowHeight(),
                                 .state = ds->state(),
                                 .highlightCurrent = focused && !m_editorOpen,
                                 .viewportWidth = viewport()->width(),
                                 .columnsRight = m_geometry.columnsRight()};
    // Rows not read yet are read as they come into view; a read that fails
    // is shown once the paint is over.
    try {
        painter.paintRows(area, columns, rows);
    } catch (...) {
        // An exception must not pass through Qt's event handling, so it is kept and raised again
        // from the event loop. With the grid as context, the call is dropped if the grid is
        // destroyed first.
        QTimer::singleShot(0, this, [failure = std::current_exception()] {
            guarded([&] { std::rethrow_exception(failure); });
        });
    }
}

} // namespace controls
