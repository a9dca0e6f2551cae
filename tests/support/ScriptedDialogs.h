#pragma once

#include "widgets/Dialogs.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <deque>
#include <optional>

// Dialogs for tests: answers are queued in advance, and everything shown is recorded.
// A dialog with no queued answer is cancelled and noted in `unscripted`.
class ScriptedDialogs : public Dialogs {
public:
    enum class Kind { Prompt, Message, Error, Open, Save, SaveChanges, Ask };
    struct Shown {
        Kind kind;
        QString caption; // prompt caption, file dialog title, or a question's answers joined by "/"
        QString text;    // prompt text, message text, error text, or the file name shown at start
        QString extension;
        QString detail; // an error box's secondary text
    };

    // nullopt cancels.
    void answerPrompt(std::optional<QString> answer) { m_prompts.push_back(std::move(answer)); }
    void answerFile(std::optional<QString> path) { m_files.push_back(std::move(path)); }
    void answerSaveChanges(SaveChoice choice) { m_saveChoices.push_back(choice); }
    // The answer to the next question, by its text ("Overwrite").
    void answerAsk(const QString& answer) { m_asks.push_back(answer); }
    // Presses the question's first button (true) or its last, Cancel (false), whatever they say.
    void answerConfirm(bool accept) { m_asks.push_back(accept ? FirstAnswer : LastAnswer); }
    // The user's choices in Replace and Change selected (nothing: Cancel). The state shown is
    // kept in lastReplace / lastChange.
    void answerReplace(std::optional<ReplaceDialogState> answer) {
        m_replaces.push_back(std::move(answer));
    }
    void answerChange(std::optional<ChangeDialogState> answer) {
        m_changes.push_back(std::move(answer));
    }
    ReplaceDialogState lastReplace;
    ChangeDialogState lastChange;
    // Each confirmation of many changes, in order; also asked as a question (see ask).
    QList<ChangesPreview> previews;
    bool confirmChanges(const ChangesPreview& preview) override {
        previews.append(preview);
        return Dialogs::confirmChanges(preview);
    }
    // The next work (or the one `work` works from now, from 1) is cancelled at its progress
    // report number `report` (from 1).
    void cancelWorkAt(int report, int work = 1) {
        m_cancelAt = report;
        m_worksToCancel = work;
    }

    QString prompt(const QString& caption, const QString& text,
                   const QString& defaultText) override;
    void message(const QString& text) override;
    // Shown as a message; the answer is "stop" once stopAfter such boxes were shown (never by
    // default).
    bool messageOrStop(const QString& text, const QString& stopText) override;
    int stopAfter = -1;
    void error(const QString& text, const QString& detail) override;
    std::optional<QString> openFile(FileDialogState& dialog) override;
    std::optional<QString> saveFile(FileDialogState& dialog) override;
    SaveChoice askSaveChanges(const QString& text) override;
    // An answer that is not among the question's buttons is noted in `unscripted`.
    int ask(const QString& text, const QStringList& answers) override;
    QStringList questions() const { return texts(Kind::Ask); }
    bool askReplace(ReplaceDialogState& state) override;
    bool askChange(ChangeDialogState& state) override;
    std::unique_ptr<WorkFeedback> startWork(const QString& label) override;
    // The label of each work started, and how far it got in its last report: done / total,
    // or -1 with no report.
    QStringList works;
    std::deque<double> workProgress;
    std::deque<int> workReports; // how many progress reports each work made

    QStringList messages() const { return texts(Kind::Message); }
    QStringList errors() const { return texts(Kind::Error); }
    // The secondary text of each error box shown, in order.
    QStringList errorDetails() const;
    QList<Shown> ofKind(Kind kind) const;
    void clear() {
        shown.clear();
        previews.clear();
        unscripted.clear();
    }
    bool allAnswersUsed() const {
        return m_prompts.empty() && m_files.empty() && m_saveChoices.empty() && m_asks.empty() &&
               m_replaces.empty() && m_changes.empty();
    }

    QList<Shown> shown;
    QStringList unscripted;

private:
    QStringList texts(Kind kind) const;
    std::optional<QString> nextFile(FileDialogState& dialog, Kind kind);

    std::deque<std::optional<QString>> m_prompts;
    std::deque<std::optional<QString>> m_files;
    std::deque<SaveChoice> m_saveChoices;
    // Answers by their text; these two stand for a question's first and last button.
    static inline const QString FirstAnswer = QStringLiteral("\x01first");
    static inline const QString LastAnswer = QStringLiteral("\x01last");
    std::deque<QString> m_asks;
    std::deque<std::optional<ReplaceDialogState>> m_replaces;
    std::deque<std::optional<ChangeDialogState>> m_changes;
    int m_cancelAt = 0;
    int m_worksToCancel = 0;
};
