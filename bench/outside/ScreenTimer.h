#pragma once

// Times what a user's action does on the screen: the clock starts when the action has been sent,
// the watched rectangles are read every interval, and each one's first and last change are kept
// until they have all stayed the same for a while, and every window the action opened meanwhile
// has closed again. A rectangle may also be a window the action
// shows: it is watched from when the window is mapped, against what the screen showed there
// before the action. Windows mapped and unmapped meanwhile (a progress dialog) are noted.
#include "ScreenGrab.h"
#include "TopWindows.h"

#include <X11/Xlib.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

struct Watched {
    std::string name;
    Rect rect;                         // a fixed rectangle of the screen, or
    std::optional<WindowQuery> window; // a window the action shows
};

struct TimerOptions {
    std::vector<Watched> watched;
    std::vector<Rect> masks; // changes under these are no changes (a blinking text cursor)
    int stillMs = 500;
    int timeoutMs = 60'000;
    int intervalUs = 1000;
    // A window of the program, pinged (_NET_WM_PING, as a window manager asks whether a program
    // still answers) all along: a still screen counts only while the program answers, so that a
    // command that keeps the program busy for longer than stillMs is not taken as done. 0: none.
    Window ping = 0;
};

struct RegionTimes {
    std::string name;
    Rect rect;
    double shownMs = -1; // a watched window: when it was mapped
    double firstMs = -1; // the first read that differed
    double lastMs = -1;  // the last read that differed before all stayed still
    int changes = 0;
};

struct WindowEvent {
    double ms;
    bool mapped;
    Window id;
    std::string title;
    Rect geometry;
    std::string watchedAs; // the watched region this window is, if any
};

struct TimerResult {
    std::vector<RegionTimes> regions;
    std::vector<WindowEvent> windows;
    bool still = false; // ended because all stayed still, not at the time-out
    double endedMs = 0;
    int polls = 0;
    double meanIntervalMs = 0, maxGapMs = 0; // between the starts of two reads
    double meanPollMs = 0, maxPollMs = 0;    // one read of all rectangles, request to reply
    bool shared = false;                     // read through MIT-SHM
    int pings = 0;
    double longestPingMs = -1; // the longest wait for an answer: how long the program froze
};

class ScreenTimer {
public:
    ScreenTimer(Display* display, TimerOptions options);
    ~ScreenTimer();

    // Before the action: what the screen shows now, and the window events from now on.
    void prepare();
    // Right after the action was sent. untilChange: wait for a first change before the stillness
    // counts (a command); else stillness from the start ends it (waiting for the screen to settle).
    TimerResult run(bool untilChange);

private:
    struct Region;
    // The regions whose read differs from their previous one.
    std::vector<Region*> readAll();
    void handleEvents(double now, TimerResult& result);
    void bindWindow(Region& region, Window window, const Rect& geometry, double now);
    bool done(double now, bool untilChange) const;
    void ping(double now);
    void answered(long sequence, double now, TimerResult& result);

    Display* m_display;
    TimerOptions m_options;
    TopWindows m_windows;
    std::vector<std::unique_ptr<Region>> m_regions;
    std::unique_ptr<ScreenGrab> m_before; // the whole screen before the action
    std::vector<std::pair<Window, std::string>> m_titles;
    std::vector<Window> m_passing; // mapped since the action and still shown, not watched
    long m_pingSequence = 0;
    double m_pingSentMs = -1; // the ping not yet answered, or -1
    double m_lastPingMs = -1e9;
    double m_busyMs = 0; // when the program last was seen not answering
};

double monotonicMs();
