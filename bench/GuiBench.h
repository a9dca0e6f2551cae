#pragma once

// Shared pieces of the benchmarks that drive the real main window offscreen: dialogs that answer
// from a queue, and a timer that prints the median and the slowest of several runs, each run
// including the event processing (and repaint) that follows it.
#include "Find.h"
#include "shell/MainWindow.h"
#include "widgets/Dialogs.h"
#include "widgets/QtDialogs.h"
#include "widgets/RecordListView.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QPaintEvent>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace GuiBench {

// Answers prompts from a queue and counts what would have been shown.
class BenchDialogs : public Dialogs {
public:
    std::deque<QString> answers;
    std::deque<QString> files;
    int messages = 0;
    int errors = 0;

    QString prompt(const QString&, const QString&, const QString& defaultText) override {
        if (answers.empty())
            return defaultText;
        QString a = answers.front();
        answers.pop_front();
        return a;
    }
    void message(const QString&) override { ++messages; }
    bool messageOrStop(const QString&, const QString&) override {
        ++messages;
        return true;
    }
    void error(const QString& text, const QString& detail) override {
        ++errors;
        std::fprintf(stderr, "error box: %s %s\n", qPrintable(text), qPrintable(detail));
    }
    std::optional<QString> openFile(FileDialogState&) override { return next(); }
    std::optional<QString> saveFile(FileDialogState&) override { return next(); }
    SaveChoice askSaveChanges(const QString&) override { return SaveChoice::Discard; }
    // The benchmarks' files are their own: every question gets its first answer.
    int ask(const QString&, const QStringList&) override { return 0; }
    // The benchmark sets what each replace and change asks for before it runs.
    std::optional<ReplaceDialogState> replace;
    std::optional<ChangeDialogState> change;
    bool askReplace(ReplaceDialogState& state) override {
        if (replace)
            state = *replace;
        return bool(replace);
    }
    bool askChange(ChangeDialogState& state) override {
        if (change)
            state = *change;
        return bool(change);
    }
    // The progress the user sees, dialog and all: its events are part of every figure.
    std::unique_ptr<WorkFeedback> startWork(const QString& label) override {
        return m_progress.startWork(label);
    }
    void setParent(QWidget* parent) { m_progress.setParent(parent); }

private:
    QtDialogs m_progress;
    std::optional<QString> next() {
        if (files.empty())
            return std::nullopt;
        QString f = files.front();
        files.pop_front();
        return f;
    }
};

// The main window as the program starts it, with a configuration folder of its own.
class BenchWindow {
public:
    BenchWindow() {
        qputenv("XDG_CONFIG_HOME", m_config.path().toLocal8Bit());
        form = std::make_unique<MainWindow>(dialogs);
        dialogs.setParent(form.get());
    }
    bool start() {
        if (!form->startUp())
            return false;
        form->show();
        QCoreApplication::processEvents();
        return true;
    }

    BenchDialogs dialogs;
    std::unique_ptr<MainWindow> form;

private:
    QTemporaryDir m_config;
};

// Times to aim at: a command that shows or changes one record, a full list rebuild or sort, and
// a load (reading at 400 MB/s, then a rebuild).
constexpr int OneRecord = 100;
constexpr int Rebuild = 1000;
inline int loadTarget(const FilePath& path) {
    return int(QFileInfo(path.display()).size() / 400'000) + Rebuild;
}

// A user's selection in a list: the list raises its click after the selection moved.
inline void userSelects(RecordListView* list, int position) {
    list->selectPosition(position);
    emit list->userClicked();
}

inline int repeatsArgument(int argc, char** argv, int index) {
    return argc > index ? std::max(1, atoi(argv[index])) : 5;
}

// A line of /proc/self/status in KiB (VmHWM: the peak resident size; VmRSS: the current one);
// 0 where there is no such file.
inline long statusKib(const char* field) {
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    const QByteArray prefix = QByteArray(field) + ':';
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith(prefix))
            return line.mid(prefix.size()).trimmed().split(' ').value(0).toLong();
    }
    return 0;
}

inline double msSince(const QElapsedTimer& t) {
    return double(t.nsecsElapsed()) / 1e6;
}

// When the screen shows a command's result: every paint of a widget is timed, and a figure ends
// with the last paint before the window has been still for a while, not when the command's
// function returns. Line edits are not watched, nor what lies under them alone: a blinking
// cursor is no result. The watch also
// keeps the longest time no event was handled while the command ran: how long the window froze.
// A timer of its own fires every few milliseconds meanwhile, so that there is always an event to
// handle: work that lets events run while nothing else is pending does not count as frozen,
// work that does not shows a gap as long as it ran.
class ScreenWatch : public QObject {
public:
    // How long the screen stays still before a result counts as shown.
    static constexpr int StillMs = 400;
    static constexpr int ProbeMs = 5;

    ScreenWatch() {
        QCoreApplication::instance()->installEventFilter(this);
        m_probe.setInterval(ProbeMs);
    }

