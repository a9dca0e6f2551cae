#pragma once

#include "store/database/Workspace.h"
#include "widgets/Dialogs.h"
#include "widgets/MessageCatalogue.h"

// The catalogue's numbered messages, shown in the plain message box.
class Messages {
public:
    Messages(Dialogs& dialogs, const Workspace& ws) : m_dialogs(dialogs), m_ws(ws) {}

    void showError(Message number) const { m_dialogs.message(text(number)); }
    // The text of a message, a corrupted line composed from the row being read.
    QString text(Message number) const { return messageText(number, composedTable(number)); }
    // A corrupted line for the line of the file being read.
    QString text(Message number, const LineInFile& where) const {
        return messageText(number, composedTable(number), &where);
    }

private:
    // A kind's corrupted-line message is composed from the row being read of its table.
    const TMatrix* composedTable(Message number) const {
        for (const KindInfo& kind : DbKinds) {
            if (corruptLineMessage(kind.kind) == number)
                return &m_ws.db(kind.kind).table();
        }
        return nullptr;
    }

    Dialogs& m_dialogs;
    const Workspace& m_ws;
};
