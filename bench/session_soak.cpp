// The long run of the random editing sessions: session after session of random commands against
// the model, until the number of commands asked for has run or a difference shows.
//   session_soak [COMMANDS [FIRST_SEED [COMMANDS_PER_SESSION]]]
// Prints how many commands and sessions ran without a difference; on a difference, the seed and
// the command that repeat it, with the commands before it, and exit code 1.
#include "RandomSession.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <cstdio>

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    const qint64 commands = args.size() > 1 ? args[1].toLongLong() : 1000000;
    const quint32 firstSeed = args.size() > 2 ? args[2].toUInt() : 1000;
    const int perSession = args.size() > 3 ? args[3].toInt() : 2000;

    QElapsedTimer clock;
    clock.start();
    qint64 run = 0;
    quint32 seed = firstSeed;
    for (; run < commands; ++seed) {
        QTemporaryDir dir;
        RandomSession session(seed, dir.path());
        for (int command = 1; command <= perSession && run < commands; ++command, ++run) {
            const QString difference = session.step();
            if (difference.isEmpty())
                continue;
            const QStringList& log = session.log();
            std::printf("seed %u, command %d: %s\nthe last commands:\n%s\n", seed, command,
                        qPrintable(difference), qPrintable(log.mid(log.size() - 20).join('\n')));
            std::printf("%lld commands in %u sessions ran without a difference before it\n", run,
                        seed - firstSeed);
            return 1;
        }
    }
    std::printf("%lld commands in %u sessions (seeds %u to %u), no difference, %.1f s\n", run,
                seed - firstSeed, firstSeed, seed - 1, double(clock.elapsed()) / 1000.0);
    return 0;
}
