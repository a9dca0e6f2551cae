#pragma once

#include "store/database/Workspace.h"
#include "widgets/Dialogs.h"
#include "widgets/MessageCatalogue.h"

#include <functional>

// What the menu commands work with: the data, the dialogs, the message catalogue and which page
// is in front. The main window's two file dialogs are shared by every command that asks for a file.
struct CommandContext {
    Workspace& ws;
    Dialogs& dialogs;
    std::function<void(Message number)> showError;
    // The text showError would show.
    std::function<QString(Message number)> messageText;
    // The text of a kind's corrupted-line message for the line of a file being read: its line,
    // counted from 1 over every line of the file, and the file's name.
    std::function<QString(Message number, qint64 fileLine, const QString& fileName)>
        corruptLineText;
    // The kind of the page in front.
    std::function<DbKind()> kindInFront;
    FileDialogState openDialog;
    FileDialogState saveDialog;
    // Opens the window of a database's merge conflicts (View -> Conflicts).
    std::function<void(DbKind kind)> showConflicts = {};
};
