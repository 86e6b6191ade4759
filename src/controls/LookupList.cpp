#include "LookupList.h"

#include "Field.h"
#include "LookupListModel.h"

#include <QKeyEvent>
#include <QListView>
#include <QScreen>
#include <QVBoxLayout>

namespace controls {

LookupList::LookupList(QWidget* parent)
    : QFrame(parent, Qt::Popup), m_view(new QListView(this)), m_model(new LookupListModel(this))
{
    setFrameStyle(QFrame::Box | QFrame::Plain);
    setLineWidth(1);
    // The click that closes the list on the drop-down button must not open it again.
    setAttribute(Qt::WA_NoMouseReplay);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_view);
    m_view->setModel(m_model);
    m_view->setFrameStyle(QFrame::NoFrame);
    // Lets the view take the size of all rows from one, so that opening a long list does not
    // measure each of them.
    m_view->setUniformItemSizes(true);
    m_view->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_view->setSelectionMode(QAbstractItemView::SingleSelection);
    m_view->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_view->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    m_view->setTextElideMode(Qt::ElideNone);
    m_view->installEventFilter(this);
    setFocusProxy(m_view);
    connect(m_view, &QListView::clicked, this, [this](const QModelIndex& index) {
        m_view->setCurrentIndex(index);
        take();
    });
}

LookupList::~LookupList() = default;

int LookupList::rowHeight() const
{
    return fontMetrics().height() + 4;
}

void LookupList::popup(const data::LookupDef& lookup, int selected, const QRect& anchor, int width)
{
    m_model->reset(
        lookup.dataset, [lookup](int row) { return lookup.rowText(row); }, rowHeight());
    const int rows = m_model->rowCount();
    if (selected >= 0 && selected < rows) {
        const QModelIndex index = m_model->index(selected);
        m_view->setCurrentIndex(index);
        m_view->scrollTo(index, QAbstractItemView::PositionAtTop);
    }
    const int height = kVisibleRows * rowHeight() + 2 * frameWidth();
    QPoint at = anchor.bottomLeft() + QPoint(0, 1);
    const QScreen* screen = QWidget::screen();
    if (const QWidget* p = parentWidget())
        screen = p->screen();
    if (screen) {
        const QRect room = screen->availableGeometry();
        if (at.y() + height > room.bottom() + 1 && anchor.top() - height >= room.top())
            at.setY(anchor.top() - height);
        if (at.x() + width > room.right() + 1)
            at.setX(qMax(room.left(), room.right() + 1 - width));
    }
    setGeometry(QRect(at, QSize(width, height)));
    show();
    m_view->setFocus(Qt::PopupFocusReason);
}

int LookupList::selectedRow() const
{
    const QModelIndex index = m_view->currentIndex();
    return index.isValid() ? index.row() : -1;
}

void LookupList::take()
{
    // The row must be read before hide(), because hideEvent() empties the model and the current
    // index goes with it.
    const int row = selectedRow();
    hide();
    if (row >= 0)
        emit taken(row);
}

bool LookupList::eventFilter(QObject* watched, QEvent* event)
{
    // The view has the focus, so its keys pass here before it acts on them. Up and Down without
    // Alt go on to the view and move the selection.
    if (watched == m_view && event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        const bool alt = key->modifiers() & Qt::AltModifier;
        switch (key->key()) {
        case Qt::Key_Return:
        case Qt::Key_Enter:
            take();
            return true;
        case Qt::Key_Up:
        case Qt::Key_Down:
            if (alt) {
                take();
                return true;
            }
            break;
        case Qt::Key_Escape:
            hide();
            return true;
        default:
            break;
        }
    }
    return QFrame::eventFilter(watched, event);
}

void LookupList::hideEvent(QHideEvent* event)
{
    QFrame::hideEvent(event);
    // Nothing may reach the dataset once the list is closed.
    m_model->reset(nullptr, {}, rowHeight());
}

} // namespace controls
