// What the progress feedback of loads and saves costs: each database read and saved with no
// feedback, and with the feedback the editor shows (busy cursor, progress dialog after half a
// second, events run while it is up), best of `runs` each, taking turns, in seconds.
//   progress_bench MOB ITEM SKILL OUTDIR [RUNS]     (run offscreen)
#include "store/format/DbFiles.h"
#include "store/table/TMatrix.h"
#include "widgets/QtDialogs.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QMainWindow>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <utility>

namespace {

double secondsOf(const std::function<void()>& work) {
    const auto start = std::chrono::steady_clock::now();
    work();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// The best of runs of each, the two taking turns, so that neither gains from running first
// (a save also waits for the disk to take the files the runs before it wrote).
std::pair<double, double> bestOfEach(int runs, const std::function<void()>& plain,
                                     const std::function<void()>& withFeedback) {
    double a = 1e9, b = 1e9;
    for (int i = 0; i < runs; ++i) {
        if (i % 2 == 0) {
            a = std::min(a, secondsOf(plain));
            b = std::min(b, secondsOf(withFeedback));
        } else {
            b = std::min(b, secondsOf(withFeedback));
            a = std::min(a, secondsOf(plain));
        }
    }
    return {a, b};
}

} // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    if (argc < 5) {
        std::fputs("usage: progress_bench MOB ITEM SKILL OUTDIR [RUNS]\n", stderr);
        return 2;
    }
    const int runs = argc > 5 ? std::atoi(argv[5]) : 3;
    QMainWindow window;
    window.resize(800, 600);
    window.show();
    QtDialogs dialogs;
    dialogs.setParent(&window);
    const QString out = QFile::decodeName(argv[4]) + QStringLiteral("/progress_bench_out.txt");

    std::printf("%-6s %10s %10s %8s %10s %10s %8s\n", "kind", "read s", "+feedback", "cost",
                "save s", "+feedback", "cost");
    const DbKind kinds[] = {DbKind::Mob, DbKind::Item, DbKind::Skill};
    const char* names[] = {"mob", "item", "skill"};
    for (int k = 0; k < 3; ++k) {
        const DbKind kind = kinds[k];
        const FilePath path = FilePath::fromNative(QByteArray(argv[1 + k]));
        auto read = [&](bool feedback) {
            TMatrix table(kindInfo(kind).columns());
            if (!feedback) {
                LoadDb(kind, table, path);
                return;
            }
            auto work = dialogs.startWork(QStringLiteral("Loading ") + path.display());
            LoadDb(kind, table, path, {},
                   [&](qint64 done, qint64 total) { return work->update(done, total); });
        };
        const auto [plainRead, fedRead] = bestOfEach(
            runs, [&] { read(false); }, [&] { read(true); });

        TMatrix table(kindInfo(kind).columns());
        LoadDb(kind, table, path);
        const auto [plainSave, fedSave] = bestOfEach(
            runs, [&] { SaveDb(kind, table, FilePath::fromUser(out)); },
            [&] {
                auto work = dialogs.startWork(QStringLiteral("Saving ") + out);
                SaveDb(kind, table, FilePath::fromUser(out),
                       [&](qint64 done, qint64 total) { return work->update(done, total); });
            });
        QFile::remove(out);
        std::printf("%-6s %10.3f %10.3f %7.1f%% %10.3f %10.3f %7.1f%%\n", names[k], plainRead,
                    fedRead, 100 * (fedRead / plainRead - 1), plainSave, fedSave,
                    100 * (fedSave / plainSave - 1));
    }
    return 0;
}
