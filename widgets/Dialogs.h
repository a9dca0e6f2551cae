#pragma once

#include "store/database/BulkEdit.h"

#include <QString>
#include <QStringList>

#include <QtGlobal>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

// The state a file dialog keeps between uses: its title, default extension and the kinds of
// file it offers are set before each use, and it opens with the file name it last held.
struct FileDialogState {
    QString title;
    QString defaultExtension;
    QString fileName;
    QStringList nameFilters; // "CSV (*.csv)"; empty: every file
};

// What Edit -> Replace offers and last held: the fields by name (column = index + 1), whether the
// page's list is filtered (then "Only the records shown" is offered), the request.
struct ReplaceDialogState {
    QStringList fields;
    bool filterTyped = false;
    bool onlyShown = false;
    BulkEdit::ReplaceRequest request;
};

// What Change selected offers and last held: the fields, how many records are selected, the
// request.
struct ChangeDialogState {
    QStringList fields;
    int records = 0;
    BulkEdit::ChangeRequest request;
};

// The confirmation of Replace and Change selected: the question with the counts, a warning to
// read first (empty: none), the first changes before and after, of how many changes in all.
struct ChangesPreview {
    QString question;
    QString warning;
    std::vector<BulkEdit::PreviewLine> lines;
    qsizetype changes = 0;
    QString acceptText;
};

// The answer to "save the changes first?".
enum class SaveChoice { Save, Discard, Cancel };

// Feedback while a long piece of work runs (a load, a save), for as long as the object lives.
class WorkFeedback {
public:
    virtual ~WorkFeedback() = default;
    // How far the work is. False once the user has cancelled it.
    virtual bool update(qint64 done, qint64 total) = 0;
};

class Dialogs;

// Feedback for work that may be too small to need any (an undo, a change of a few records): it
// starts on the work's first report, so work that reports nothing shows nothing.
class WorkOnDemand {
public:
    WorkOnDemand(Dialogs& dialogs, QString label) : m_dialogs(dialogs), m_label(std::move(label)) {}
    bool update(qint64 done, qint64 total);
    // The reports as a function, for as long as this object lives.
    std::function<bool(qint64, qint64)> progress() {
        return [this](qint64 done, qint64 total) { return update(done, total); };
    }

private:
    Dialogs& m_dialogs;
    QString m_label;
    std::unique_ptr<WorkFeedback> m_work;
};

// Every modal dialog the program shows goes through this interface, so tests can script the
// answers and read what was shown.
class Dialogs {
public:
    virtual ~Dialogs() = default;

    // A text prompt. OK gives the edited text, Cancel gives defaultText.
    virtual QString prompt(const QString& caption, const QString& text,
                           const QString& defaultText) = 0;
    // A plain message: title "Tarnwick", no icon, one OK button. Line breaks may be single CRs.
    virtual void message(const QString& text) = 0;
    // The same box with a second button, stopText, that asks for no more messages of this kind:
    // false when that button was pressed.
    virtual bool messageOrStop(const QString& text, const QString& stopText) = 0;
    // The error box of the default error handler: title "Tarnwick", an error icon. An error that
    // concerns a file names the file as secondary text beneath the text (detail; empty: none).
    virtual void error(const QString& text, const QString& detail) = 0;
    // File dialogs; nothing when cancelled. On success the state's file name is the chosen path.
    virtual std::optional<QString> openFile(FileDialogState& dialog) = 0;
    virtual std::optional<QString> saveFile(FileDialogState& dialog) = 0;
    // Asks whether to save unsaved changes before they would be dropped: Save, Discard, Cancel.
    virtual SaveChoice askSaveChanges(const QString& text) = 0;
    // A question answered by one of the buttons named in answers ("Overwrite", "Cancel"); the
    // first is the default, the last is what Escape and closing the box give. Returns the index
    // of the answer.
    virtual int ask(const QString& text, const QStringList& answers) = 0;
    // A question before something that cannot be taken back (replacing records): a button
    // named acceptText, the default, and Cancel. True for acceptText.
    bool confirm(const QString& text, const QString& acceptText) {
        return ask(text, {acceptText, QStringLiteral("Cancel")}) == 0;
    }
    // The confirmation of many changes at once; true for preview.acceptText. Without a dialog of
    // its own, the warning and the question are asked as one text.
    virtual bool confirmChanges(const ChangesPreview& preview) {
        const QString text = preview.warning.isEmpty()
                                 ? preview.question
                                 : preview.warning + QStringLiteral("\r\r") + preview.question;
        return confirm(text, preview.acceptText);
    }
    // Edit -> Replace and Change selected: the state is shown and takes what the user chose;
    // false when cancelled.
    virtual bool askReplace(ReplaceDialogState& state) = 0;
    virtual bool askChange(ChangeDialogState& state) = 0;
    // Feedback for work that label names ("Loading mob_db.txt"): a busy cursor at once and,
    // when the work takes longer than half a second, a dialog with the label, how far the work
    // is and Cancel.
    virtual std::unique_ptr<WorkFeedback> startWork(const QString& label) = 0;
};

inline bool WorkOnDemand::update(qint64 done, qint64 total) {
    if (!m_work)
        m_work = m_dialogs.startWork(m_label);
    return m_work->update(done, total);
}
