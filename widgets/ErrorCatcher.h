#pragma once

#include "widgets/Dialogs.h"

#include <functional>

// The default error handler: runs one command, and an error that ends it is shown as its text
// plus "." in the error box; the program goes on in the event loop. No exception ever crosses
// Qt's event loop.
class ErrorCatcher {
public:
    explicit ErrorCatcher(Dialogs& dialogs) : m_dialogs(dialogs) {}

    void run(const std::function<void()>& command) const;

    // A slot body for connect(): the command wrapped in run().
    template <class F> auto wrap(F command) const {
        return [this, command]() { run(command); };
    }

private:
    Dialogs& m_dialogs;
};
