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
    // The next work is cancelled at its progress report number `report` (from 1).
    void cancelWorkAt(int report) { m_cancelAt = report; }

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
    std::unique_ptr<WorkFeedback> startWork(const QString& label) override;
    // The label of each work started, and how far it got in its last report: done / total,
    // or -1 with no report.
    QStringList works;
    std::deque<double> workProgress;

    QStringList messages() const { return texts(Kind::Message); }
    QStringList errors() const { return texts(Kind::Error); }
    // The secondary text of each error box shown, in order.
    QStringList errorDetails() const;
    QList<Shown> ofKind(Kind kind) const;
    void clear() {
        shown.clear();
        unscripted.clear();
    }
    bool allAnswersUsed() const {
        return m_prompts.empty() && m_files.empty() && m_saveChoices.empty() && m_asks.empty();
    }

    QList<Shown> shown;
    QStringList unscripted;

private:
    QStringList texts(Kind kind) const;
    std::optional<QString> nextFile(FileDialogState& dialog, Kind kind);

    std::deque<std::optional<QString>> m_prompts;
    std::deque<std::optional<QString>> m_files;
    std::deque<SaveChoice> m_saveChoices;
    std::deque<QString> m_asks;
    int m_cancelAt = 0;
};
