#include "settings/DbCommands.h"

#include "pages/CellEdit.h"
#include "pages/ItemPage.h"
#include "pages/MonsterPage.h"
#include "pages/SkillPage.h"
#include "store/DbFiles.h"
#include "store/FileIo.h"

#include <QTabWidget>

namespace {

enum Page { Monsters = 0, MonsterSkills = 1, Items = 2 };

// A path exists when it names an existing file that is not a folder.
bool exists(const FilePath& path) {
    return FileIo::exists(path);
}

} // namespace

int DbCommands::page() const {
    return m_ctx.Strony->currentIndex();
}

void DbCommands::OpenMobDb() {
    LoadMobDb(m_ctx.ws.MobTable, m_ctx.ws.MobDbPath, [this](qint64) {
        m_ctx.ShowError(19);
        return true;
    });
    m_ctx.monsters->FillMobList();
}

void DbCommands::OpenSkillDb() {
    LoadSkillDb(m_ctx.ws.SkillTable, m_ctx.ws.SkillDbPath, [this](qint64) {
        m_ctx.ShowError(18);
        return true;
    });
    m_ctx.skills->FillSkillList(m_ctx.monsters->mobID->cell());
}

void DbCommands::OpenItemDb() {
    LoadItemDb(m_ctx.ws.ItemTable, m_ctx.ws.ItemDbPath, [this](qint64) {
        m_ctx.ShowError(17);
        return true;
    });
    m_ctx.items->FillItemList();
}

void DbCommands::ab1Click() {
    const Workspace& ws = m_ctx.ws;
    switch (page()) {
    case Monsters:
        if (ws.MobTable.isLoaded())
            m_ctx.ShowError(2);
        else if (!exists(ws.MobDbPath))
            m_ctx.ShowError(11);
        else
            OpenMobDb();
        break;
    case MonsterSkills:
        if (ws.SkillTable.isLoaded())
            m_ctx.ShowError(13);
        else if (!exists(ws.SkillDbPath))
            m_ctx.ShowError(11);
        else if (!ws.MobTable.isLoaded())
            m_ctx.ShowError(21);
        else
            OpenSkillDb();
        break;
    case Items:
        if (ws.ItemTable.isLoaded())
            m_ctx.ShowError(3);
        else if (!exists(ws.ItemDbPath))
            m_ctx.ShowError(11);
        else
            OpenItemDb();
        break;
    }
    m_ctx.monsters->ShowDropNames();
}

void DbCommands::ab3Click() {
    Workspace& ws = m_ctx.ws;
    switch (page()) {
    case Monsters:
        if (ws.MobTable.isLoaded())
            m_ctx.ShowError(2);
        else if (chooseFile("Select MONSTER database file...", ws.MobDbPath))
            OpenMobDb();
        break;
    case MonsterSkills:
        if (!ws.MobTable.isLoaded())
            m_ctx.ShowError(21);
        else if (ws.SkillTable.isLoaded())
            m_ctx.ShowError(13);
        else if (chooseFile("Select MONSTER SKILL database file...", ws.SkillDbPath))
            OpenSkillDb();
        break;
    case Items:
        if (ws.ItemTable.isLoaded())
            m_ctx.ShowError(3);
        else if (chooseFile("Select ITEM database file...", ws.ItemDbPath))
            OpenItemDb();
        break;
    }
    m_ctx.monsters->ShowDropNames();
}

bool DbCommands::chooseFile(const char* title, FilePath& path) {
    m_ctx.OpenDialog1.title = QString::fromLatin1(title);
    m_ctx.OpenDialog1.defaultExtension = QStringLiteral("txt");
    const std::optional<QString> chosen = m_ctx.dialogs.openFile(m_ctx.OpenDialog1);
    if (!chosen)
        return false;
    // The path changes before the file is read, so it stays changed even when the read fails.
    path = FilePath::fromUser(*chosen);
    return true;
}

void DbCommands::All1Click() {
    const Workspace& ws = m_ctx.ws;
    if (exists(ws.MobDbPath) && !ws.MobTable.isLoaded())
        OpenMobDb();
    if (exists(ws.SkillDbPath) && ws.MobTable.isLoaded() && !ws.SkillTable.isLoaded())
        OpenSkillDb();
    if (exists(ws.ItemDbPath) && !ws.ItemTable.isLoaded())
        OpenItemDb();
    m_ctx.monsters->ShowDropNames();
}

void DbCommands::his1Click() {
    switch (page()) {
    case Monsters:
        m_ctx.monsters->UnloadMobs();
        break;
    case MonsterSkills:
        m_ctx.skills->UnloadSkills();
        break;
    case Items:
        m_ctx.items->UnloadItems();
        break;
    }
}

void DbCommands::All3Click() {
    if (m_ctx.ws.MobTable.isLoaded())
        m_ctx.monsters->UnloadMobs();
    if (m_ctx.ws.SkillTable.isLoaded())
        m_ctx.skills->UnloadSkills();
    if (m_ctx.ws.ItemTable.isLoaded())
        m_ctx.items->UnloadItems();
}

void DbCommands::T1Click() {
    const Workspace& ws = m_ctx.ws;
    switch (page()) {
    case Monsters:
        if (ws.MobTable.isLoaded())
            SaveMobDb(ws.MobTable, ws.MobDbPath);
        break;
    case MonsterSkills:
        if (ws.SkillTable.isLoaded())
            SaveSkillDb(ws.SkillTable, ws.SkillDbPath);
        break;
    case Items:
        if (ws.ItemTable.isLoaded())
            SaveItemDb(ws.ItemTable, ws.ItemDbPath);
        break;
    }
}

void DbCommands::ab2Click() {
    struct Target {
        const TMatrix& table;
        const char* title;
        DbKind kind;
    };
    const Workspace& ws = m_ctx.ws;
    const Target targets[] = {
        {ws.MobTable, "Enter new filename for MONSTER file...", DbKind::Mob},
        {ws.SkillTable, "Enter filename for new MONSTER SKILL file...", DbKind::Skill},
        {ws.ItemTable, "Enter filename for new ITEM file...", DbKind::Item},
    };
    const int p = page();
    if (p < 0 || p > 2 || !targets[p].table.isLoaded())
        return;
    m_ctx.SaveDialog1.title = QString::fromLatin1(targets[p].title);
    m_ctx.SaveDialog1.defaultExtension = QStringLiteral("txt");
    if (const std::optional<QString> path = m_ctx.dialogs.saveFile(m_ctx.SaveDialog1))
        SaveDb(targets[p].kind, targets[p].table, FilePath::fromUser(*path));
}

void DbCommands::All2Click() {
    const Workspace& ws = m_ctx.ws;
    if (ws.MobTable.isLoaded())
        SaveMobDb(ws.MobTable, ws.MobDbPath);
    if (ws.ItemTable.isLoaded())
        SaveItemDb(ws.ItemTable, ws.ItemDbPath);
    if (ws.SkillTable.isLoaded())
        SaveSkillDb(ws.SkillTable, ws.SkillDbPath);
}
