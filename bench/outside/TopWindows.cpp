/*
 * Finds top-level windows by asking the X server for the root's children, and acts on them with
 * plain X requests. find() runs a WindowQuery over shown(), reading title and geometry afresh for
 * each window, and waitFor() repeats it until a match or the time-out. focus(), move() and close()
 * sync, so the server has handled the request when they return.
 */
#include "TopWindows.h"

#include <X11/Xatom.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <thread>

bool WindowQuery::matches(const std::string& name, const Rect& geometry, Window window) const {
    return name == title && geometry.w >= minWidth && geometry.h >= minHeight &&
           std::find(except.begin(), except.end(), window) == except.end();
}

std::vector<Window> TopWindows::shown() const {
    Window root = 0, parent = 0;
    Window* children = nullptr;
    unsigned count = 0;
    std::vector<Window> out;
    if (!XQueryTree(m_display, DefaultRootWindow(m_display), &root, &parent, &children, &count))
        return out;
    for (unsigned i = 0; i < count; ++i) {
        XWindowAttributes a;
        // Windows that are unmapped or take input without drawing are left out. XQueryTree lists
        // children bottom to top, an order find() relies on.
        if (XGetWindowAttributes(m_display, children[i], &a) && a.map_state == IsViewable &&
            a.c_class == InputOutput)
            out.push_back(children[i]);
    }
    if (children)
        XFree(children);
    return out;
}

std::string TopWindows::title(Window window) const {
    // Qt writes the title in UTF-8 to _NET_WM_NAME, and to WM_NAME as it can.
    const Atom netName = XInternAtom(m_display, "_NET_WM_NAME", False);
    const Atom utf8 = XInternAtom(m_display, "UTF8_STRING", False);
    Atom type = 0;
    int format = 0;
    unsigned long items = 0, after = 0;
    unsigned char* data = nullptr;
    std::string out;
    // The length counts 32-bit units, so up to 4096 bytes of title are read.
    if (XGetWindowProperty(m_display, window, netName, 0, 1024, False, utf8, &type, &format, &items,
                           &after, &data) == Success &&
        data && type == utf8) {
        out.assign(reinterpret_cast<char*>(data), items);
        XFree(data);
        return out;
    }
    // A property of another type can still come with a buffer, which has to be freed before
    // WM_NAME is tried.
    if (data)
        XFree(data);
    char* name = nullptr;
    if (XFetchName(m_display, window, &name) && name) {
        out = name;
        XFree(name);
    }
    return out;
}

// X gives the outer corner of the border, while width and height leave the border out: a window at
// x 100 with a border of 2 has its content at 102.
Rect TopWindows::geometry(Window window) const {
    XWindowAttributes a;
    if (!XGetWindowAttributes(m_display, window, &a))
        return {};
    // A child of the root: its place is in root coordinates already.
    return {a.x + a.border_width, a.y + a.border_width, a.width, a.height};
}

Window TopWindows::find(const WindowQuery& query) const {
    const std::vector<Window> windows = shown();
    // From the end, so that the topmost of several matches wins.
    for (auto w = windows.rbegin(); w != windows.rend(); ++w) {
        if (query.matches(title(*w), geometry(*w), *w))
            return *w;
    }
    return 0;
}

Window TopWindows::waitFor(const WindowQuery& query, int timeoutMs) const {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        // Searching before looking at the clock gives at least one try, even with a time-out of 0.
        if (const Window w = find(query))
            return w;
        if (std::chrono::steady_clock::now() > deadline)
            return 0;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

void TopWindows::focus(Window window) {
    XRaiseWindow(m_display, window);
    XSetInputFocus(m_display, window, RevertToParent, CurrentTime);
    XSync(m_display, False);
}

void TopWindows::move(Window window, int x, int y) {
    XMoveWindow(m_display, window, x, y);
    XSync(m_display, False);
}

// A request the program may answer late or decline: on return the window can still be open.
void TopWindows::close(Window window) {
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = XInternAtom(m_display, "WM_PROTOCOLS", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = long(XInternAtom(m_display, "WM_DELETE_WINDOW", False));
    event.xclient.data.l[1] = CurrentTime;
    XSendEvent(m_display, window, False, NoEventMask, &event);
    XSync(m_display, False);
}

Window windowArgument(const TopWindows& windows, const std::string& text, int timeoutMs) {
    // An id is taken as it stands, without a wait or a check that the window is shown; the
    // time-out serves titles, where least sizes of 0 leave the title alone to decide.
    if (text.rfind("0x", 0) == 0)
        return Window(std::strtoul(text.c_str(), nullptr, 16));
    return windows.waitFor(WindowQuery{text, 0, 0, {}}, timeoutMs);
}
