#pragma once

// The top-level windows of the display, found by their titles. There is no window manager on
// the benchmark's display: the program's windows are children of the root window, and what a
// window manager does for the user (give a window the keyboard focus, move it, close it) is done
// here the same way a window manager does it.
#include "ScreenGrab.h"

#include <X11/Xlib.h>

#include <string>
#include <vector>

// What picks a window: its title exactly, and optionally a least size and windows to pass over
// (several windows of a program may share one title).
struct WindowQuery {
    std::string title;
    int minWidth = 0, minHeight = 0;
    std::vector<Window> except;

    bool matches(const std::string& title, const Rect& geometry, Window window) const;
};

class TopWindows {
public:
    explicit TopWindows(Display* display) : m_display(display) {}

    // The shown top-level windows, topmost last.
    std::vector<Window> shown() const;
    std::string title(Window window) const;
    // Where the window stands on the screen; empty when it is gone.
    Rect geometry(Window window) const;
    // The topmost shown window the query picks, or 0.
    Window find(const WindowQuery& query) const;
    // Waits (polling every 20 ms) up to timeoutMs for a window the query picks.
    Window waitFor(const WindowQuery& query, int timeoutMs) const;

    void focus(Window window);
    void move(Window window, int x, int y);
    // As a window's close button: the program is asked, through WM_DELETE_WINDOW.
    void close(Window window);

private:
    Display* m_display;
};

// "0x1a00007" or a title.
Window windowArgument(const TopWindows& windows, const std::string& text, int timeoutMs);
