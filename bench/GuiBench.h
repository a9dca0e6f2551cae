#pragma once

// Shared pieces of the benchmarks that drive the real main window offscreen: dialogs that answer
// from a queue, and a timer that prints the median and the slowest of several runs, each run
// including the event processing (and repaint) that follows it.
#include "Find.h"
#include "shell/TForm1.h"
#include "widgets/Dialogs.h"
#include "widgets/RecordListView.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <deque>
#include <functional>
#include <memory>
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
    // The cost of the progress feedback is measured by progress_bench.
    std::unique_ptr<WorkFeedback> startWork(const QString&) override {
        struct Silent : WorkFeedback {
            bool update(qint64, qint64) override { return true; }
        };
        return std::make_unique<Silent>();
    }

private:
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
        form = std::make_unique<TForm1>(dialogs);
    }
    bool start() {
        if (!form->FormCreate())
            return false;
        form->show();
        QCoreApplication::processEvents();
        return true;
    }

    BenchDialogs dialogs;
    std::unique_ptr<TForm1> form;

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

inline void header() {
    std::printf("%-46s %10s %10s %8s\n", "command", "median ms", "max ms", "target");
}

// Runs prepare (untimed), then the command and the event processing after it (timed).
inline void bench(const char* name, int repeats, const std::function<void(int)>& prepare,
                  const std::function<void(int)>& command, int targetMs, const char* note = "") {
    std::vector<double> runs;
    for (int i = 0; i < repeats; ++i) {
        prepare(i);
        QCoreApplication::processEvents();
        QElapsedTimer t;
        t.start();
        command(i);
        QCoreApplication::processEvents();
        runs.push_back(msSince(t));
    }
    std::sort(runs.begin(), runs.end());
    std::printf("%-46s %10.1f %10.1f %8d  %s\n", name, runs[runs.size() / 2], runs.back(), targetMs,
                note);
    std::fflush(stdout);
}

// A command timed once (loading a file can only happen once per table).
inline void once(const char* name, const std::function<void()>& command, int targetMs,
                 const char* note = "") {
    QElapsedTimer t;
    t.start();
    command();
    QCoreApplication::processEvents();
    std::printf("%-46s %10.1f %10s %8d  %s\n", name, msSince(t), "(once)", targetMs, note);
    std::fflush(stdout);
}

} // namespace GuiBench
