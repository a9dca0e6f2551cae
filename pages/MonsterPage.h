#pragma once

#include "forms/MonsterForm.h"
#include "pages/RecordPage.h"

// The Monsters page: the monster list, the 55 fields of the shown monster, its drop slots and
// the monster commands. It follows the monster and item databases: its list, counters, drop
// names and MVP drop name never show what the data no longer holds.
class MonsterPage : public RecordPage {
    Q_OBJECT
public:
    explicit MonsterPage(PageContext& ctx, QWidget* parent = nullptr);
    ~MonsterPage() override;

    // Record routines
    void ShowMob(int row);
    // showFirst false: a command that shows another row right after skips showing the first.
    void FillMobList(bool showFirst = true);
    // Names the items of the eight drop slots (and the chosen MVP slot) from the item table.
    void ShowDropNames();

public slots:
    void MonsterListClick();
    void StaticText2Click();
    void StaticText3Click();
    void B_AddToSpawnClck();
    void mobD1Click();
    void mobD2Click();
    void mobD3Click();
    void mobD4Click();
    void mobD5Click();
    void mobD6Click();
    void mobD7Click();
    void mobD8Click();
    void mobMVP1Click();
    void mobMVP2Click();
    void mobMVP3Click();

private:
    void connectHandlers();
    void connectButtons();
    void connectDropSlots();
    void showBeside(int row, bool byClick) override;
    void followItems();
    void showDropItem(int slot);
    void showMvpItem(int slot);
    void showMvpName();
    // The monster ID and database name boxes, as they are now.
    QByteArray idBoxCell() const;
    QByteArray dbNameBoxCell() const;
    const TMatrix& table() const { return m_ctx.ws.mobs.table(); }

    MonsterForm ui;
    int m_mvpSlot = 0; // the MVP slot whose item MVPitemNAME names; 0 before the first click
};
