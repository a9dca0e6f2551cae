// Drives a program on an X display from outside, as a user does, and times what the screen shows:
// keys and clicks go in through XTEST, and rectangles of the screen are read back every
// millisecond or so until they change and until they stop changing. No part of it runs inside
// the program timed.
//
//   twkprobe windows                         the shown top-level windows: id, geometry, title
//   twkprobe window [--min WxH] [--except ID]... [--timeout MS] TITLE
//                                            waits for a window: prints "ID X Y W H"
//   twkprobe focus|raise WINDOW              the keyboard focus, as a window manager gives it
//   twkprobe move WINDOW X Y                 as a user drags it
//   twkprobe close WINDOW                    as its close button (WM_DELETE_WINDOW)
//   twkprobe key [--delay MS] SEQ...         xdotool's names: ctrl+shift+f, Return, alt, Down
//   twkprobe type [--delay MS] TEXT
//   twkprobe click X Y [BUTTON] | pointer X Y
//   twkprobe settle [WATCH...]               waits until the rectangles stay still
//   twkprobe measure [WATCH...] ACTION...    sends the action, then times the rectangles
//   twkprobe overhead [--count N] RECT       what one read of a rectangle costs
//   twkprobe shot FILE.ppm [RECT]            a picture of the screen (or of a rectangle)
// WINDOW: an id (0x...) or a title. WATCH: --region NAME=X,Y,W,H (a rectangle of the screen),
// --window NAME=TITLE[@WxH] (a window the action shows, at least that large), --mask X,Y,W,H
// (changes there are none), --still MS (500), --timeout MS (60000), --interval US (1000),
// --ping ID (a window of the program: stillness counts only while the program answers pings;
// "freeze" is the longest wait for an answer).
// ACTION, in order: --key SEQ, --type TEXT, --click X,Y, --pointer X,Y. The clock starts when
// the whole action has been sent to the server.
// measure prints one line "first=MS last=MS still=0|1 ..." with the first change of any
// rectangle and the last before all stayed still for --still ms, then a line per rectangle and
// one per window mapped or unmapped meanwhile. Times in milliseconds from the action.
#include "FakeInput.h"
#include "ScreenGrab.h"
#include "ScreenTimer.h"
#include "TopWindows.h"

#include <X11/extensions/XTest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace {

[[noreturn]] void fail(const std::string& why) {
    std::fprintf(stderr, "twkprobe: %s\n", why.c_str());
    std::exit(2);
}

int number(const std::string& text) {
    char* end = nullptr;
    const long n = std::strtol(text.c_str(), &end, 10);
    if (text.empty() || *end)
        fail("not a number: " + text);
    return int(n);
}

Rect rectArgument(const std::string& text) {
    const std::optional<Rect> r = parseRect(text);
    if (!r)
        fail("not a rectangle X,Y,W,H: " + text);
    return *r;
}

std::pair<int, int> pointArgument(const std::string& text) {
    int x = 0, y = 0;
    char end = 0;
    if (std::sscanf(text.c_str(), "%d,%d%c", &x, &y, &end) != 2)
        fail("not a point X,Y: " + text);
    return {x, y};
}

// NAME=VALUE
std::pair<std::string, std::string> named(const std::string& text) {
    const size_t eq = text.find('=');
    if (eq == std::string::npos || eq == 0)
        fail("expected NAME=VALUE: " + text);
    return {text.substr(0, eq), text.substr(eq + 1)};
}

Window windowId(const std::string& text) {
    return Window(std::strtoul(text.c_str(), nullptr, 0));
}

