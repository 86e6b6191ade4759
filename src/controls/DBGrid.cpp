#include "DBGrid.h"

#include "Confirm.h"
#include "DataSource.h"
#include "Dataset.h"
#include "Field.h"
#include "GridAccessible.h"
#include "GridEditor.h"
#include "Guard.h"
#include "LookupList.h"
#include "TextInputGate.h"

#include <QAbstractTableModel>
#include <QApplication>
#include <QHeaderView>
#include <QKeyEvent>
#include <QPainter>
#include <QScrollBar>
#include <QStyleOptionHeader>
#include <QTimer>
#include <QToolButton>

#include <algorithm>

namespace controls {

using data::Dataset;
using State = data::Dataset::State;

// The captions of the title row. The header view asks it for nothing else.
class GridTitleModel : public QAbstractTableModel
{
public:
    using QAbstractTableModel::QAbstractTableModel;

    void setCaptions(QStringList captions)
    {
        beginResetModel();
        m_captions = std::move(captions);
        endResetModel();
    }

    int rowCount(const QModelIndex& = {}) const override { return 0; }
    int columnCount(const QModelIndex& parent = {}) const override
    {
        return parent.isValid() ? 0 : int(m_captions.size());
    }
    QVariant data(const QModelIndex&, int) const override { return {}; }
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override
    {
        if (orientation != Qt::Horizontal || section < 0 || section >= m_captions.size())
            return {};
        if (role == Qt::DisplayRole)
            return m_captions[section];
        if (role == Qt::TextAlignmentRole)
            return int(Qt::AlignLeft | Qt::AlignVCenter);
        return {};
    }

private:
    QStringList m_captions;
};

namespace {

// The title cell above the indicator column.
class TitleCorner : public QWidget
{
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        QStyleOptionHeader option;
        option.initFrom(this);
        option.rect = rect();
        option.position = QStyleOptionHeader::Beginning;
        style()->drawControl(QStyle::CE_Header, &option, &p, this);
    }
};

// The mark of the current row: an arrow in browse state, an I-beam in edit
// state, an asterisk in insert state.
void drawIndicator(QPainter& p, const QRect& cell, State state, const QColor& color)
{
    p.save();
    p.setRenderHint(QPainter::Antialiasing, false);
    const int cx = cell.left() + cell.width() / 2;
    const int cy = cell.top() + cell.height() / 2;
    switch (state) {
    case State::Edit:
        p.setPen(color);
        p.drawLine(cx, cy - 4, cx, cy + 4);
        p.drawLine(cx - 2, cy - 5, cx - 1, cy - 5);
        p.drawLine(cx + 1, cy - 5, cx + 2, cy - 5);
        p.drawLine(cx - 2, cy + 5, cx - 1, cy + 5);
        p.drawLine(cx + 1, cy + 5, cx + 2, cy + 5);
        break;
    case State::Insert:
        p.setPen(color);
        p.drawLine(cx, cy - 3, cx, cy + 3);
        p.drawLine(cx - 3, cy - 2, cx + 3, cy + 2);
        p.drawLine(cx - 3, cy + 2, cx + 3, cy - 2);
        break;
    default: {
        const QPoint arrow[] = {{cx - 2, cy - 4}, {cx + 2, cy}, {cx - 2, cy + 4}};
        p.setPen(color);
        p.setBrush(color);
        p.drawPolygon(arrow, 3);
        break;
    }
    }
    p.restore();
}

bool isCharacter(const QKeyEvent* event)
{
    return !TextInputGate::typedText(*event, false).isEmpty();
}

} // namespace

