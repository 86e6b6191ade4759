#include "BusyCursor.h"

#include <QApplication>
#include <QCursor>
#include <QWidget>

namespace controls {

namespace {

std::function<void(bool)>& observer()
{
    static std::function<void(bool)> o;
    return o;
}

} // namespace

void setBusyObserver(std::function<void(bool)> o)
{
    observer() = std::move(o);
}

void showBusy(bool busy)
{
    // The override reaches every window of the platform at once.
    if (busy)
        QApplication::setOverrideCursor(Qt::WaitCursor);
    else
        QApplication::restoreOverrideCursor();
    if (observer())
        observer()(busy);
}

void paintWhileBusy()
{
    // A paint that waits (its window read rows) is not painted into again.
    const QWidgetList widgets = QApplication::allWidgets();
    for (const QWidget* w : widgets)
        if (w->testAttribute(Qt::WA_WState_InPaintEvent))
            return;
    // The repaints asked for, and only those: other posted events, timers
    // and the window system's input stay queued.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::UpdateRequest);
}

} // namespace controls
