#pragma once

#include "shell/Dialogs.h"
#include "shell/MessageCatalogue.h"
#include "shell/Workspace.h"

// ShowError: shows a numbered message in the plain message box.
class Messages {
public:
    Messages(Dialogs& dialogs, const Workspace& ws) : m_dialogs(dialogs), m_ws(ws) {}

    void ShowError(int number) const { m_dialogs.message(MessageText(number, composedTable(number))); }

private:
    const TMatrix* composedTable(int number) const {
        switch (number) {
        case 17:
            return &m_ws.ItemTable;
        case 18:
            return &m_ws.SkillTable;
        case 19:
            return &m_ws.MobTable;
        default:
            return nullptr;
        }
    }

    Dialogs& m_dialogs;
    const Workspace& m_ws;
};
