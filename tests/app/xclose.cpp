// xclose NAME [SECONDS]: asks the top-level window named NAME on $DISPLAY to
// close, as a window manager's close box does: a WM_DELETE_WINDOW client
// message. Under a bare X server there is no window manager to do it.
//
// Waits up to SECONDS (default 10) for a viewable window of that name that
// takes part in WM_DELETE_WINDOW. Exit status: 0 sent, 1 no such window,
// 2 bad arguments or no display.

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace {

std::optional<std::string> textProperty(Display* display, Window window, Atom property)
{
    Atom type = None;
    int format = 0;
    unsigned long count = 0;
    unsigned long after = 0;
    unsigned char* data = nullptr;
    if (XGetWindowProperty(display, window, property, 0, 1024, False, AnyPropertyType, &type,
                           &format, &count, &after, &data) != Success ||
        type == None || format != 8) {
        if (data)
            XFree(data);
        return std::nullopt;
    }
    std::string text(reinterpret_cast<const char*>(data), count);
    XFree(data);
    return text;
}

// The window's title as UTF-8: _NET_WM_NAME when set, else WM_NAME.
std::optional<std::string> windowName(Display* display, Window window)
{
    static const Atom netWmName = XInternAtom(display, "_NET_WM_NAME", False);
    if (auto name = textProperty(display, window, netWmName))
        return name;
    return textProperty(display, window, XA_WM_NAME);
}

bool isViewable(Display* display, Window window)
{
    XWindowAttributes attributes;
    return XGetWindowAttributes(display, window, &attributes) && attributes.map_state == IsViewable;
}

bool takesDeleteWindow(Display* display, Window window, Atom deleteWindow)
{
    Atom* protocols = nullptr;
    int count = 0;
    if (!XGetWMProtocols(display, window, &protocols, &count))
        return false;
    bool found = false;
    for (int i = 0; i < count; ++i)
        found = found || protocols[i] == deleteWindow;
    XFree(protocols);
    return found;
}

// Depth-first over the tree below `window`; a window manager would reparent
// top-level windows, so they are not only the root's children.
void collect(Display* display, Window window, const std::string& name, Atom deleteWindow,
             std::vector<Window>& found)
{
    Window root = 0;
    Window parent = 0;
    Window* children = nullptr;
    unsigned int count = 0;
    if (!XQueryTree(display, window, &root, &parent, &children, &count))
        return;
    for (unsigned int i = 0; i < count; ++i) {
        const Window child = children[i];
        if (windowName(display, child) == name && isViewable(display, child) &&
            takesDeleteWindow(display, child, deleteWindow))
            found.push_back(child);
        collect(display, child, name, deleteWindow, found);
    }
    if (children)
        XFree(children);
}

int ignoreErrors(Display*, XErrorEvent*)
{
    // Windows may vanish while the tree is walked; such a window is skipped.
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 2 || argc > 3) {
        std::fprintf(stderr, "usage: xclose NAME [SECONDS]\n");
        return 2;
    }
    const std::string name = argv[1];
    const double seconds = argc == 3 ? std::atof(argv[2]) : 10.0;

    Display* display = XOpenDisplay(nullptr);
    if (!display) {
        std::fprintf(stderr, "xclose: cannot open display\n");
        return 2;
    }
    XSetErrorHandler(ignoreErrors);
    const Atom protocols = XInternAtom(display, "WM_PROTOCOLS", False);
    const Atom deleteWindow = XInternAtom(display, "WM_DELETE_WINDOW", False);

    const auto deadline = std::chrono::steady_clock::now() +
                          std::chrono::milliseconds(static_cast<long>(seconds * 1000));
    std::vector<Window> windows;
    for (;;) {
        windows.clear();
        collect(display, DefaultRootWindow(display), name, deleteWindow, windows);
        if (!windows.empty() || std::chrono::steady_clock::now() >= deadline)
            break;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    if (windows.empty()) {
        std::fprintf(stderr, "xclose: no window named \"%s\"\n", name.c_str());
        XCloseDisplay(display);
        return 1;
    }

    for (Window window : windows) {
        XEvent event{};
        event.xclient.type = ClientMessage;
        event.xclient.window = window;
        event.xclient.message_type = protocols;
        event.xclient.format = 32;
        event.xclient.data.l[0] = static_cast<long>(deleteWindow);
        event.xclient.data.l[1] = CurrentTime;
        XSendEvent(display, window, False, NoEventMask, &event);
    }
    XSync(display, False);
    XCloseDisplay(display);
    return 0;
}
