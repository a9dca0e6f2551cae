#pragma once

#include "settings/CommandContext.h"

// The Options menu: reload, save and choose the default database path of each kind.
class OptionsCommands {
public:
    explicit OptionsCommands(CommandContext& ctx) : m_ctx(ctx) {}

    void onLoadDefaultPaths();
    void onSaveDefaultPaths();
    void onChooseDefaultPaths();

private:
    CommandContext& m_ctx;
};
