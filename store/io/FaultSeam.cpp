/*
 * Keeps one process-wide set of armed faults, which the testing functions fill and the file
 * layer's queries consult and use up. An armed error is reported once and then disarmed. The
 * simulated kill is an exception, counted down in bytes written and then in steps, and it leaves a
 * mark that lasts until a kill is armed anew or everything is cleared.
 */
#include "store/io/FaultSeam.h"

#include <algorithm>
#include <functional>

namespace FileIo {

namespace {

// Step values index both arrays, so each must stay below this.
constexpr int StepCount = 7;
struct Faults {
    bool armed[StepCount] = {};
    int error[StepCount] = {};
    // A failure once a number of bytes were written.
    bool failArmed = false;
    qint64 failBytes = 0;
    int failError = 0;
    QByteArray refusingFolder;
    std::function<void(const QByteArray&)> onCreate;
    // The simulated kill.
    bool crashArmed = false;
    qint64 crashBytes = 0;
    int crashSteps = 0;
    bool crashed = false;
    // How long a save waits for another save of the same file.
    int saveWaitMs = 5000;
};
Faults& state() {
    static Faults f;
    return f;
}

[[noreturn]] void crashNow() {
    Faults& f = state();
    // Disarmed before the throw, so that step points reached during unwinding do not throw again.
    f.crashArmed = false;
    f.crashed = true;
    throw testing::SimulatedCrash();
}

} // namespace

namespace faults {

bool take(testing::Step step, int* error) {
    Faults& f = state();
    const int i = int(step);
    if (!f.armed[i])
        return false;
    f.armed[i] = false;
    *error = f.error[i];
    return true;
}

bool takeWrite(size_t* chunk, int* error) {
    if (take(testing::Step::Write, error))
        return true;
    Faults& f = state();
    if (!f.failArmed)
        return false;
    // Armed with 10 bytes and asked for chunks of 8, this lets through 8, then 2, and fails the
    // third call.
    if (f.failBytes == 0) {
        f.failArmed = false;
        *error = f.failError;
        return true;
    }
    *chunk = size_t(std::min<qint64>(qint64(*chunk), f.failBytes));
    f.failBytes -= qint64(*chunk);
    return false;
}

void stepPoint() {
    Faults& f = state();
    // Steps count only once the byte budget is spent; with 2 steps, two points pass and the third
    // throws.
    if (!f.crashArmed || f.crashBytes > 0)
        return;
    if (f.crashSteps-- > 0)
        return;
    crashNow();
}

size_t writeBudget(size_t size) {
    Faults& f = state();
    if (!f.crashArmed)
        return size;
    // With the bytes spent, the next write ends here even if steps are left.
    if (f.crashBytes == 0)
        crashNow();
    const size_t allowed = size_t(std::min<qint64>(qint64(size), f.crashBytes));
    f.crashBytes -= qint64(allowed);
    return allowed;
}

bool killed() {
    return state().crashed;
}

bool refusesNewFilesIn(const QByteArray& folder) {
    return !state().refusingFolder.isEmpty() && folder == state().refusingFolder;
}

void announceNewFile(const QByteArray& path) {
    // Calling an empty std::function would throw.
    if (state().onCreate)
        state().onCreate(path);
}

int saveWaitMs() {
    return state().saveWaitMs;
}

} // namespace faults

namespace testing {
void failNext(Step step, int systemError) {
    state().armed[int(step)] = true;
    state().error[int(step)] = systemError;
}
void failAfter(qint64 bytes, int systemError) {
    Faults& f = state();
    f.failArmed = true;
    f.failBytes = bytes;
    f.failError = systemError;
}
void refuseNewFilesIn(const QByteArray& folder) {
    state().refusingFolder = folder;
}
void setSaveWait(int milliseconds) {
    state().saveWaitMs = milliseconds;
}
void watchNewFiles(std::function<void(const QByteArray& path)> seeNew) {
    state().onCreate = std::move(seeNew);
}
void crashAfter(qint64 bytes, int steps) {
    Faults& f = state();
    f.crashArmed = true;
    f.crashBytes = bytes;
    f.crashSteps = steps;
    // The mark of an earlier kill would otherwise still suppress clean-up.
    f.crashed = false;
}
bool crashed() {
    return state().crashed;
}
void clearFaults() {
    // This also drops the watcher and the refused folder and restores the default wait.
    state() = Faults{};
}
} // namespace testing

} // namespace FileIo