void sleepMs(int ms) {
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

class Args {
public:
    Args(int argc, char** argv) : m_args(argv, argv + argc) {}
    bool more() const { return m_at < m_args.size(); }
    const std::string& peek() const { return m_args[m_at]; }
    std::string next(const char* what) {
        if (!more())
            fail(std::string("missing ") + what);
        return m_args[m_at++];
    }

private:
    std::vector<std::string> m_args;
    size_t m_at = 0;
};

struct Action {
    std::function<void(FakeInput&)> send;
};

// The options of settle and measure.
struct Plan {
    TimerOptions timer;
    std::vector<Action> actions;
};

Plan readPlan(Args& args, bool actionsAllowed) {
    Plan plan;
    while (args.more()) {
        const std::string option = args.next("option");
        if (option == "--region") {
            auto [name, rect] = named(args.next("--region NAME=X,Y,W,H"));
            plan.timer.watched.push_back({name, rectArgument(rect), std::nullopt});
        } else if (option == "--window") {
            auto [name, titleAndSize] = named(args.next("--window NAME=TITLE[@WxH]"));
            WindowQuery query;
            const size_t at = titleAndSize.rfind('@');
            query.title = titleAndSize.substr(0, at);
            if (at != std::string::npos && std::sscanf(titleAndSize.c_str() + at + 1, "%dx%d",
                                                       &query.minWidth, &query.minHeight) != 2)
                fail("not a size WxH: " + titleAndSize.substr(at + 1));
            plan.timer.watched.push_back({name, {}, query});
        } else if (option == "--mask") {
            plan.timer.masks.push_back(rectArgument(args.next("--mask X,Y,W,H")));
        } else if (option == "--still") {
            plan.timer.stillMs = number(args.next("--still MS"));
        } else if (option == "--timeout") {
            plan.timer.timeoutMs = number(args.next("--timeout MS"));
        } else if (option == "--ping") {
            plan.timer.ping = windowId(args.next("--ping ID"));
        } else if (option == "--interval") {
            plan.timer.intervalUs = std::max(0, number(args.next("--interval US")));
        } else if (actionsAllowed && option == "--key") {
            const std::string seq = args.next("--key SEQ");
            plan.actions.push_back({[seq](FakeInput& in) {
                if (!in.key(seq))
                    fail("cannot send " + seq);
            }});
        } else if (actionsAllowed && option == "--type") {
            const std::string text = args.next("--type TEXT");
            plan.actions.push_back({[text](FakeInput& in) {
                if (!in.type(text))
                    fail("cannot type " + text);
            }});
        } else if (actionsAllowed && option == "--click") {
            const auto [x, y] = pointArgument(args.next("--click X,Y"));
            plan.actions.push_back({[x = x, y = y](FakeInput& in) { in.click(x, y); }});
        } else if (actionsAllowed && option == "--pointer") {
            const auto [x, y] = pointArgument(args.next("--pointer X,Y"));
            plan.actions.push_back({[x = x, y = y](FakeInput& in) { in.moveTo(x, y); }});
        } else {
            fail("unknown option " + option);
        }
    }
    return plan;
}

std::string windowLine(const WindowEvent& e) {
    char buffer[512];
    std::snprintf(buffer, sizeof buffer, "window %.1f %s 0x%lx \"%s\" %s%s%s", e.ms,
                  e.mapped ? "map" : "unmap", e.id, e.title.c_str(),
                  e.mapped ? e.geometry.text().c_str() : "",
                  e.watchedAs.empty() ? "" : " watched=", e.watchedAs.c_str());
    return buffer;
}

void printResult(const TimerResult& r) {
    double first = -1, last = -1;
    for (const RegionTimes& t : r.regions) {
        if (t.firstMs >= 0 && (first < 0 || t.firstMs < first))
            first = t.firstMs;
        last = std::max(last, t.lastMs);
    }
    std::printf("first=%.1f last=%.1f still=%d ended=%.1f polls=%d interval=%.3f maxgap=%.2f "
                "poll=%.3f pollmax=%.2f shm=%d pings=%d freeze=%.1f\n",
                first, last, r.still ? 1 : 0, r.endedMs, r.polls, r.meanIntervalMs, r.maxGapMs,
                r.meanPollMs, r.maxPollMs, r.shared ? 1 : 0, r.pings, r.longestPingMs);
    for (const RegionTimes& t : r.regions)
        std::printf("region %s first=%.1f last=%.1f changes=%d shown=%.1f rect=%s\n",
                    t.name.c_str(), t.firstMs, t.lastMs, t.changes, t.shownMs,
                    t.rect.text().c_str());
    for (const WindowEvent& e : r.windows)
        std::printf("%s\n", windowLine(e).c_str());
    std::fflush(stdout);
}

int timed(Display* display, Args& args, bool measure) {
    Plan plan = readPlan(args, measure);
    if (plan.timer.watched.empty())
        fail("nothing to watch: give --region or --window");
    if (measure && plan.actions.empty())
        fail("no action to time");
    ScreenTimer timer(display, plan.timer);
    timer.prepare();
    FakeInput input(display);
    for (const Action& a : plan.actions)
        a.send(input);
    input.flush();
    const TimerResult result = timer.run(measure);
    printResult(result);
    return result.still ? 0 : 1;
}

int findWindow(Display* display, Args& args) {
    WindowQuery query;
    int timeoutMs = 60'000;
    while (args.more() && args.peek().rfind("--", 0) == 0) {
        const std::string option = args.next("option");
        if (option == "--min") {
            const std::string size = args.next("--min WxH");
            if (std::sscanf(size.c_str(), "%dx%d", &query.minWidth, &query.minHeight) != 2)
                fail("not a size WxH: " + size);
        } else if (option == "--except") {
            query.except.push_back(windowId(args.next("--except ID")));
        } else if (option == "--timeout") {
            timeoutMs = number(args.next("--timeout MS"));
        } else {
            fail("unknown option " + option);
        }
    }
    query.title = args.next("TITLE");
    TopWindows windows(display);
    const Window w = windows.waitFor(query, timeoutMs);
    if (!w) {
        std::fprintf(stderr, "twkprobe: no window \"%s\" within %d ms\n", query.title.c_str(),
                     timeoutMs);
        return 1;
    }
    const Rect g = windows.geometry(w);
    std::printf("0x%lx %d %d %d %d\n", w, g.x, g.y, g.w, g.h);
    return 0;
}

int listWindows(Display* display) {
    TopWindows windows(display);
    for (Window w : windows.shown())
        std::printf("0x%lx %s \"%s\"\n", w, windows.geometry(w).text().c_str(),
                    windows.title(w).c_str());
    return 0;
}

int keys(Display* display, Args& args, bool typing) {
    int delayMs = 20;
    if (args.more() && args.peek() == "--delay") {
        args.next("--delay");
        delayMs = number(args.next("--delay MS"));
    }
    FakeInput input(display);
    while (args.more()) {
        const std::string item = args.next(typing ? "TEXT" : "SEQ");
        if (typing) {
            for (char c : item) {
                if (!input.type(std::string(1, c)))
                    return 1;
                XSync(display, False);
                sleepMs(delayMs);
            }
        } else {
            if (!input.key(item))
                return 1;
            XSync(display, False);
            sleepMs(delayMs);
        }
    }
    return 0;
}

// Back-to-back reads of a rectangle: what one read costs the prober and the server.
int overhead(Display* display, Args& args) {
    int count = 2000;
    if (args.more() && args.peek() == "--count") {
        args.next("--count");
        count = number(args.next("--count N"));
    }
    ScreenGrab grab(display, rectArgument(args.next("RECT")));
    std::vector<double> ms;
    for (int i = 0; i < count; ++i) {
        const double start = monotonicMs();
        grab.grab();
        (void)grab.differsFrom({});
        ms.push_back(monotonicMs() - start);
    }
    std::sort(ms.begin(), ms.end());
    std::printf("read of %s: median %.3f ms, 99%% %.3f ms, max %.3f ms over %d reads (%s)\n",
                grab.rect().text().c_str(), ms[ms.size() / 2], ms[ms.size() * 99 / 100], ms.back(),
                count, grab.shared() ? "MIT-SHM" : "XGetImage");
    return 0;
}

// A binary PPM: the 32-bit pixels of a 24-bit screen, blue first, as red, green, blue.
int shot(Display* display, Args& args) {
    const std::string path = args.next("FILE");
    const int screen = DefaultScreen(display);
    Rect rect{0, 0, DisplayWidth(display, screen), DisplayHeight(display, screen)};
    if (args.more())
        rect = rectArgument(args.next("RECT"));
    ScreenGrab grab(display, rect);
    if (!grab.grab())
        fail("cannot read the screen");
    const std::vector<uint8_t> pixels = grab.pixels();
    if (pixels.size() != size_t(grab.rect().w) * size_t(grab.rect().h) * 4)
        fail("the screen is not 32 bits a pixel");
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f)
        fail("cannot write " + path);
    std::fprintf(f, "P6\n%d %d\n255\n", grab.rect().w, grab.rect().h);
    for (size_t i = 0; i < pixels.size(); i += 4) {
        const unsigned char rgb[3] = {pixels[i + 2], pixels[i + 1], pixels[i]};
        std::fwrite(rgb, 1, 3, f);
    }
    std::fclose(f);
    return 0;
}

