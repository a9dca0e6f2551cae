#pragma once

// Keys and clicks through the XTEST extension: the server takes them as it takes a real
// keyboard's and mouse's, and hands them to the window that has the focus or the pointer.
#include <X11/Xlib.h>

#include <string>

class FakeInput {
public:
    explicit FakeInput(Display* display) : m_display(display) {}

    // A key sequence as xdotool writes one: "ctrl+shift+f", "Return", "a", "alt". The keys are
    // pressed in order and released in the reverse order. False (and nothing sent) when a name
    // is no key of the keyboard map.
    bool key(const std::string& sequence);
    // Each character as a key, with Shift where the keyboard map puts the character there.
    bool type(const std::string& text);
    void moveTo(int x, int y);
    void click(int x, int y, unsigned button = 1);
    // Sends what is queued to the server now.
    void flush() { XFlush(m_display); }

private:
    struct Stroke {
        KeyCode code = 0;
        bool shift = false;
    };
    Stroke strokeFor(KeySym symbol) const;
    void press(KeyCode code, bool down);

    Display* m_display;
};
