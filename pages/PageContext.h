#pragma once

#include "pages/PageLinks.h"
#include "store/database/Workspace.h"
#include "widgets/Dialogs.h"
#include "widgets/ErrorCatcher.h"
#include "widgets/MessageCatalogue.h"

#include <functional>

// What the pages share: the data, the dialogs, the message catalogue, the page control and the
// links between the pages.
struct PageContext {
    Workspace& ws;
    Dialogs& dialogs;
    const ErrorCatcher& catcher;
    std::function<void(Message number)> showError;
    std::function<void(DbKind kind)> bringToFront;
    PageLinks links{};
};