int run(Display* display, Args& args) {
    const std::string command = args.next("command");
    TopWindows windows(display);
    auto target = [&] {
        const std::string text = args.next("WINDOW");
        const Window w = windowArgument(windows, text, 60'000);
        if (!w)
            fail("no window " + text);
        return w;
    };
    if (command == "windows")
        return listWindows(display);
    if (command == "window")
        return findWindow(display, args);
    if (command == "focus" || command == "raise") {
        windows.focus(target());
        return 0;
    }
    if (command == "move") {
        const Window w = target();
        const int x = number(args.next("X"));
        windows.move(w, x, number(args.next("Y")));
        return 0;
    }
    if (command == "close") {
        windows.close(target());
        return 0;
    }
    if (command == "key" || command == "type")
        return keys(display, args, command == "type");
    if (command == "click" || command == "pointer") {
        FakeInput input(display);
        const int x = number(args.next("X"));
        const int y = number(args.next("Y"));
        if (command == "click")
            input.click(x, y, args.more() ? unsigned(number(args.next("BUTTON"))) : 1U);
        else
            input.moveTo(x, y);
        XSync(display, False);
        return 0;
    }
    if (command == "settle" || command == "measure")
        return timed(display, args, command == "measure");
    if (command == "overhead")
        return overhead(display, args);
    if (command == "shot")
        return shot(display, args);
    fail("unknown command " + command);
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fputs("usage: twkprobe COMMAND ... (see the head of twkprobe.cpp)\n", stderr);
        return 2;
    }
    Display* display = XOpenDisplay(nullptr);
    if (!display)
        fail("cannot open the display (DISPLAY is not set, or no server listens there)");
    int event = 0, error = 0, major = 0, minor = 0;
    if (!XTestQueryExtension(display, &event, &error, &major, &minor))
        fail("the display has no XTEST extension");
    Args args(argc - 1, argv + 1);
    const int code = run(display, args);
    XCloseDisplay(display);
    return code;
}
