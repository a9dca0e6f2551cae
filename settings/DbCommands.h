#pragma once

#include "pages/PageContext.h"

// The Load, Unload and Save menus. Most act on the database of the page in front.
class DbCommands {
public:
    explicit DbCommands(PageContext& ctx) : m_ctx(ctx) {}

    void ab3Click();
    void ab1Click();
    void All1Click();
    void his1Click();
    void All3Click();
    void T1Click();
    void ab2Click();
    void All2Click();

    // Read one database from its default path and fill its list.
    void OpenMobDb();
    void OpenSkillDb();
    void OpenItemDb();

private:
    int page() const;
    // Shows the open dialog; on a chosen file sets path to it and returns true.
    bool chooseFile(const char* title, FilePath& path);

    PageContext& m_ctx;
};
