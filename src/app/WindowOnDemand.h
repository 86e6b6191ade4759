#pragma once

#include <functional>
#include <utility>

// The variable that names one of the program's windows (fAddStud, fEvents,
// ...) when the window is made the first time it is used rather than at
// start: it reads as the window's pointer, and reading it makes the window
// once the program allows it.
//
// Null until the program gives it a maker (program::createWindows does), and
// null again once the window is destroyed or the maker withdrawn: a window is
// made at most once per maker. While the maker runs the variable is still
// null, as a pointer assigned from `new` would be.
template <typename Window> class WindowOnDemand
{
public:
    WindowOnDemand() = default;
    WindowOnDemand(const WindowOnDemand&) = delete;
    WindowOnDemand& operator=(const WindowOnDemand&) = delete;

    // The window, made now when a maker is set and it was not made yet.
    Window* get()
    {
        if (!m_window && m_make)
            m_window = std::exchange(m_make, nullptr)();
        return m_window;
    }
    operator Window*() { return get(); }
    Window* operator->() { return get(); }

    // The window if it has been made; never makes it.
    Window* made() const { return m_window; }

    // A window made elsewhere (or none); withdraws the maker.
    WindowOnDemand& operator=(Window* window)
    {
        m_make = nullptr;
        m_window = window;
        return *this;
    }

    // The window is made by `make` the first time it is read.
    void makeOnDemand(std::function<Window*()> make)
    {
        m_window = nullptr;
        m_make = std::move(make);
    }

    // Called as `window` is destroyed: the variable no longer names it, and
    // no other window is made in its place.
    void forget(const Window* window)
    {
        if (m_window == window) {
            m_window = nullptr;
            m_make = nullptr;
        }
    }

private:
    Window* m_window = nullptr;
    std::function<Window*()> m_make;
};