    // Starts the clock of a command. firstScreen, when given, is asked at each paint (of where
    // and its children, when given): the first paint at which it holds is the figure firstMs()
    // gives.
    void start(std::function<bool()> firstScreen = {}, QWidget* where = nullptr) {
        m_firstScreen = std::move(firstScreen);
        m_where = where;
        m_paintedDuringEvents = false;
        m_lastPaintMs = -1;
        m_firstMs = -1;
        m_longestFreezeMs = 0;
        m_lastEventMs = 0;
        m_clock.start();
        m_probe.start();
        if (m_logPaints)
            std::fprintf(stderr, "start\n");
    }
    // Runs events until the screen has been still for StillMs (at most timeoutMs) and returns
    // the time of the last paint: when the screen showed the result (with no paint, the time
    // the command returned).
    double waitUntilShown(int timeoutMs = 120'000) {
        noteEvent();
        const double returned = msSince(m_clock);
        for (;;) {
            m_paintedDuringEvents = false;
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
            const double now = msSince(m_clock);
            // A paint counts when the events that made it have run: the frame is out then.
            if (m_paintedDuringEvents)
                m_lastPaintMs = now;
            noteEvent(); // waiting for events is no freeze
            if (now - std::max(m_lastPaintMs, returned) >= StillMs || now >= timeoutMs)
                break;
        }
        m_probe.stop();
        return m_lastPaintMs >= 0 ? m_lastPaintMs : returned;
    }
    double firstMs() const { return m_firstMs; }
    double longestFreezeMs() const { return m_longestFreezeMs; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        noteEvent();
        if (event->type() == QEvent::Paint && watched->isWidgetType() &&
            !qobject_cast<QLineEdit*>(watched) && !qobject_cast<QLineEdit*>(watched->parent()) &&
            !underLineEditsOnly(static_cast<QWidget*>(watched),
                                static_cast<QPaintEvent*>(event)->region())) {
            m_paintedDuringEvents = true;
            if (m_logPaints)
                std::fprintf(stderr, "paint %.1f ms %s %s in %s\n", msSince(m_clock),
                             watched->metaObject()->className(), qPrintable(watched->objectName()),
                             watched->parent() ? qPrintable(watched->parent()->objectName()) : "");
            const bool there = !m_where || m_where == watched ||
                               m_where->isAncestorOf(static_cast<QWidget*>(watched));
            if (m_firstMs < 0 && m_firstScreen && there && m_firstScreen())
                m_firstMs = msSince(m_clock);
        }
        return false;
    }

private:
    // A line edit draws over its parents: the parts under it are painted again with each blink
    // of its cursor or step of its clear button's fading, which is no result either.
    static bool underLineEditsOnly(QWidget* widget, QRegion region) {
        for (QLineEdit* edit : widget->findChildren<QLineEdit*>()) {
            if (edit->isVisible())
                region -= QRect(edit->mapTo(widget, QPoint(0, 0)), edit->size());
        }
        return region.isEmpty();
    }
    void noteEvent() {
        const double now = msSince(m_clock);
        m_longestFreezeMs = std::max(m_longestFreezeMs, now - m_lastEventMs);
        m_lastEventMs = now;
    }

    QElapsedTimer m_clock;
    QTimer m_probe;
    std::function<bool()> m_firstScreen;
    QWidget* m_where = nullptr;
    bool m_paintedDuringEvents = false;
    double m_lastPaintMs = -1;
    double m_firstMs = -1;
    double m_longestFreezeMs = 0;
    double m_lastEventMs = 0;
    const bool m_logPaints = qEnvironmentVariableIsSet("TARNWICK_BENCH_PAINTS");
};

inline ScreenWatch& screen() {
    static ScreenWatch watch;
    return watch;
}

inline void header() {
    std::printf("%-46s %10s %10s %8s\n", "command (until the screen shows it)", "median ms",
                "max ms", "target");
}

inline void printRow(const char* name, std::vector<double> runs, int targetMs, const char* note) {
    std::sort(runs.begin(), runs.end());
    if (runs.size() == 1)
        std::printf("%-46s %10.1f %10s %8d  %s\n", name, runs[0], "(once)", targetMs, note);
    else
        std::printf("%-46s %10.1f %10.1f %8d  %s\n", name, runs[runs.size() / 2], runs.back(),
                    targetMs, note);
    std::fflush(stdout);
}

// Runs prepare (untimed, until its own result is on screen), then the command, timed until the
// screen shows its result.
inline void bench(const char* name, int repeats, const std::function<void(int)>& prepare,
                  const std::function<void(int)>& command, int targetMs, const char* note = "") {
    std::vector<double> runs;
    for (int i = 0; i < repeats; ++i) {
        prepare(i);
        screen().start();
        screen().waitUntilShown(2000);
        screen().start();
        command(i);
        runs.push_back(screen().waitUntilShown());
    }
    printRow(name, std::move(runs), targetMs, note);
}

// A command whose first screen of results matters before the rest has come: the figure is the
// first paint of where at which firstScreen holds; the whole result's time is printed under
// "every", and the longest the window froze on the way under "longest freeze".
inline void benchFirstScreen(const char* name, int repeats, const std::function<void(int)>& prepare,
                             const std::function<void(int)>& command,
                             const std::function<bool()>& firstScreen, QWidget* where, int targetMs,
                             const char* note = "") {
    std::vector<double> first, whole, freeze;
    for (int i = 0; i < repeats; ++i) {
        prepare(i);
        screen().start();
        screen().waitUntilShown(2000);
        screen().start(firstScreen, where);
        command(i);
        whole.push_back(screen().waitUntilShown());
        first.push_back(screen().firstMs());
        freeze.push_back(screen().longestFreezeMs());
    }
    printRow(name, first, targetMs, note);
    const std::string every = std::string(name) + ": every row";
    printRow(every.c_str(), whole, 1000, "(until the list stops changing)");
    const std::string frozen = std::string(name) + ": longest freeze";
    printRow(frozen.c_str(), freeze, 100, "(no event handled for so long)");
}

// A command timed once (loading a file can only happen once per table).
inline void once(const char* name, const std::function<void()>& command, int targetMs,
                 const char* note = "") {
    screen().start();
    command();
    printRow(name, {screen().waitUntilShown()}, targetMs, note);
}

} // namespace GuiBench
