#pragma once

#include "store/Workspace.h"
#include "widgets/Dialogs.h"
#include "widgets/ErrorCatcher.h"

#include <functional>

class MonsterPage;
class SkillPage;
class ItemPage;

// What the pages share: the data, the dialogs, the message catalogue, the page control and each
// other's named operations.
struct PageContext {
    Workspace& ws;
    Dialogs& dialogs;
    const ErrorCatcher& catcher;
    std::function<void(int number)> ShowError;
    std::function<void(int page)> bringToFront;
    MonsterPage* monsters = nullptr;
    SkillPage* skills = nullptr;
    ItemPage* items = nullptr;
};
