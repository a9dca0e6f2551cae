/*
 * Repeats the attempt to lock a file's saves until it no longer reports busy, or throws once the
 * deadline has passed.
 */
#include "store/io/SaveLock.h"

#include "store/io/FaultSeam.h"
#include "store/io/RuntimeErrors.h"

#include <QDeadlineTimer>

#include <chrono>
#include <thread>

namespace FileIo {

namespace {
[[noreturn]] void anotherSaveRuns(const QString& shown, qint64 pid) {
    QString text = QStringLiteral("Another save of %1 is running").arg(shown);
    if (pid > 0)
        text += QStringLiteral(" (process %1)").arg(pid);
    throw RuntimeError(text + QStringLiteral(". Try again when it has finished"));
}
} // namespace

native::SaveLock lockSaves(const QByteArray& target, const QString& shown) {
    const QDeadlineTimer deadline(faults::saveWaitMs());
    for (;;) {
        bool busy = false;
        qint64 holder = 0;
        native::SaveLock lock = native::tryLockSaves(target, &busy, &holder);
        // Only busy keeps the loop going; a file that cannot be locked leaves here too, with
        // whatever the attempt returned.
        if (!busy)
            return lock;
        // Tested after the attempt, so even a wait of 0 ms tries once, and holder comes from the
        // latest attempt.
        if (deadline.hasExpired())
            anotherSaveRuns(shown, holder);
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

} // namespace FileIo
