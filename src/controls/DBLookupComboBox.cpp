#include "DBLookupComboBox.h"

#include "DataSource.h"
#include "Dataset.h"
#include "Field.h"
#include "Guard.h"
#include "LookupComboAccessible.h"
#include "LookupListModel.h"

#include <QKeyEvent>
#include <QListView>
#include <QScopedValueRollback>
#include <QScreen>
#include <QStringListModel>
#include <QStyleOptionComboBox>
#include <QStylePainter>

#include <algorithm>
#include <chrono>
#include <utility>

namespace controls {

namespace {

// Taken from the steady clock, so a change of the system time neither cuts short nor stretches the
// pause that ends a search. Only differences between two readings mean anything.
qint64 monotonicMsecs()
{
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

} // namespace

// The drop-down list: a popup view of the list dataset's rows.
class DBLookupComboBox::DropDownList : public QListView
{
public:
    using QListView::QListView;

    // The height of a row holding one blank, as the view measures its rows.
    int blankRowHeight() const
    {
        const QStringListModel blank({QStringLiteral(" ")});
        // Style and font must be applied before the option is filled, or a list not yet shown
        // would be measured with the wrong ones.
        ensurePolished();
        QStyleOptionViewItem option;
        initViewItemOption(&option);
        return itemDelegate()->sizeHint(option, blank.index(0)).height();
    }
};

DBLookupComboBox::DBLookupComboBox(QWidget* parent) : QWidget(parent), m_clock(monotonicMsecs)
{
    setFocusPolicy(Qt::StrongFocus);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    setAttribute(Qt::WA_Hover);

    m_dataLink.onActiveChanged = [this] { refresh(); };
    m_dataLink.onDataSetChanged = [this] { refresh(); };
    m_dataLink.onScrolled = [this] { refresh(); };
    m_dataLink.onEditingChanged = [this] { refresh(); };
    m_dataLink.onRecordChanged = [this](data::Field* f) {
        // A null field names no single field, so it counts as a possible change of the one shown
        // here.
        if (!f || f == m_dataLink.field())
            refresh();
    };
    // The list dataset's own moves change nothing shown here.
    m_listLink.onActiveChanged = [this] {
        refresh();
        relist();
    };
    m_listLink.onDataSetChanged = [this] {
        refresh();
        relist();
    };
    m_listLink.onRecordChanged = [this](data::Field*) {
        refresh();
        // Changed values need only a repaint; the model is not reset, which leaves the selection
        // and the scroll position alone.
        if (isDroppedDown())
            m_list->viewport()->update();
    };

    m_list = new DropDownList(this);
    m_model = new LookupListModel(m_list);
    m_list->setModel(m_model);
    m_list->setWindowFlags(Qt::Popup);
    // A click on the box that closes the list must not open it again.
    m_list->setAttribute(Qt::WA_NoMouseReplay);
    m_list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_list->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    m_list->setSelectionMode(QAbstractItemView::SingleSelection);
    m_list->setUniformItemSizes(true);
    m_list->setTextElideMode(Qt::ElideNone);
    m_list->installEventFilter(this);
    connect(m_list, &QListView::clicked, this, [this] { takeFromList(); });
}

DBLookupComboBox::~DBLookupComboBox()
{
    // The list filters its events through this box: it goes first, and what
    // it sends while it goes (it hides) is no longer the box's business.
    delete std::exchange(m_list, nullptr);
}

void DBLookupComboBox::bind(const DataSourceResolver& resolve)
{
    // An empty name never reaches the resolver; it clears the link instead.
    setDataSource(m_sourceName.isEmpty() ? nullptr : resolve(m_sourceName));
    setListSource(m_listSourceName.isEmpty() ? nullptr : resolve(m_listSourceName));
}

void DBLookupComboBox::setKeyField(const QString& name)
{
    m_keyFieldName = name;
    refresh();
}

void DBLookupComboBox::setClock(Clock clock)
{
    // An empty function brings the default clock back, so m_clock can be called without a check.
    m_clock = clock ? std::move(clock) : Clock(monotonicMsecs);
}

data::Field* DBLookupComboBox::listKeyField() const
{
    // Looked up on each use: the list dataset's fields go when it closes.
    data::Dataset* list = m_listLink.dataset();
    if (!list || !list->isActive() || m_keyFieldName.isEmpty())
        return nullptr;
    return list->findField(m_keyFieldName);
}

int DBLookupComboBox::rowCount() const
{
    return m_listLink.isActive() ? m_listLink.dataset()->recordCount() : 0;
}

// Gives -1 when the data field, the list's key field or an active data link is lacking. A key
// field from listKeyField() implies an open list dataset, hence no further check before locate().
// Callers take any negative result as "no row".
int DBLookupComboBox::matchingRow() const
{
    const data::Field* dataField = m_dataLink.field();
    if (!dataField || !listKeyField() || !m_dataLink.isActive())
        return -1;
    return m_listLink.dataset()->locate(m_keyFieldName, dataField->value());
}

QString DBLookupComboBox::listRowText(int row) const
{
    const data::Field* shown = m_listLink.field();
    return shown && row >= 0 && row < rowCount() ? shown->textAt(row) : QString();
}

void DBLookupComboBox::refresh()
{
    // Moving the list dataset below reports back here.
    if (m_refreshing)
        return;
    // Reset on every way out, an exception included; a flag left set would stop all later
    // refreshes.
    QScopedValueRollback<bool> busy(m_refreshing, true);
    QString text;
    const int row = matchingRow();
    const data::Field* shown = m_listLink.field();
    // Without a matching row the text stays empty and the list dataset is not moved.
    if (row >= 0 && shown) {
        text = shown->textAt(row);
        data::Dataset* list = m_listLink.dataset();
        // A pending list row is left to whoever is editing it, and a move
        // that fails must not fail the change being shown: the list dataset
        // then simply stays where it is.
        if (list->recNo() != row && !list->isEditing()) {
            try {
                list->MoveTo(row);
            } catch (...) {
            }
        }
    }
    // Many notifications change nothing visible; comparing first spares the repaint and the
    // accessibility notice.
    if (text != m_text) {
        m_text = text;
        update();
        LookupComboAccessible::textChanged(this);
    }
}

// Only tells whether an edit is under way or could be started from browse state; it starts none.
// The edit itself is requested in takeRow().
bool DBLookupComboBox::canChange() const
{
    const data::Field* f = m_dataLink.field();
    if (!f || !m_dataLink.isActive() || !f->canModify())
        return false;
    const data::Dataset* ds = m_dataLink.dataset();
    return ds->isEditing() ||
           (m_dataLink.dataSource()->autoEdit() && ds->state() == data::Dataset::State::Browse);
}

// True only when the key was really handed to the data field. A row out of range, a missing key
// field or a refused edit gives false and leaves the field alone; failures raised on the way pass
// to the caller, so the input handlers call this inside guarded().
bool DBLookupComboBox::takeRow(int row)
{
    const data::Field* key = listKeyField();
    if (!key || row < 0 || row >= rowCount())
        return false;
    // Read before the edit: an edit that starts an insert finishes the list
    // dataset's pending row, which may move its rows.
    const engine::Value value = key->valueAt(row);
    if (!m_dataLink.requestEdit())
        return false;
    // Fetched after the edit request and checked again, so that no field pointer from before the
    // request is used.
    data::Field* target = m_dataLink.field();
    if (!target)
        return false;
    target->setValue(value);
    return true;
}

void DBLookupComboBox::step(int delta)
{
    const int count = rowCount();
    if (count == 0)
        return;
    const int current = matchingRow();
    // Without a matching row either arrow key takes row 0. Otherwise the step stops at the ends:
    // with 5 rows, Down on row 4 gives 5 and is dropped rather than wrapped round.
    const int target = current < 0 ? 0 : current + delta;
    if (target < 0 || target >= count)
        return;
    takeRow(target);
}

// Each character extends the search text, and the first row from the top that begins with it,
// ignoring case, is taken. A character that finds no row is dropped: after "a", a failing "b"
// leaves "a", so a following "c" looks for "ac".
void DBLookupComboBox::search(const QString& typed)
{
    const data::Field* shown = m_listLink.field();
    if (!shown || !engine::isTextKind(shown->kind()) || !canChange())
        return;
    for (const QChar c : typed) {
        const qint64 now = m_clock();
        // The first character has no earlier time to compare with, which is what m_typedBefore
        // guards.
        if (m_typedBefore && now - m_lastTyped > kSearchPauseMs)
            m_search.clear();
        m_typedBefore = true;
        m_lastTyped = now;
        // At full length further characters are ignored, yet their time has been noted above, so
        // the pause is counted from them too.
        if (m_search.size() >= kMaxSearchLength)
            continue;
        const QString extended = m_search + c;
        const QString wanted = extended.toCaseFolded();
        // Counted anew for each character, since taking a row for the previous one may have
        // changed the list.
        const int count = rowCount();
        for (int row = 0; row < count; ++row) {
            if (shown->textAt(row).toCaseFolded().startsWith(wanted)) {
                // The search grows only when the row was taken; a refused one ends the scan as
                // well, without trying later matches.
                if (takeRow(row))
                    m_search = extended;
                break;
            }
        }
    }
}

QListView* DBLookupComboBox::dropDownList() const
{
    return m_list;
}

bool DBLookupComboBox::isDroppedDown() const
{
    return m_list && m_list->isVisible();
}

void DBLookupComboBox::dropDown()
{
    const data::Field* shown = m_listLink.field();
    if (isDroppedDown() || !shown)
        return;
    m_model->reset(m_listLink.dataset(), LookupListModel::byField(shown));
    placeList();
    const int current = markCurrentRow();
    m_list->show();
    if (current >= 0)
        m_list->scrollTo(m_model->index(current), QAbstractItemView::PositionAtTop);
    m_list->setFocus(Qt::PopupFocusReason);
    update();
}

void DBLookupComboBox::relist()
{
    if (!isDroppedDown())
        return;
    const data::Field* shown = m_listLink.field();
    m_model->reset(m_listLink.dataset(), LookupListModel::byField(shown));
    markCurrentRow();
}

int DBLookupComboBox::markCurrentRow()
{
    const int current = matchingRow();
    if (current >= 0)
        m_list->setCurrentIndex(m_model->index(current));
    else if (m_model->rowCount() > 0)
        // No row holds the key: the first is highlighted, not selected.
        m_list->selectionModel()->setCurrentIndex(m_model->index(0), QItemSelectionModel::NoUpdate);
    return current;
}

void DBLookupComboBox::closeUp()
{
    if (!isDroppedDown())
        return;
    m_list->hide();
    update();
}

void DBLookupComboBox::takeFromList()
{
    // The highlighted row is taken: the list's current row, which it shows
    // as chosen also when it opened on a key that matches no row and only
    // its first row is current.
    const QModelIndex current = m_list->currentIndex();
    const int row = current.isValid() ? current.row() : -1;
    closeUp();
    if (row >= 0)
        guarded([&] { takeRow(row); });
}

int DBLookupComboBox::listRowHeight() const
{
    // Every row has the height of the first; an empty list is measured with
    // a blank row so that it is as high as a full one.
    if (m_model->rowCount() > 0)
        return m_list->sizeHintForRow(0);
    return m_list->blankRowHeight();
}

void DBLookupComboBox::placeList()
{
    const int count = m_model->rowCount();
    // An empty list gets the full kDropDownRows of blank rows; a short one is only as high as its
    // rows need.
    const int rows = count == 0 ? kDropDownRows : std::min(count, kDropDownRows);
    const int height = rows * listRowHeight() + 2 * m_list->frameWidth();
    const int width = this->width();

    QPoint at = mapToGlobal(QPoint(0, this->height()));
    const QScreen* where = screen();
    if (where) {
        // QRect's bottom() and right() are the last pixels inside, hence the + 1. On a screen 1080
        // high, a box from 1020 to 1040 with a list 62 high would reach 1102, so the list goes
        // above, at 958. If it fits neither way it stays below.
        const QRect room = where->availableGeometry();
        const int top = mapToGlobal(QPoint(0, 0)).y();
        if (at.y() + height > room.bottom() + 1 && top - height >= room.top())
            at.setY(top - height);
        // Keeps the list within the screen's sides. The inner max() holds the upper bound at or
        // above the lower one, as std::clamp requires, when the box is wider than the screen; the
        // list then starts at the left edge.
        at.setX(std::clamp(at.x(), room.left(), std::max(room.left(), room.right() + 1 - width)));
    }
    m_list->setGeometry(QRect(at, QSize(width, height)));
}

void DBLookupComboBox::initStyleOption(QStyleOptionComboBox* option) const
{
    option->initFrom(this);
    option->editable = false;
    option->frame = true;
    option->currentText = m_text;
    option->subControls = QStyle::SC_All;
    // The focus highlight is left out while the list is open; the pressed arrow is drawn instead.
    if (isDroppedDown()) {
        option->state |= QStyle::State_On;
        option->activeSubControls = QStyle::SC_ComboBoxArrow;
    } else if (hasFocus()) {
        option->state |= QStyle::State_Selected;
    }
}

QSize DBLookupComboBox::sizeHint() const
{
    QStyleOptionComboBox option;
    initStyleOption(&option);
    const QFontMetrics fm = fontMetrics();
    const QSize contents(fm.horizontalAdvance(QLatin1Char('x')) * 16, fm.height());
    return style()->sizeFromContents(QStyle::CT_ComboBox, &option, contents, this);
}

QSize DBLookupComboBox::minimumSizeHint() const
{
    QStyleOptionComboBox option;
    initStyleOption(&option);
    const QFontMetrics fm = fontMetrics();
    const QSize contents(fm.horizontalAdvance(QLatin1Char('x')) * 4, fm.height());
    return style()->sizeFromContents(QStyle::CT_ComboBox, &option, contents, this);
}

void DBLookupComboBox::paintEvent(QPaintEvent*)
{
    QStylePainter painter(this);
    QStyleOptionComboBox option;
    initStyleOption(&option);
    painter.drawComplexControl(QStyle::CC_ComboBox, option);
    painter.drawControl(QStyle::CE_ComboBoxLabel, option);
}

void DBLookupComboBox::keyPressEvent(QKeyEvent* event)
{
    // Arrow keys on the keypad carry this modifier and should act like the others.
    const Qt::KeyboardModifiers mods = event->modifiers() & ~Qt::KeypadModifier;
    const int key = event->key();
    const bool upOrDown = key == Qt::Key_Up || key == Qt::Key_Down;
    if (upOrDown && mods == Qt::AltModifier) {
        dropDown();
        return;
    }
    if (upOrDown && mods == Qt::NoModifier) {
        guarded([&] { step(key == Qt::Key_Up ? -1 : 1); });
        return;
    }
    // Forgets the typed search only; the field keeps its value.
    if (key == Qt::Key_Backspace && mods == Qt::NoModifier) {
        m_search.clear();
        return;
    }
    if (key == Qt::Key_Escape) {
        // Esc also belongs to the window (a dialog's cancel), so it goes on.
        m_search.clear();
        event->ignore();
        return;
    }
    const QString typed = event->text();
    // Shift is allowed, for capitals; combinations with Ctrl, Alt or Meta go on to the base class.
    // A blank is printable and so joins the search.
    if (!typed.isEmpty() && typed.at(0).isPrint() &&
        !(mods & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier))) {
        guarded([&] { search(typed); });
        return;
    }
    QWidget::keyPressEvent(event);
}

void DBLookupComboBox::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) {
        QWidget::mousePressEvent(event);
        return;
    }
    if (isDroppedDown())
        closeUp();
    else
        dropDown();
}