DBGrid::DBGrid(QWidget* parent)
    : QAbstractScrollArea(parent), m_header(new QHeaderView(Qt::Horizontal, this)),
      m_titles(new GridTitleModel(this)), m_corner(new TitleCorner(this)),
      m_editor(new GridEditor(viewport())), m_lookupList(new LookupList(this))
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
    connect(m_header, &QHeaderView::sectionMoved, this, [this] {
        placeEditor();
        viewport()->update();
    });

    m_editor->setObjectName(QStringLiteral("cellEditor"));
    m_editor->hide();
    // The gate filters the editor's events after the grid has taken its keys.
    m_gate = new TextInputGate(
        m_editor, {[this] { return currentField(); }, [this] { return requestFieldEdit(); }});
    m_editor->installEventFilter(this);
    connect(m_editor, &QLineEdit::textEdited, this, [this] { m_dirty = true; });
    connect(m_editor, &GridEditor::dropDownClicked, this, [this] {
        if (m_lookupList->isVisible())
            m_lookupList->hide();
        else
            openLookupList();
    });
    m_lookupList->setObjectName(QStringLiteral("lookupList"));
    connect(m_lookupList, &LookupList::taken, this, [this](int row) { takeLookupRow(row); });

    connect(verticalScrollBar(), &QAbstractSlider::actionTriggered, this,
            [this](int action) { onVerticalAction(action); });

    m_link.onActiveChanged = [this] {
        m_topRow = 0;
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
        if (!field || field == currentField())
            reloadEditor();
        viewport()->update();
        GridAccessible::shownChanged(this);
    };
    m_link.onEditingChanged = [this] { viewport()->update(); };
    m_link.onUpdateData = [this] { writeBack(); };

    updateMetrics();
}

DBGrid::~DBGrid()
{
    // The editor goes with the widget base; nothing of it may reach this grid then.
    m_editor->removeEventFilter(this);
}

void DBGrid::bind(const DataSourceResolver& resolve)
{
    setDataSource(m_sourceName.isEmpty() ? nullptr : resolve(m_sourceName));
}

template <typename F> bool DBGrid::act(F&& action)
{
    const bool ok = guarded(std::forward<F>(action));
    if (!ok && m_editorOpen) {
        m_editor->setFocus();
        m_editor->selectAll();
    }
    return ok;
}

// ---------------------------------------------------------------- columns

void DBGrid::setColumns(const QString& text)
{
    m_columnsText = text;
    const QList<GridColumn> configured = parseGridColumns(text);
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
        for (int i = 0; same && i < ds->fieldCount(); ++i)
            same = m_columns[size_t(i)].config.fieldName == ds->field(i)->name();
        if (!same) {
            m_columns.clear();
            for (int i = 0; i < ds->fieldCount(); ++i) {
                const QString name = ds->field(i)->name();
                m_columns.push_back(Column{GridColumn{name, name, 0}, nullptr});
            }
            rebuildColumns();
            for (size_t i = 0; i < m_columns.size(); ++i)
                m_header->resizeSection(int(i), defaultWidth(ds->field(int(i))));
        }
    }
    for (Column& c : m_columns)
        c.field = ds ? ds->findField(c.config.fieldName) : nullptr;
}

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
    column = std::clamp(column, 0, columnCount() - 1);
    const int logical = logicalColumn(column);
    if (logical == m_currentLogical)
        return;
    writeBack();
    hideEditor();
    m_currentLogical = logical;
    ensureColumnVisible(column);
    viewport()->update();
    GridAccessible::shownChanged(this);
}

int DBGrid::columnX(int logical) const
{
    return kIndicatorWidth + m_header->sectionViewportPosition(logical);
}

int DBGrid::columnAtX(int x) const
{
    if (x < kIndicatorWidth)
        return -1;
    const int logical = m_header->logicalIndexAt(x - kIndicatorWidth);
    return logical < 0 ? -1 : m_header->visualIndex(logical);
}

// ---------------------------------------------------------------- geometry

int DBGrid::visibleRowCount() const
{
    return std::max(1, viewport()->height() / std::max(1, m_rowHeight));
}

QRect DBGrid::cellRect(int viewRow, int column) const
{
    if (!isActive() || column < 0 || column >= columnCount() || viewRow < m_topRow ||
        viewRow >= dataset()->recordCount())
        return {};
    const int y = (viewRow - m_topRow) * m_rowHeight;
    if (y >= viewport()->height())
        return {};
    const int logical = logicalColumn(column);
    return QRect(columnX(logical), y, m_header->sectionSize(logical) - 1, m_rowHeight - 1);
}

