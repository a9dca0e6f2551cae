// The long run of the random editing sessions through the main window (test_pagesessions):
// session after session of random commands against the model, until the number of commands or
// seconds asked for has run. A session that shows a difference ends there (its state is no longer
// known) and the next seed starts.
//   page_soak [--no-filters] [--seconds S] [COMMANDS [FIRST_SEED [COMMANDS_PER_SESSION]]]
// --no-filters types no filter, so the lists always show every record. Prints how many commands
// and sessions ran and how many commands passed; the first difference of each kind with the
// seed and the command that repeat it and the commands before it; how often each kind showed;
// exit code 1 when any did.
#include "PageSession.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QMap>
#include <QRegularExpression>

#include <cstdio>

namespace {

// The offscreen platform's notes on window calls it ignores say nothing about the session.
void quietHandler(QtMsgType type, const QMessageLogContext&, const QString& message) {
    if (type == QtWarningMsg && message.startsWith(QLatin1String("This plugin does not support")))
        return;
    std::fprintf(stderr, "%s\n", qPrintable(message));
}

} // namespace

int main(int argc, char** argv) {
    qInstallMessageHandler(quietHandler);
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QStringList args = app.arguments().mid(1);
    PageSession::Options options;
    if (args.removeAll(QStringLiteral("--no-filters")) > 0)
        options.filters = false;
    double seconds = 0;
    if (const qsizetype at = args.indexOf(QStringLiteral("--seconds"));
        at >= 0 && at + 1 < args.size()) {
        seconds = args[at + 1].toDouble();
        args.remove(at, 2);
    }
    const qint64 commands = args.size() > 0 ? args[0].toLongLong() : 100000;
    const quint32 firstSeed = args.size() > 1 ? args[1].toUInt() : 1000;
    const int perSession = args.size() > 2 ? args[2].toInt() : 300;

    QElapsedTimer clock;
    clock.start();
    const auto timeUp = [&] { return seconds > 0 && clock.elapsed() >= qint64(seconds * 1000); };
    qint64 steps = 0;  // random draws; a step that finds nothing to do runs no command
    qint64 passed = 0; // commands run that showed no difference
    int ended = 0;
    // Each kind of difference (its text with numbers and quoted values blanked) and how often.
    QMap<QString, int> kinds;
    quint32 seed = firstSeed;
    for (; steps < commands && !timeUp(); ++seed) {
        PageSession session(seed, options);
        for (int command = 1; command <= perSession && steps < commands; ++command) {
            ++steps;
            const QString difference = session.step();
            if (difference.isEmpty())
                continue;
            ++ended;
            QString kind = difference;
            // An error box's text is its kind; other quoted texts are values.
            if (!kind.startsWith(QLatin1String("an error box")))
                kind.replace(QRegularExpression(QStringLiteral("\"[^\"]*\"")),
                             QStringLiteral("\"…\""));
            kind.replace(QRegularExpression(QStringLiteral("-?\\d+")), QStringLiteral("N"));
            if (kinds[kind]++ == 0) {
                const QStringList& log = session.log();
                std::printf("seed %u, command %d: %s\nthe last commands:\n%s\n\n", seed, command,
                            qPrintable(difference),
                            qPrintable(log.mid(log.size() - 12).join('\n')));
            }
            passed -= 1; // the command that showed it
            break;       // the session's state is no longer known: the next seed
        }
        passed += session.commandsRun();
    }
    std::printf("%lld steps in %u sessions (seeds %u to %u), %.1f s: %lld commands ran and "
                "matched the model, %d sessions ended at a difference\n",
                steps, seed - firstSeed, firstSeed, seed - 1, double(clock.elapsed()) / 1000.0,
                passed, ended);
    for (auto it = kinds.cbegin(); it != kinds.cend(); ++it)
        std::printf("%6d  %s\n", it.value(), qPrintable(it.key()));
    return kinds.isEmpty() ? 0 : 1;
}
