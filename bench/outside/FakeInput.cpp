/*
 * Turns key names and text into XTEST key and pointer requests. key() splits a sequence, finds a
 * key symbol and then a key code for each name, and sends presses once the whole sequence has
 * resolved; type() runs it on one character at a time. Requests may wait in Xlib's buffer until
 * the display is flushed.
 */
#include "FakeInput.h"

#include <X11/XKBlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <cstdio>
#include <vector>

namespace {

KeySym symbolOf(const std::string& name) {
    if (name == "ctrl" || name == "control")
        return XK_Control_L;
    if (name == "shift")
        return XK_Shift_L;
    if (name == "alt")
        return XK_Alt_L;
    if (name == "super")
        return XK_Super_L;
    if (const KeySym named = XStringToKeysym(name.c_str()); named != NoSymbol)
        return named;
    // A single Latin-1 character is its own key symbol ("<", ">", " ").
    if (name.size() == 1)
        return KeySym(static_cast<unsigned char>(name[0]));
    return NoSymbol;
}

std::vector<std::string> split(const std::string& sequence) {
    std::vector<std::string> parts;
    size_t start = 0;
    // "+" alone, or at the end ("ctrl++"), is the plus key.
    while (start < sequence.size()) {
        // The search starts one past the part's first character, so a plus standing there is kept
        // as the key: "ctrl++" gives "ctrl" (0 to 4), then "+" from 5.
        size_t plus = sequence.find('+', start + 1);
        if (plus == std::string::npos)
            plus = sequence.size();
        parts.push_back(sequence.substr(start, plus - start));
        start = plus + 1;
    }
    return parts;
}

} // namespace

FakeInput::Stroke FakeInput::strokeFor(KeySym symbol) const {
    const KeyCode code = XKeysymToKeycode(m_display, symbol);
    if (code == 0)
        return {};
    // Level 0 is the key alone, level 1 the key with Shift: on a US map "A" sits at level 1 of the
    // "a" key, so it needs Shift.
    const bool plain = XkbKeycodeToKeysym(m_display, code, 0, 0) == symbol;
    return {code, !plain && XkbKeycodeToKeysym(m_display, code, 0, 1) == symbol};
}

void FakeInput::press(KeyCode code, bool down) {
    XTestFakeKeyEvent(m_display, code, down ? True : False, CurrentTime);
}

bool FakeInput::key(const std::string& sequence) {
    std::vector<Stroke> strokes;
    for (const std::string& name : split(sequence)) {
        const KeySym symbol = symbolOf(name);
        const Stroke stroke = symbol == NoSymbol ? Stroke{} : strokeFor(symbol);
        if (stroke.code == 0) {
            std::fprintf(stderr, "twkprobe: no key \"%s\" in the keyboard map\n", name.c_str());
            return false;
        }
        strokes.push_back(stroke);
    }
    const KeyCode shift = XKeysymToKeycode(m_display, XK_Shift_L);
    // Shift goes down before its key, as the server applies the modifiers held when the key
    // arrives: "ctrl+A" on a US map presses Control, Shift, A and releases A, Shift, Control.
    for (const Stroke& s : strokes) {
        if (s.shift)
            press(shift, true);
        press(s.code, true);
    }
    for (auto s = strokes.rbegin(); s != strokes.rend(); ++s) {
        press(s->code, false);
        if (s->shift)
            press(shift, false);
    }
    return true;
}

bool FakeInput::type(const std::string& text) {
    // Stops at the first character without a key; those before it have been sent already.
    for (char c : text) {
        if (!key(c == '+' ? std::string("plus") : std::string(1, c)))
            return false;
    }
    return true;
}

void FakeInput::moveTo(int x, int y) {
    XTestFakeMotionEvent(m_display, -1, x, y, CurrentTime);
}

void FakeInput::click(int x, int y, unsigned button) {
    moveTo(x, y);
    XTestFakeButtonEvent(m_display, button, True, CurrentTime);
    XTestFakeButtonEvent(m_display, button, False, CurrentTime);
}