QString DBGrid::cellText(int viewRow, int column) const
{
    const data::Field* f = isActive() ? columnField(column) : nullptr;
    return f ? f->textAt(viewRow) : QString();
}

void DBGrid::updateMetrics()
{
    m_rowHeight = fontMetrics().height() + 4;
    m_titleHeight = m_header->fontMetrics().height() + 4;
    setViewportMargins(0, m_titleHeight, 0, 0);
    layoutTitle();
    syncView();
}

void DBGrid::layoutTitle()
{
    const QRect area = viewport()->geometry();
    m_header->setGeometry(area.left() + kIndicatorWidth, area.top() - m_titleHeight,
                          std::max(0, area.width() - kIndicatorWidth), m_titleHeight);
    m_corner->setGeometry(area.left(), area.top() - m_titleHeight, kIndicatorWidth, m_titleHeight);
}

void DBGrid::syncView()
{
    const Dataset* ds = dataset();
    const int count = isActive() ? ds->recordCount() : 0;
    const int current = isActive() ? ds->recNo() : -1;
    const int rows = visibleRowCount();
    if (current >= 0) {
        if (current < m_topRow)
            m_topRow = current;
        else if (current >= m_topRow + rows)
            m_topRow = current - rows + 1;
    }
    m_topRow = std::clamp(m_topRow, 0, std::max(0, count - rows));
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
        v->setValue(current <= 0 ? 0 : current >= count - 1 ? 2 : 1);
    } else {
        v->setRange(0, std::max(0, count - 1));
        v->setPageStep(visibleRowCount());
        v->setValue(std::max(0, current));
    }
    v->setSingleStep(1);

    const int room = std::max(0, viewport()->width() - kIndicatorWidth);
    QScrollBar* h = horizontalScrollBar();
    h->setRange(0, std::max(0, m_header->length() - room));
    h->setPageStep(std::max(1, room));
    h->setSingleStep(std::max(1, fontMetrics().averageCharWidth() * 2));
}

void DBGrid::ensureColumnVisible(int column)
{
    const int logical = logicalColumn(column);
    if (logical < 0)
        return;
    updateScrollBars();
    const int x = m_header->sectionPosition(logical);
    const int w = m_header->sectionSize(logical);
    const int room = std::max(0, viewport()->width() - kIndicatorWidth);
    QScrollBar* h = horizontalScrollBar();
    if (x < h->value())
        h->setValue(x);
    else if (x + w > h->value() + room)
        h->setValue(std::min(x, x + w - room));
}

void DBGrid::scrollContentsBy(int dx, int)
{
    // The vertical bar marks the current row; only the horizontal one scrolls.
    if (dx == 0)
        return;
    m_header->setOffset(horizontalScrollBar()->value());
    placeEditor();
    viewport()->update();
}

void DBGrid::onVerticalAction(int action)
{
    QScrollBar* bar = verticalScrollBar();
    if (!isActive())
        return;
    Dataset* ds = dataset();
    const int target = bar->sliderPosition();
    act([&] {
        switch (action) {
        case QAbstractSlider::SliderSingleStepAdd:
            writeBack();
            ds->MoveBy(1);
            break;
        case QAbstractSlider::SliderSingleStepSub:
            writeBack();
            ds->MoveBy(-1);
            break;
        case QAbstractSlider::SliderPageStepAdd:
            pageBy(visibleRowCount());
            break;
        case QAbstractSlider::SliderPageStepSub:
            pageBy(-visibleRowCount());
            break;
        case QAbstractSlider::SliderToMinimum:
            writeBack();
            ds->First();
            break;
        case QAbstractSlider::SliderToMaximum:
            writeBack();
            ds->Last();
            break;
        case QAbstractSlider::SliderMove:
            writeBack();
            if (!m_threePosition)
                ds->MoveTo(target);
            else if (target == 0)
                ds->First();
            else if (target == 2)
                ds->Last();
            break;
        default:
            return;
        }
        hideEditor();
    });
    // The thumb goes where the current row is, whatever the bar was asked.
    const int count = ds->recordCount();
    const int current = ds->recNo();
    if (m_threePosition)
        bar->setSliderPosition(current <= 0 ? 0 : current >= count - 1 ? 2 : 1);
    else
        bar->setSliderPosition(std::max(0, current));
}

