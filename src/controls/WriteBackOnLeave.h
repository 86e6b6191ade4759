#pragma once

#include "Guard.h"

#include <QApplication>
#include <QFocusEvent>
#include <QTimer>

namespace controls {

namespace detail {

// Eats the one mouse press that is on its way to where the focus went, and
// goes away at the next turn of the event loop whether one came or not.
class PressDropper : public QObject
{
public:
    PressDropper()
    {
        QCoreApplication::instance()->installEventFilter(this);
        QTimer::singleShot(0, this, &QObject::deleteLater);
    }

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() != QEvent::MouseButtonPress &&
            event->type() != QEvent::MouseButtonDblClick)
            return false;
        QCoreApplication::instance()->removeEventFilter(this);
        deleteLater();
        return true;
    }
};

} // namespace detail

// Rule of the edit box and the memo: moving the focus to another control
// writes the typed text back into the field. A refused write-back is shown in
// the error box, and the control keeps its text and the focus, with the whole
// text selected. When a mouse press moved the focus, that press goes no
// further: a button clicked does not act on the refused text as well, and
// the failure is reported once, not again by the button's own write-back. The
// focus stays in the control while its window is inactive or a menu is open,
// as when that error box is up: that is not leaving it.
// Called from the control's focusOutEvent.
template <typename Control> void writeBackOnLeave(Control* control, const QFocusEvent* event)
{
    if (!control->hasUnwrittenText() || event->reason() == Qt::ActiveWindowFocusReason ||
        event->reason() == Qt::PopupFocusReason)
        return;
    if (!guarded([control] { control->writeBack(); })) {
        // The focus moves while QApplication delivers the press, before the
        // press reaches its widget; the application's filters still see it.
        if (event->reason() == Qt::MouseFocusReason)
            new detail::PressDropper;
        QTimer::singleShot(0, control, [control] {
            control->setFocus();
            control->selectAll();
        });
    }
}

} // namespace controls
