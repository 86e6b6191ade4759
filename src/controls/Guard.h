#pragma once

#include <QObject>

#include <exception>
#include <type_traits>
#include <utility>

namespace controls {

// Runs one handler. A failure it raises stops it there and is shown in the
// error box before it can cross a frame of Qt's; the program goes on.
// Returns whether the handler ran to its end.
template <typename F> bool guarded(F&& handler);

void reportFailure(const std::exception& failure); // the error box
void reportUnknownFailure();

template <typename F> bool guarded(F&& handler)
{
    try {
        std::forward<F>(handler)();
        return true;
    } catch (const std::exception& e) {
        reportFailure(e);
    } catch (...) {
        reportUnknownFailure();
    }
    return false;
}

// Connects a signal to a handler that runs guarded. The handler may take the
// signal's arguments or none.
template <typename Sender, typename Signal, typename F>
QMetaObject::Connection onSignal(Sender* sender, Signal signal, QObject* context, F handler)
{
    return QObject::connect(sender, signal, context, [handler](auto&&... args) {
        guarded([&] {
            if constexpr (std::is_invocable_v<const F&, decltype(args)...>)
                handler(std::forward<decltype(args)>(args)...);
            else
                handler();
        });
    });
}

} // namespace controls
