#pragma once

#include "Guard.h"

#include <QApplication>
#include <QFocusEvent>
#include <QTimer>

#include <utility>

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

// Whether a focus change for this reason leaves a control: the focus stays in
// it while its window is inactive or a menu is open, as when the error box is
// up.
inline bool leavesControl(Qt::FocusReason reason)
{
    return reason != Qt::ActiveWindowFocusReason && reason != Qt::PopupFocusReason;
}

// The rule of every bound control that holds typed text (the edit box, the
// memo, the grid's cell editor): leaving the control writes the text back
// into the field. Runs `write` guarded, so a refused write-back is shown in
// the error box; the control then keeps its text, and `takeBack`, run at the
// next turn of the event loop (while `context` exists), gives it the focus
// again with the whole text selected. When a mouse press moved the focus,
// that press goes no further: a button clicked does not act on the refused
// text as well, and the failure is reported once, not again by the button's
// own write-back. Returns whether the text was written.
template <typename Write, typename TakeBack>
bool writeBackLeaving(Qt::FocusReason reason, QObject* context, Write&& write, TakeBack&& takeBack)
{
    if (guarded(std::forward<Write>(write)))
        return true;
    // The focus moves while QApplication delivers the press, before the
    // press reaches its widget; the application's filters still see it.
    if (reason == Qt::MouseFocusReason)
        new detail::PressDropper;
    QTimer::singleShot(0, context, std::forward<TakeBack>(takeBack));
    return false;
}

// The rule for a control that is its own text box: called from the
// control's focusOutEvent.
template <typename Control> void writeBackOnLeave(Control* control, const QFocusEvent* event)
{
    if (!control->hasUnwrittenText() || !leavesControl(event->reason()))
        return;
    writeBackLeaving(
        event->reason(), control, [control] { control->writeBack(); },
        [control] {
            control->setFocus();
            control->selectAll();
        });
}

} // namespace controls
