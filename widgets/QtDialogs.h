/*
 * Declares an implementation of Dialogs around one parent widget that can be replaced through
 * setParent, so the calls need not name it.
 */
#pragma once

#include "widgets/Dialogs.h"

// A forward declaration is enough, since the class handles just a pointer.
class QWidget;

// The real dialogs: QInputDialog, QMessageBox and QFileDialog.
class QtDialogs : public Dialogs {
public:
    void setParent(QWidget* parent) { m_parent = parent; }

    QString prompt(const QString& caption, const QString& text,
                   const QString& defaultText) override;
    void message(const QString& text) override;
    bool messageOrStop(const QString& text, const QString& stopText) override;
    void error(const QString& text, const QString& detail) override;
    std::optional<QString> openFile(FileDialogState& dialog) override;
    std::optional<QString> saveFile(FileDialogState& dialog) override;
    SaveChoice askSaveChanges(const QString& text) override;
    int ask(const QString& text, const QStringList& answers) override;
    bool confirmChanges(const ChangesPreview& preview) override;
    bool askReplace(ReplaceDialogState& state) override;
    bool askChange(ChangeDialogState& state) override;
    std::unique_ptr<WorkFeedback> startWork(const QString& label) override;

private:
    std::optional<QString> runFileDialog(FileDialogState& dialog, bool save);
    // Held as a plain pointer, without ownership: nothing here resets it when the widget is
    // destroyed, so setParent must be given null or another widget before then.
    QWidget* m_parent = nullptr;
};
