/*
 * Records where each listed control stands when the object is made, then works out its rectangle
 * from that record again on every resize of the window. Nothing accumulates between resizes, so
 * shrinking back to the design size restores the layout exactly.
 */
#include "Anchors.h"

#include <QEvent>
#include <QWidget>

#include <algorithm>
#include <stdexcept>

namespace controls {

Anchors::Anchors(QWidget* window, std::initializer_list<AnchoredControl> controls)
    : QObject(window), m_window(window), m_designSize(window->size())
{
    for (const AnchoredControl& c : controls) {
        auto* control = window->findChild<QWidget*>(QString::fromUtf8(c.name));
        if (!control)
            throw std::logic_error(std::string("anchors: no control named ") + c.name + " in " +
                                   window->objectName().toStdString());
        m_controls.push_back({control, control->geometry(), c.edges});
    }
    window->setMinimumSize(m_designSize);
    window->installEventFilter(this);
}

bool Anchors::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_window && event->type() == QEvent::Resize)
        place();
    return QObject::eventFilter(watched, event);
}

void Anchors::place()
{
    // A window the system makes smaller than its minimum leaves every control
    // at its design place rather than squeezing it.
    const int dx = std::max(0, m_window->width() - m_designSize.width());
    const int dy = std::max(0, m_window->height() - m_designSize.height());
    for (const Placed& p : m_controls) {
        // The pointer turns null once the control is deleted, so its entry is passed over.
        if (!p.control)
            continue;
        // With dx = 30, a control 100 wide at left 20 becomes 130 wide if both side edges are
        // kept, or moves to left 50 if only the right one is.
        QRect r = p.design;
        if (p.edges & AnchorRight) {
            if (p.edges & AnchorLeft)
                r.setWidth(r.width() + dx);
            else
                r.moveLeft(r.left() + dx);
        }
        if (p.edges & AnchorBottom) {
            if (p.edges & AnchorTop)
                r.setHeight(r.height() + dy);
            else
                r.moveTop(r.top() + dy);
        }
        p.control->setGeometry(r);
    }
}

} // namespace controls
