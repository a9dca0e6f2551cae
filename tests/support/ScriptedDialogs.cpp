/*
 * Stands in for the user in tests: each dialog call is first written to a record, then answered
 * from the front of a queue the test filled beforehand. Each kind of dialog has its own queue, so
 * answers must be queued in the order its dialogs appear, while the order between kinds doesn't
 * matter. An empty queue leaves a line in `unscripted` and gives a default or cancelling result,
 * so a test doesn't wait for input. Long-running work is imitated by a feedback object that writes
 * its progress back into the dialogs object and can cancel at a chosen report.
 */
#include "ScriptedDialogs.h"

QString ScriptedDialogs::prompt(const QString& caption, const QString& text,
                                const QString& defaultText) {
    shown.append({Kind::Prompt, caption, text, {}, {}});
    if (m_prompts.empty()) {
        unscripted.append(QStringLiteral("prompt: ") + caption);
        return defaultText;
    }
    // A queued nullopt also gives the default text, but unlike an empty queue it isn't noted as
    // unscripted.
    std::optional<QString> answer = m_prompts.front();
    m_prompts.pop_front();
    return answer ? *answer : defaultText;
}

void ScriptedDialogs::message(const QString& text) {
    shown.append({Kind::Message, {}, text, {}, {}});
}

bool ScriptedDialogs::messageOrStop(const QString& text, const QString& stopText) {
    shown.append({Kind::Message, stopText, text, {}, {}});
    if (stopAfter < 0)
        return true;
    // True means go on. The public counter itself is used up: with stopAfter 2, the first box
    // leaves 1 and returns true, the second leaves 0 and returns false.
    return --stopAfter > 0;
}

void ScriptedDialogs::error(const QString& text, const QString& detail) {
    shown.append({Kind::Error, {}, text, {}, detail});
}

QStringList ScriptedDialogs::errorDetails() const {
    QStringList result;
    for (const Shown& s : ofKind(Kind::Error))
        result.append(s.detail);
    return result;
}

std::optional<QString> ScriptedDialogs::openFile(FileDialogState& dialog) {
    return nextFile(dialog, Kind::Open);
}

std::optional<QString> ScriptedDialogs::saveFile(FileDialogState& dialog) {
    return nextFile(dialog, Kind::Save);
}

SaveChoice ScriptedDialogs::askSaveChanges(const QString& text) {
    shown.append({Kind::SaveChanges, {}, text, {}, {}});
    if (m_saveChoices.empty()) {
        unscripted.append(QStringLiteral("save changes: ") + text);
        return SaveChoice::Cancel;
    }
    const SaveChoice choice = m_saveChoices.front();
    m_saveChoices.pop_front();
    return choice;
}

int ScriptedDialogs::ask(const QString& text, const QStringList& answers) {
    shown.append({Kind::Ask, answers.join(QLatin1Char('/')), text, {}, {}});
    const int last = int(answers.size()) - 1;
    if (m_asks.empty()) {
        unscripted.append(QStringLiteral("question: ") + text);
        return last;
    }
    const QString answer = m_asks.front();
    m_asks.pop_front();
    // With the answers Overwrite, Skip, Cancel, FirstAnswer gives 0, LastAnswer gives 2 and "Skip"
    // gives 1; a text not among them gives -1, which is noted below and becomes the last button.
    const int chosen = answer == FirstAnswer  ? 0
                       : answer == LastAnswer ? last
                                              : int(answers.indexOf(answer));
    if (chosen < 0) {
        unscripted.append(QStringLiteral("no answer \"%1\" to: %2").arg(answer, text));
        return last;
    }
    return chosen;
}

bool ScriptedDialogs::askReplace(ReplaceDialogState& state) {
    // Copied before any answer is applied, so tests see what the program offered.
    lastReplace = state;
    if (m_replaces.empty()) {
        unscripted.append(QStringLiteral("replace"));
        return false;
    }
    const std::optional<ReplaceDialogState> answer = m_replaces.front();
    m_replaces.pop_front();
    if (!answer)
        return false;
    // The user chooses what to do; what the dialog offers stays the program's.
    state.request = answer->request;
    state.onlyShown = answer->onlyShown;
    return true;
}

bool ScriptedDialogs::askChange(ChangeDialogState& state) {
    lastChange = state;
    if (m_changes.empty()) {
        unscripted.append(QStringLiteral("change selected"));
        return false;
    }
    const std::optional<ChangeDialogState> answer = m_changes.front();
    m_changes.pop_front();
    if (!answer)
        return false;
    state.request = answer->request;
    return true;
}

std::optional<QString> ScriptedDialogs::nextFile(FileDialogState& dialog, Kind kind) {
    // Recorded before the answer overwrites fileName, so the entry keeps the name first shown.
    shown.append({kind, dialog.title, dialog.fileName, dialog.defaultExtension, {}});
    if (m_files.empty()) {
        unscripted.append(QStringLiteral("file dialog: ") + dialog.title);
        return std::nullopt;
    }
    std::optional<QString> path = m_files.front();
    m_files.pop_front();
    if (path)
        dialog.fileName = *path;
    return path;
}

QList<ScriptedDialogs::Shown> ScriptedDialogs::ofKind(Kind kind) const {
    QList<Shown> result;
    for (const Shown& s : shown) {
        if (s.kind == kind)
            result.append(s);
    }
    return result;
}

QStringList ScriptedDialogs::texts(Kind kind) const {
    QStringList result;
    for (const Shown& s : ofKind(kind))
        result.append(s.text);
    return result;
}

namespace {

class ScriptedWork : public WorkFeedback {
public:
    ScriptedWork(double& progress, int& reports, int cancelAt)
        : m_progress(progress), m_reports(reports), m_cancelAt(cancelAt) {}
    bool update(qint64 done, qint64 total) override {
        m_progress = total > 0 ? double(done) / double(total) : 0;
        // Counts before comparing, so reports number from 1 and a cancelAt of 0 doesn't match the
        // first. False asks the work to stop.
        return ++m_reports != m_cancelAt;
    }

private:
    double& m_progress;
    int& m_reports;
    int m_cancelAt;
};

} // namespace

std::unique_ptr<WorkFeedback> ScriptedDialogs::startWork(const QString& label) {
    works.append(label);
    // The feedback object keeps references to these elements; push_back on a deque leaves them
    // valid, where a growing vector could move them.
    workProgress.push_back(-1);
    workReports.push_back(0);
    int cancelAt = 0;
    // After cancelWorkAt(3, 2), the first work lowers the count to 1 and runs on; the second
    // brings it to 0 and takes cancelAt 3.
    if (m_worksToCancel > 0 && --m_worksToCancel == 0) {
        cancelAt = m_cancelAt;
        m_cancelAt = 0;
    }
    return std::make_unique<ScriptedWork>(workProgress.back(), workReports.back(), cancelAt);
}
