#include "ScreenTimer.h"

#include <algorithm>
#include <ctime>

double monotonicMs() {
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
}

namespace {

void sleepUntilMs(double ms) {
    timespec t{};
    t.tv_sec = time_t(ms / 1e3);
    t.tv_nsec = long((ms - double(t.tv_sec) * 1e3) * 1e6);
    clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &t, nullptr);
}

// A program that takes longer than this to answer a ping is busy: its screen may be about to
// change. Pings go out one at a time, at most this often.
constexpr double BusyMs = 50;
constexpr double PingEveryMs = 20;

} // namespace

struct ScreenTimer::Region {
    Watched watched;
    RegionTimes times;
    std::unique_ptr<ScreenGrab> grab; // none yet: a window not yet shown
    std::vector<uint8_t> last;        // what the previous read showed
};

ScreenTimer::ScreenTimer(Display* display, TimerOptions options)
    : m_display(display), m_options(std::move(options)), m_windows(display) {}

ScreenTimer::~ScreenTimer() {
    XSelectInput(m_display, DefaultRootWindow(m_display), NoEventMask);
}

void ScreenTimer::prepare() {
    // Maps and unmaps of the top-level windows; StructureNotify for the answers to pings, which
    // go to the root window with that mask.
    XSelectInput(m_display, DefaultRootWindow(m_display),
                 SubstructureNotifyMask | StructureNotifyMask);
    for (Window w : m_windows.shown())
        m_titles.emplace_back(w, m_windows.title(w));
    const int screen = DefaultScreen(m_display);
    m_before = std::make_unique<ScreenGrab>(
        m_display, Rect{0, 0, DisplayWidth(m_display, screen), DisplayHeight(m_display, screen)});
    m_before->grab();
    m_before->blank(m_options.masks);
    for (const Watched& w : m_options.watched) {
        auto region = std::make_unique<Region>();
        region->watched = w;
        region->times.name = w.name;
        if (!w.window) {
            region->grab = std::make_unique<ScreenGrab>(m_display, w.rect);
            region->times.rect = region->grab->rect();
            region->last = m_before->pixelsOf(region->times.rect);
        }
        m_regions.push_back(std::move(region));
    }
    // The server takes the selection of events before the action is sent.
    XSync(m_display, False);
}

void ScreenTimer::bindWindow(Region& region, Window window, const Rect& geometry, double now) {
    region.grab = std::make_unique<ScreenGrab>(m_display, geometry);
    region.times.rect = region.grab->rect();
    region.times.shownMs = now;
    region.watched.window->except.push_back(window);
    region.last = m_before->pixelsOf(region.times.rect);
}

void ScreenTimer::handleEvents(double now, TimerResult& result) {
    while (XPending(m_display)) {
        XEvent event;
        XNextEvent(m_display, &event);
        if (event.type == MapNotify && !event.xmap.send_event) {
            const Window w = event.xmap.window;
            const std::string title = m_windows.title(w);
            const Rect geometry = m_windows.geometry(w);
            m_titles.emplace_back(w, title);
            std::string watchedAs;
            for (auto& region : m_regions) {
                if (!region->grab && region->watched.window->matches(title, geometry, w)) {
                    bindWindow(*region, w, geometry, now);
                    watchedAs = region->watched.name;
                    break;
                }
            }
            if (watchedAs.empty())
                m_passing.push_back(w);
            result.windows.push_back({now, true, w, title, geometry, watchedAs});
        } else if (event.type == ClientMessage &&
                   event.xclient.window == DefaultRootWindow(m_display) &&
                   Atom(event.xclient.data.l[0]) == XInternAtom(m_display, "_NET_WM_PING", False)) {
            answered(event.xclient.data.l[1], now, result);
        } else if (event.type == UnmapNotify && !event.xunmap.send_event) {
            // (A client that withdraws a window also sends the root a copy of the event.)
            const Window w = event.xunmap.window;
            std::erase(m_passing, w);
            std::string title;
            for (const auto& [id, name] : m_titles) {
                if (id == w)
                    title = name;
            }
            result.windows.push_back({now, false, w, title, {}, {}});
        }
    }
}

