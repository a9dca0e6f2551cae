#pragma once

#include "shell/Dialogs.h"
#include "shell/ErrorCatcher.h"
#include "shell/Messages.h"
#include "shell/Workspace.h"

class QTabWidget;
class MonsterPage;
class SkillPage;
class ItemPage;

// What the pages and the database commands share: the data, the dialogs and each other.
struct PageContext {
    Workspace& ws;
    Dialogs& dialogs;
    const Messages& messages;
    const ErrorCatcher& catcher;
    QTabWidget* Strony = nullptr;
    MonsterPage* monsters = nullptr;
    SkillPage* skills = nullptr;
    ItemPage* items = nullptr;
    // The main window's two file dialogs, shared by every command that asks for a file.
    FileDialogState OpenDialog1;
    FileDialogState SaveDialog1;

    void ShowError(int number) const { messages.ShowError(number); }
};
