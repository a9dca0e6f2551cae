#pragma once

#include "pages/PageContext.h"

// The Options menu: reload, save and choose the three default database paths.
class OptionsCommands {
public:
    explicit OptionsCommands(PageContext& ctx) : m_ctx(ctx) {}

    void Load1Click();
    void Save2Click();
    void Set1Click();

private:
    PageContext& m_ctx;
};
