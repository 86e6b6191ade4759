#include "BusyCursor.h"

#include <QApplication>
#include <QCursor>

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

} // namespace controls
