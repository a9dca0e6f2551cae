#pragma once

#include "shell/MessageCatalogue.h"
#include "store/table/Workspace.h"
#include "widgets/Dialogs.h"

// ShowError: shows a numbered message in the plain message box.
class Messages {
public:
    Messages(Dialogs& dialogs, const Workspace& ws) : m_dialogs(dialogs), m_ws(ws) {}

    void ShowError(int number) const { m_dialogs.message(text(number)); }
    // The text of a message, 17 to 19 composed from the row being read.
    QString text(int number) const { return MessageText(number, composedTable(number)); }
    // 17 to 19 for the line of the file being read.
    QString text(int number, const LineInFile& where) const {
        return MessageText(number, composedTable(number), &where);
    }

private:
    // 17, 18 and 19 are composed from the row being read of their kind's table.
    const TMatrix* composedTable(int number) const {
        for (const KindInfo& kind : DbKinds) {
            if (kind.corruptMessage == number)
                return &m_ws.db(kind.kind).table();
        }
        return nullptr;
    }

    Dialogs& m_dialogs;
    const Workspace& m_ws;
};