std::vector<ScreenTimer::Region*> ScreenTimer::readAll() {
    std::vector<Region*> changed;
    for (auto& region : m_regions) {
        if (!region->grab || !region->grab->grab())
            continue;
        region->grab->blank(m_options.masks);
        if (region->grab->differsFrom(region->last)) {
            region->last = region->grab->pixels();
            changed.push_back(region.get());
        }
    }
    return changed;
}

// The program answers a ping (sent to one of its windows) by sending it back to the root window,
// when its event loop gets to it.
void ScreenTimer::ping(double now) {
    if (!m_options.ping || m_pingSentMs >= 0 || now - m_lastPingMs < PingEveryMs)
        return;
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = m_options.ping;
    event.xclient.message_type = XInternAtom(m_display, "WM_PROTOCOLS", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = long(XInternAtom(m_display, "_NET_WM_PING", False));
    event.xclient.data.l[1] = ++m_pingSequence; // in the place of a time stamp: sent back as is
    event.xclient.data.l[2] = long(m_options.ping);
    XSendEvent(m_display, m_options.ping, False, NoEventMask, &event);
    XFlush(m_display);
    m_pingSentMs = m_lastPingMs = now;
}

void ScreenTimer::answered(long sequence, double now, TimerResult& result) {
    if (sequence != m_pingSequence || m_pingSentMs < 0)
        return;
    const double wait = now - m_pingSentMs;
    ++result.pings;
    result.longestPingMs = std::max(result.longestPingMs, wait);
    if (wait > BusyMs)
        m_busyMs = now;
    m_pingSentMs = -1;
}

bool ScreenTimer::done(double now, bool untilChange) const {
    // A progress dialog may stand still while the work goes on behind it: the result is not
    // shown while a window the action opened is still open.
    if (!m_passing.empty())
        return false;
    double lastChange = untilChange ? -1 : 0;
    for (const auto& region : m_regions) {
        if (!region->grab)
            return false; // the window has not been shown yet
        lastChange = std::max(lastChange, region->times.lastMs);
    }
    // Nor while the program has not answered lately: it may be busy with the command still.
    const bool busy = m_pingSentMs >= 0 && now - m_pingSentMs > BusyMs;
    const double quietSince = std::max(lastChange, busy ? now : m_busyMs);
    return lastChange >= 0 && now - quietSince >= m_options.stillMs;
}

TimerResult ScreenTimer::run(bool untilChange) {
    TimerResult result;
    const double start = monotonicMs();
    const double interval = m_options.intervalUs / 1e3;
    double tick = start;
    double previousPoll = -1;
    double pollSum = 0;
    for (;;) {
        const double pollStart = monotonicMs();
        if (previousPoll >= 0)
            result.maxGapMs = std::max(result.maxGapMs, pollStart - previousPoll);
        previousPoll = pollStart;
        // A change is timed when its read has come back: at most one interval (and one read)
        // after it reached the screen.
        const std::vector<Region*> changed = readAll();
        const double pollEnd = monotonicMs();
        const double now = pollEnd - start;
        for (Region* region : changed) {
            RegionTimes& t = region->times;
            if (t.firstMs < 0)
                t.firstMs = now;
            t.lastMs = now;
            ++t.changes;
        }
        ++result.polls;
        pollSum += pollEnd - pollStart;
        result.maxPollMs = std::max(result.maxPollMs, pollEnd - pollStart);
        handleEvents(now, result);
        ping(now);
        if (done(now, untilChange)) {
            result.still = true;
            result.endedMs = now;
            break;
        }
        if (now >= m_options.timeoutMs) {
            result.endedMs = now;
            break;
        }
        tick += interval;
        if (tick < monotonicMs())
            tick = monotonicMs(); // a late read starts the next interval; none is made up
        else
            sleepUntilMs(tick);
    }
    result.meanPollMs = pollSum / std::max(1, result.polls);
    result.meanIntervalMs =
        result.polls > 1 ? (previousPoll - start) / double(result.polls - 1) : 0;
    for (auto& region : m_regions) {
        result.regions.push_back(region->times);
        result.shared = result.shared || (region->grab && region->grab->shared());
    }
    return result;
}
