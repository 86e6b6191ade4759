/*
 * Builds four tool buttons once and keeps their enabled state in step with the bound dataset. The
 * link's events lead to updateButtons(), which works everything out afresh from the dataset; a
 * click goes the other way, through click() to the dataset, and ends in the same recalculation.
 * Which buttons are shown is held apart from that, in m_shown, and layoutButtons() turns it into
 * positions. The names, buttons and shown flags are all indexed by the Button value.
 */
#include "DBNavigator.h"

#include "Confirm.h"
#include "Dataset.h"
#include "Guard.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmapCache>
#include <QToolButton>

namespace controls {

namespace {

// Must stay in the order of the enumerators. The words are also what setVisibleButtons() accepts
// and visibleButtons() returns.
const char* const kNames[] = {"Insert", "Delete", "Post", "Cancel"};

// The pictures: a plus, a minus, a check mark and a cross.
QPixmap drawPicture(DBNavigator::Button b)
{
    QPixmap pm(16, 16);
    // A new pixmap's content is undefined until it is filled.
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    switch (b) {
    case DBNavigator::Insert:
    case DBNavigator::Delete: {
        p.setPen(QPen(QColor(0x20, 0x20, 0x20), 2.4, Qt::SolidLine, Qt::FlatCap));
        p.drawLine(QPointF(3, 8), QPointF(13, 8));
        if (b == DBNavigator::Insert)
            p.drawLine(QPointF(8, 3), QPointF(8, 13));
        break;
    }
    case DBNavigator::Post: {
        p.setPen(QPen(QColor(0x10, 0x80, 0x20), 2.4, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        QPainterPath path;
        path.moveTo(3, 8.5);
        path.lineTo(6.5, 12);
        path.lineTo(13, 4);
        p.drawPath(path);
        break;
    }
    case DBNavigator::Cancel:
        p.setPen(QPen(QColor(0xb0, 0x18, 0x18), 2.4, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(QPointF(4, 4), QPointF(12, 12));
        p.drawLine(QPointF(12, 4), QPointF(4, 12));
        break;
    }
    // The painter must let go of the pixmap before it is returned.
    p.end();
    return pm;
}

// Each picture is drawn once and shared by every navigator, through the
// application's pixmap cache.
QIcon buttonIcon(DBNavigator::Button b)
{
    const QString key = QStringLiteral("velmora-navigator-%1").arg(int(b));
    QPixmap pm;
    // The cache may drop an entry at any time, so a miss is normal and just draws the picture
    // again.
    if (!QPixmapCache::find(key, &pm)) {
        pm = drawPicture(b);
        QPixmapCache::insert(key, pm);
    }
    return QIcon(pm);
}

} // namespace

DBNavigator::DBNavigator(QWidget* parent) : QWidget(parent)
{
    setFocusPolicy(Qt::NoFocus);
    for (int i = 0; i < 4; ++i) {
        auto* b = new QToolButton(this);
        b->setObjectName(QString::fromLatin1(kNames[i]));
        // Named for assistive technology in English, as the platform's own are.
        b->setAccessibleName(QString::fromLatin1(kNames[i]));
        b->setFocusPolicy(Qt::NoFocus);
        b->setIcon(buttonIcon(Button(i)));
        b->setToolTip(QString());
        b->setAutoRaise(false);
        connect(b, &QToolButton::clicked, this, [this, i] { click(Button(i)); });
        m_buttons[size_t(i)] = b;
    }
    m_link.onActiveChanged = [this] { updateButtons(); };
    m_link.onDataSetChanged = [this] { updateButtons(); };
    m_link.onEditingChanged = [this] { updateButtons(); };
    m_link.onScrolled = [this] { updateButtons(); };
    // No source is bound yet, so this disables all four.
    updateButtons();
}

void DBNavigator::bind(const DataSourceResolver& resolve)
{
    setDataSource(m_sourceName.isEmpty() ? nullptr : resolve(m_sourceName));
}

QString DBNavigator::visibleButtons() const
{
    // Names come in button order, not as they were set: "Post,Insert" reads back as "Insert,Post".
    QStringList names;
    for (int i = 0; i < 4; ++i)
        if (m_shown[size_t(i)])
            names << QString::fromLatin1(kNames[i]);
    return names.join(u',');
}

void DBNavigator::setVisibleButtons(const QString& names)
{
    // Case and surrounding blanks don't matter, and unknown names are ignored: "
    // cancel,INSERT,Foo" shows Insert and Cancel. An empty list hides every button.
    const QStringList list = names.split(u',', Qt::SkipEmptyParts);
    for (int i = 0; i < 4; ++i) {
        m_shown[size_t(i)] = false;
        for (const QString& n : list)
            if (n.trimmed().compare(QString::fromLatin1(kNames[i]), Qt::CaseInsensitive) == 0)
                m_shown[size_t(i)] = true;
        m_buttons[size_t(i)]->setVisible(m_shown[size_t(i)]);
    }
    layoutButtons();
}

void DBNavigator::setVertical(bool vertical)
{
    m_vertical = vertical;
    layoutButtons();
}

void DBNavigator::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    layoutButtons();
}

void DBNavigator::layoutButtons()
{
    // Counts the flags, since QWidget::isVisible() is also false while the bar itself is not on
    // screen.
    int shown = 0;
    for (bool s : m_shown)
        shown += s ? 1 : 0;
    // Also keeps the division below from dividing by zero.
    if (shown == 0)
        return;
    const int extent = m_vertical ? height() : width();
    // Whole pixels only: four buttons in a width of 103 get 25 each, at 0, 25, 50 and 75, and the
    // last 3 pixels stay empty.
    const int each = extent / shown;
    int at = 0;
    for (int i = 0; i < 4; ++i) {
        if (!m_shown[size_t(i)])
            continue;
        if (m_vertical)
            m_buttons[size_t(i)]->setGeometry(0, at, width(), each);
        else
            m_buttons[size_t(i)]->setGeometry(at, 0, each, height());
        at += each;
    }
}

void DBNavigator::updateButtons()
{
    const data::Dataset* ds = m_link.dataset();
    const bool open = ds && ds->isActive();
    // True only with a non-null, open dataset, so the lines below may use ds behind it.
    const bool modifiable = open && ds->canModify();
    m_buttons[Insert]->setEnabled(modifiable);
    m_buttons[Delete]->setEnabled(modifiable && ds->recordCount() > 0);
    m_buttons[Post]->setEnabled(modifiable && ds->isEditing());
    m_buttons[Cancel]->setEnabled(modifiable && ds->isEditing());
}

void DBNavigator::click(Button b)
{
    data::Dataset* ds = m_link.dataset();
    // Callers can come here without a mouse click, so the button's state is checked again; a
    // disabled button does nothing.
    if (!ds || !m_buttons[size_t(b)]->isEnabled())
        return;
    guarded([&] {
        switch (b) {
        case Insert:
            ds->Insert();
            break;
        case Delete:
            if (confirmDelete(this))
                ds->Delete();
            break;
        case Post:
            ds->Post();
            break;
        case Cancel:
            ds->Cancel();
            break;
        }
    });
    // Runs after a failed action or a declined deletion too, as guarded() keeps the failure from
    // leaving this method.
    updateButtons();
}

} // namespace controls
