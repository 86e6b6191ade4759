#pragma once

#include "Guard.h"

#include <QFocusEvent>
#include <QTimer>

namespace controls {

// Rule of the edit box and the memo: moving the focus to another control
// writes the typed text back into the field. A refused write-back is shown in
// the error box, and the control keeps its text and the focus, with the whole
// text selected. The focus stays in the control while its window is inactive
// or a menu is open, as when that error box is up: that is not leaving it.
// Called from the control's focusOutEvent.
template <typename Control> void writeBackOnLeave(Control* control, const QFocusEvent* event)
{
    if (!control->hasUnwrittenText() || event->reason() == Qt::ActiveWindowFocusReason ||
        event->reason() == Qt::PopupFocusReason)
        return;
    if (!guarded([control] { control->writeBack(); })) {
        QTimer::singleShot(0, control, [control] {
            control->setFocus();
            control->selectAll();
        });
    }
}

} // namespace controls