void DBLookupComboBox::focusInEvent(QFocusEvent* event)
{
    QWidget::focusInEvent(event);
    update();
}

void DBLookupComboBox::focusOutEvent(QFocusEvent* event)
{
    QWidget::focusOutEvent(event);
    update();
}

void DBLookupComboBox::changeEvent(QEvent* event)
{
    switch (event->type()) {
    case QEvent::EnabledChange:
        if (!isEnabled())
            closeUp();
        update();
        break;
    case QEvent::FontChange:
    // Both size hints are computed from the font and the style, so the layout has to ask again.
    case QEvent::StyleChange:
        updateGeometry();
        break;
    default:
        break;
    }
    QWidget::changeEvent(event);
}

bool DBLookupComboBox::eventFilter(QObject* watched, QEvent* event)
{
    if (watched != m_list)
        return QWidget::eventFilter(watched, event);
    switch (event->type()) {
    case QEvent::KeyPress: {
        auto* key = static_cast<QKeyEvent*>(event);
        const Qt::KeyboardModifiers mods = key->modifiers() & ~Qt::KeypadModifier;
        const bool upOrDown = key->key() == Qt::Key_Up || key->key() == Qt::Key_Down;
        if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter ||
            (upOrDown && mods == Qt::AltModifier)) {
            takeFromList();
            return true;
        }
        if (key->key() == Qt::Key_Escape) {
            closeUp();
            return true;
        }
        // With no row selected (the key matches none), the list still has a
        // current row, its first, and Down would step past it: the first
        // arrow key selects the first row.
        if (upOrDown && mods == Qt::NoModifier && m_model->rowCount() > 0 &&
            !m_list->selectionModel()->hasSelection()) {
            m_list->setCurrentIndex(m_model->index(0));
            return true;
        }
        break;
    }
    case QEvent::Hide:
        // Closed by a click elsewhere: the arrow is drawn released again.
        // Nothing may reach the list dataset once the list is closed.
        m_model->reset(nullptr, {});
        update();
        break;
    default:
        break;
    }
    return QWidget::eventFilter(watched, event);
}

} // namespace controls
