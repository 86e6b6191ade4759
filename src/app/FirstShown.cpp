/*
 * Runs a callback once from the event loop after a window's first expose, through an event filter
 * that is a child of the context and deletes itself afterwards.
 */
#include "FirstShown.h"

#include <QEvent>
#include <QObject>
#include <QPointer>
#include <QTimer>
#include <QWindow>

namespace {

class FirstExpose : public QObject
{
public:
    FirstExpose(QWindow* window, QObject* context, std::function<void()> then)
        : QObject(context), m_window(window), m_then(std::move(then))
    {
        window->installEventFilter(this);
    }

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched == m_window && event->type() == QEvent::Expose && m_window->isExposed()) {
            m_window->removeEventFilter(this);
            // After the expose, and so the paint it asks for, is handled.
            QTimer::singleShot(0, this, [this] {
                // Moved to a local first: the callback may destroy the context, and with it this
                // child object and m_then, while still running.
                const std::function<void()> then = std::move(m_then);
                deleteLater();
                then();
            });
        }
        return false;
    }

private:
    QPointer<QWindow> m_window;
    std::function<void()> m_then;
};

} // namespace

void whenFirstShown(QWindow* window, QObject* context, std::function<void()> then)
{
    if (window->isExposed()) {
        // Queued even for an exposed window, so the caller gets control back before the callback
        // runs.
        QTimer::singleShot(0, context, std::move(then));
        return;
    }
    new FirstExpose(window, context, std::move(then));
}