// ---------------------------------------------------------------- events

bool DBGrid::event(QEvent* event)
{
    switch (event->type()) {
    case QEvent::KeyPress: {
        // Tab and Shift+Tab move between cells, not between controls.
        auto* key = static_cast<QKeyEvent*>(event);
        if ((key->key() == Qt::Key_Tab || key->key() == Qt::Key_Backtab) && isActive() &&
            !(key->modifiers() & (Qt::ControlModifier | Qt::AltModifier))) {
            keyPressEvent(key);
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
    if (watched == m_editor) {
        switch (event->type()) {
        case QEvent::KeyPress:
            if (editorKey(static_cast<QKeyEvent*>(event)))
                return true;
            break;
        case QEvent::FocusOut:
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
    if (!isActive()) {
        event->ignore();
        return;
    }
    if (handleGridKey(event->key(), event->modifiers())) {
        event->accept();
        return;
    }
    if (isCharacter(event) ||
        (event->key() == Qt::Key_Backspace && !(event->modifiers() & ~Qt::KeypadModifier))) {
        typeIntoCell(event);
        event->accept();
        return;
    }
    event->ignore();
}

bool DBGrid::handleGridKey(int key, Qt::KeyboardModifiers modifiers)
{
    if (!isActive())
        return false;
    Dataset* ds = dataset();
    modifiers &= ~Qt::KeypadModifier;
    const bool ctrl = modifiers == Qt::ControlModifier;
    const bool alt = modifiers == Qt::AltModifier;
    const bool plain = modifiers == Qt::NoModifier || modifiers == Qt::ShiftModifier;
    switch (key) {
    case Qt::Key_Up:
    case Qt::Key_Down:
        if (alt) {
            openLookupList();
        } else if (ctrl) {
            const int row = key == Qt::Key_Up
                                ? m_topRow
                                : std::min(m_topRow + visibleRowCount(), ds->recordCount()) - 1;
            act([&] {
                writeBack();
                ds->MoveTo(row);
                hideEditor();
            });
        } else if (plain) {
            act([&] {
                if (key == Qt::Key_Up)
                    stepUp();
                else
                    stepDown();
                hideEditor();
            });
        }
        return true;
    case Qt::Key_PageUp:
    case Qt::Key_PageDown:
        if (ctrl)
            return handleGridKey(key == Qt::Key_PageUp ? Qt::Key_Up : Qt::Key_Down, modifiers);
        if (plain)
            act([&] {
                pageBy(key == Qt::Key_PageUp ? -visibleRowCount() : visibleRowCount());
                hideEditor();
            });
        return true;
    case Qt::Key_Home:
    case Qt::Key_End:
        if (ctrl || (plain && columnCount() == 1)) {
            act([&] {
                writeBack();
                if (key == Qt::Key_Home)
                    ds->First();
                else
                    ds->Last();
                hideEditor();
            });
        } else if (plain) {
            moveColumn(key == Qt::Key_Home ? 0 : columnCount() - 1);
        }
        return true;
    case Qt::Key_Left:
    case Qt::Key_Right:
        if (ctrl)
            moveColumn(key == Qt::Key_Left ? 0 : columnCount() - 1);
        else if (plain)
            moveColumn(currentColumn() + (key == Qt::Key_Left ? -1 : 1));
        return true;
    case Qt::Key_Tab:
    case Qt::Key_Backtab:
        if (modifiers & (Qt::ControlModifier | Qt::AltModifier))
            return false;
        tab(key == Qt::Key_Backtab || (modifiers & Qt::ShiftModifier));
        return true;
    case Qt::Key_Insert:
        if (modifiers != Qt::NoModifier)
            return false;
        insertRow();
        return true;
    case Qt::Key_Delete:
        if (!ctrl)
            return false;
        deleteRow();
        return true;
    case Qt::Key_Escape:
        if (modifiers != Qt::NoModifier)
            return false;
        escape();
        return true;
    case Qt::Key_F2:
        if (modifiers != Qt::NoModifier)
            return false;
        showEditor();
        return true;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        if (modifiers != Qt::NoModifier)
            return false;
        if (m_editorOpen)
            act([&] {
                writeBack();
                hideEditor();
            });
        else
            showEditor();
        return true;
    default:
        return false;
    }
}

bool DBGrid::editorKey(QKeyEvent* event)
{
    const int key = event->key();
    const Qt::KeyboardModifiers modifiers = event->modifiers() & ~Qt::KeypadModifier;
    switch (key) {
    case Qt::Key_Left:
    case Qt::Key_Right:
    case Qt::Key_Home:
    case Qt::Key_End: {
        if (modifiers == Qt::ControlModifier && (key == Qt::Key_Home || key == Qt::Key_End))
            return handleGridKey(key, modifiers);
        if (modifiers != Qt::NoModifier)
            return false;
        // Within the text the keys move the caret; at its edge, or with the
        // whole text selected, they move to another cell.
        const QString text = m_editor->text();
        const bool whole =
            m_editor->hasSelectedText() && m_editor->selectedText().size() == text.size();
        const int at = m_editor->cursorPosition();
        bool toGrid = whole;
        if (!m_editor->hasSelectedText() && key == Qt::Key_Left)
            toGrid = at == 0;
        if (!m_editor->hasSelectedText() && key == Qt::Key_Right)
            toGrid = at == text.size();
        return toGrid && handleGridKey(key, modifiers);
    }
    case Qt::Key_Up:
    case Qt::Key_Down:
    case Qt::Key_PageUp:
    case Qt::Key_PageDown:
    case Qt::Key_Tab:
    case Qt::Key_Backtab:
    case Qt::Key_Escape:
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_F2:
    case Qt::Key_Insert:
        return handleGridKey(key, modifiers);
    case Qt::Key_Delete:
        if (modifiers == Qt::ControlModifier)
            return handleGridKey(key, modifiers);
        break;
    default:
        break;
    }
    // What the key does to the text is the gate's business.
    return false;
}

bool DBGrid::requestFieldEdit()
{
    data::Field* f = currentField();
    // A field that cannot change never puts the row into edit state.
    if (!f || !f->canModify())
        return false;
    bool allowed = false;
    act([&] { allowed = m_link.requestEdit(); });
    return allowed && currentField() == f;
}

void DBGrid::typeIntoCell(QKeyEvent* event)
{
    data::Field* f = currentField();
    if (!f)
        return;
    if (isCharacter(event) && !fieldTakesChar(*f, event->text().at(0))) {
        QApplication::beep();
        return;
    }
    if (f->isLookup() || !requestFieldEdit())
        return;
    showEditor();
    if (!m_editorOpen)
        return;
    // The key goes into the editor, replacing the text it selected.
    QKeyEvent again(event->type(), event->key(), event->modifiers(), event->text(),
                    event->isAutoRepeat(), ushort(event->count()));
    QCoreApplication::sendEvent(m_editor, &again);
}

void DBGrid::focusOutEvent(QFocusEvent* event)
{
    QAbstractScrollArea::focusOutEvent(event);
    leaveFocus(event->reason());
    viewport()->update();
}

bool DBGrid::isOwnWidget(const QWidget* w) const
{
    return w &&
           (w == this || isAncestorOf(w) || w == m_lookupList || m_lookupList->isAncestorOf(w));
}

void DBGrid::leaveFocus(Qt::FocusReason reason)
{
    // A popup or another window taking the focus is no leaving of the grid.
    if (reason == Qt::PopupFocusReason || reason == Qt::ActiveWindowFocusReason)
        return;
    if (isOwnWidget(QApplication::focusWidget()) || !isActive())
        return;
    Dataset* ds = dataset();
    if (ds->state() == State::Insert && !ds->isModified() && !hasUnwrittenText()) {
        guarded([ds] { ds->Cancel(); });
        hideEditor();
        return;
    }
    if (!hasUnwrittenText()) {
        hideEditor();
        return;
    }
    // The focus is changing hands now: it comes back once that is over.
    if (guarded([this] { writeBackCell(false); })) {
        hideEditor();
        return;
    }
    QTimer::singleShot(0, this, [this] {
        if (!m_editorOpen)
            return;
        m_editor->setFocus();
        m_editor->selectAll();
    });
}

void DBGrid::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton || !isActive()) {
        QAbstractScrollArea::mousePressEvent(event);
        return;
    }
    Dataset* ds = dataset();
    const QPoint at = event->position().toPoint();
    const int row = m_topRow + at.y() / m_rowHeight;
    if (at.y() < 0 || row >= ds->recordCount())
        return;
    const int column = columnAtX(at.x());
    if (row == ds->recNo() && column >= 0 && column == currentColumn()) {
        showEditor();
        return;
    }
    act([&] {
        writeBack();
        if (row != ds->recNo())
            ds->MoveTo(row);
        hideEditor();
        if (column >= 0) {
            m_currentLogical = logicalColumn(column);
            ensureColumnVisible(column);
        }
        viewport()->update();
        GridAccessible::shownChanged(this);
    });
}

void DBGrid::wheelEvent(QWheelEvent* event)
{
    event->accept();
    if (!isActive())
        return;
    m_wheelRest += event->angleDelta().y();
    const int notches = m_wheelRest / QWheelEvent::DefaultDeltasPerStep;
    m_wheelRest -= notches * QWheelEvent::DefaultDeltasPerStep;
    if (notches == 0)
        return;
    act([&] {
        writeBack();
        dataset()->MoveBy(-notches);
        hideEditor();
    });
}

// ---------------------------------------------------------------- moves

void DBGrid::stepDown()
{
    Dataset* ds = dataset();
    if (ds->state() == State::Insert && !ds->isModified() && !hasUnwrittenText()) {
        // An untouched new row: at the end it stays, elsewhere it goes.
        if (ds->insertRow() != ds->recordCount() - 1)
            ds->Cancel();
        return;
    }
    const bool onLast = ds->recNo() >= ds->recordCount() - 1;
    writeBack();
    ds->MoveBy(1);
    if (onLast && ds->canModify())
        ds->Append();
}

void DBGrid::stepUp()
{
    Dataset* ds = dataset();
    if (ds->state() == State::Insert && !ds->isModified() && !hasUnwrittenText() &&
        ds->insertRow() == ds->recordCount() - 1) {
        ds->Cancel();
        return;
    }
    writeBack();
    ds->MoveBy(-1);
}

void DBGrid::pageBy(int rows)
{
    Dataset* ds = dataset();
    writeBack();
    // The current row keeps its line: the rows shown move by a page with it.
    const int line = std::max(0, ds->recNo() - m_topRow);
    ds->MoveBy(rows);
    m_topRow = ds->recNo() - line;
    syncView();
}

void DBGrid::moveColumn(int column)
{
    if (m_columns.empty())
        return;
    act([&] { setCurrentColumn(column); });
}

void DBGrid::tab(bool backwards)
{
    const int count = columnCount();
    if (count == 0)
        return;
    const int column = currentColumn();
    if (!backwards && column < count - 1) {
        moveColumn(column + 1);
        return;
    }
    if (backwards && column > 0) {
        moveColumn(column - 1);
        return;
    }
    act([&] {
        if (backwards)
            stepUp();
        else
            stepDown();
        hideEditor();
        m_currentLogical = logicalColumn(backwards ? count - 1 : 0);
        ensureColumnVisible(currentColumn());
        viewport()->update();
        GridAccessible::shownChanged(this);
    });
}

void DBGrid::escape()
{
    if (m_editorOpen && m_dirty) {
        m_dirty = false;
        reloadEditor();
        hideEditor();
        return;
    }
    act([&] { dataset()->Cancel(); });
    hideEditor();
}

void DBGrid::insertRow()
{
    Dataset* ds = dataset();
    if (!ds->canModify())
        return;
    act([&] {
        writeBack();
        ds->Insert();
        hideEditor();
    });
}

void DBGrid::deleteRow()
{
    Dataset* ds = dataset();
    if (!ds->canModify() || ds->recNo() < 0)
        return;
    act([&] {
        if (!confirmDelete(this))
            return;
        ds->Delete();
        hideEditor();
    });
}

// ---------------------------------------------------------------- the editor

QLineEdit* DBGrid::editor() const
{
    return m_editor;
}

QAbstractButton* DBGrid::dropDownButton() const
{
    return m_editor->dropDownButton();
}

void DBGrid::writeBack()
{
    writeBackCell(true);
}

void DBGrid::writeBackCell(bool keepFocus)
{
    if (!m_editorOpen || !m_dirty)
        return;
    data::Field* f = currentField();
    if (!f) {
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
        ensureColumnVisible(currentColumn());
        const data::Field* f = currentField();
        m_editorOpen = true;
        m_dirty = false;
        m_editor->setReadOnly(!f || f->isLookup());
        m_gate->showText(f ? f->asString() : QString());
        m_editor->setDropDownVisible(lookupKeyModifiable());
        placeEditor();
        m_editor->show();
        viewport()->update();
    }
    m_editor->setFocus();
    m_gate->selectWhole();
}

void DBGrid::hideEditor()
{
    if (!m_editorOpen)
        return;
    m_editorOpen = false;
    m_dirty = false;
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
    cell.setLeft(std::max(cell.left(), kIndicatorWidth));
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
    m_gate->showText(f ? f->asString() : QString());
    m_dirty = false;
    placeEditor();
}

bool DBGrid::lookupKeyModifiable() const
{
    const data::Field* f = currentField();
    if (!f || !f->isLookup())
        return false;
    const data::Field* key = f->dataset()->findField(f->definition().lookup->sourceField);
    return key && key->canModify();
}

void DBGrid::openLookupList()
{
    if (!lookupKeyModifiable())
        return;
    const data::Field* f = currentField();
    const data::LookupDef& def = *f->definition().lookup;
    Dataset* lookup = def.dataset;
    if (!lookup || !lookup->isActive())
        return;
    const data::Field* lookupKey = lookup->findField(def.keyField);
    data::Field* shown = lookup->findField(def.resultField);
    const data::Field* key = dataset()->findField(def.sourceField);
    if (!lookupKey || !shown || !key)
        return;
    showEditor();
    if (!m_editorOpen)
        return;
    int selected = -1;
    const bool found = act([&] {
        // The lookup dataset goes to the row of the current key, or to its
        // first row when none has it. Lookup datasets are short lists.
        const engine::Value value = key->value();
        const int count = lookup->recordCount();
        int row = count > 0 ? 0 : -1;
        if (!value.isNull()) {
            for (int r = 0; r < count; ++r) {
                if (lookupKey->valueAt(r) == value) {
                    row = r;
                    break;
                }
            }
        }
        if (row >= 0) {
            lookup->MoveTo(row);
            selected = lookup->recNo();
        }
    });
    if (!found)
        return;
    const QRect cell = cellRect(dataset()->recNo(), currentColumn());
    const QRect anchor(viewport()->mapToGlobal(cell.topLeft()), cell.size());
    m_lookupList->setFont(font());
    m_lookupList->popup(lookup, shown, selected, anchor, columnWidth(currentColumn()));
}

void DBGrid::takeLookupRow(int row)
{
    const data::Field* f = currentField();
    if (!f || !f->isLookup())
        return;
    const data::LookupDef& def = *f->definition().lookup;
    Dataset* lookup = def.dataset;
    const data::Field* lookupKey = lookup ? lookup->findField(def.keyField) : nullptr;
    data::Field* key = dataset()->findField(def.sourceField);
    if (!lookupKey || !key)
        return;
    act([&] {
        if (!m_link.requestEdit() || !key->canModify())
            return;
        lookup->MoveTo(row);
        key->setValue(lookupKey->valueAt(lookup->recNo()));
    });
    if (m_editorOpen) {
        m_editor->setFocus();
        m_editor->selectAll();
    }
}

// ---------------------------------------------------------------- painting

void DBGrid::paintEvent(QPaintEvent* event)
{
    QPainter p(viewport());
    const QRect area = event->rect();
    const QPalette& pal = palette();
    const QPalette::ColorGroup group = isEnabled() ? QPalette::Active : QPalette::Disabled;
    p.fillRect(area, pal.color(group, QPalette::Base));
    if (!isActive())
        return;

    QStyleOption option;
    option.initFrom(this);
    const QColor lines =
        QColor::fromRgba(QRgb(style()->styleHint(QStyle::SH_Table_GridLineColor, &option, this)));
    const QColor text = pal.color(group, QPalette::Text);
    const Dataset* ds = dataset();
    const int count = ds->recordCount();
    const int current = ds->recNo();
    const bool focused = isEnabled() && (hasFocus() || m_editor->hasFocus());
    const int width = viewport()->width();

    struct Place
    {
        int x;
        int w;
        const data::Field* field;
        bool current;
    };
    std::vector<Place> places;
    for (int column = 0; column < columnCount(); ++column) {
        const int logical = logicalColumn(column);
        const int x = columnX(logical);
        const int w = m_header->sectionSize(logical);
        if (w <= 0 || x + w <= kIndicatorWidth || x >= width || x > area.right() ||
            x + w <= area.left())
            continue;
        places.push_back({x, w, m_columns[size_t(logical)].field, logical == m_currentLogical});
    }
    const int right = std::min(width, kIndicatorWidth + m_header->length() - m_header->offset());

    const int firstLine = std::max(0, area.top() / m_rowHeight);
    const int lastLine = area.bottom() / m_rowHeight;
    for (int line = firstLine; line <= lastLine; ++line) {
        const int row = m_topRow + line;
        if (row >= count)
            break;
        const int y = line * m_rowHeight;
        const int bottom = y + m_rowHeight - 1;

        p.setClipRect(QRect(kIndicatorWidth, y, width - kIndicatorWidth, m_rowHeight));
        for (const Place& place : places) {
            const QRect cell(place.x, y, place.w - 1, m_rowHeight - 1);
            const bool highlighted = focused && row == current && place.current && !m_editorOpen;
            if (highlighted)
                p.fillRect(cell, pal.color(group, QPalette::Highlight));
            if (place.field) {
                p.setPen(highlighted ? pal.color(group, QPalette::HighlightedText) : text);
                p.drawText(cell.adjusted(2, 0, -2, 0),
                           Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                           place.field->textAt(row));
            }
            p.setPen(lines);
            p.drawLine(cell.right() + 1, y, cell.right() + 1, bottom);
        }
        p.setPen(lines);
        if (right > kIndicatorWidth)
            p.drawLine(kIndicatorWidth, bottom, right - 1, bottom);
        p.setClipping(false);

        if (area.left() < kIndicatorWidth) {
            const QRect mark(0, y, kIndicatorWidth - 1, m_rowHeight - 1);
            p.fillRect(mark, pal.color(group, QPalette::Button));
            p.setPen(lines);
            p.drawLine(kIndicatorWidth - 1, y, kIndicatorWidth - 1, bottom);
            p.drawLine(0, bottom, kIndicatorWidth - 1, bottom);
            if (row == current)
                drawIndicator(p, mark, ds->state(), pal.color(group, QPalette::ButtonText));
        }
    }
}

} // namespace controls
