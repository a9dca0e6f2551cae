#pragma once

// A rectangle of the screen, read from the X server as the user sees it: the root window's
// pixels, whatever window shows there. Through MIT-SHM where the server offers it (the pixels
// come back in shared memory, no copy through the socket), else with XGetImage.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

struct Rect {
    int x = 0, y = 0, w = 0, h = 0;

    bool empty() const { return w <= 0 || h <= 0; }
    Rect intersected(const Rect& o) const;
    std::string text() const; // "WxH+X+Y", as X tools write a geometry
};

// "X,Y,W,H"
std::optional<Rect> parseRect(const std::string& text);

class ScreenGrab {
public:
    ScreenGrab(Display* display, Rect rect);
    ~ScreenGrab();
    ScreenGrab(const ScreenGrab&) = delete;
    ScreenGrab& operator=(const ScreenGrab&) = delete;

    // Reads the rectangle now; false when the server refused.
    bool grab();
    // Paints the parts of the last grab under these rectangles black, so that what changes there
    // (a blinking text cursor) is no change.
    void blank(const std::vector<Rect>& masks);
    // The last grab, row by row without padding.
    std::vector<uint8_t> pixels() const { return pixelsOf(m_rect); }
    // The part of the last grab under a rectangle of the screen (inside the grab's).
    std::vector<uint8_t> pixelsOf(const Rect& part) const;
    // Whether the last grab differs from these pixels.
    bool differsFrom(const std::vector<uint8_t>& pixels) const;
    const Rect& rect() const { return m_rect; }
    bool shared() const { return m_shared; }

private:
    Display* m_display;
    Rect m_rect;
    bool m_shared = false;
    XShmSegmentInfo m_segment{};
    XImage* m_image = nullptr;
};
