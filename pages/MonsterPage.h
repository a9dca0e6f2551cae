#pragma once

#include "forms/MonsterForm.h"
#include "pages/PageContext.h"
#include "widgets/FieldBoxes.h"

#include <QWidget>

#include <memory>

class RecordListModel;
class RecordCommands;

// The Monsters page: the monster list, the 55 fields of the shown monster, its drop slots and
// the monster commands. It follows the monster and item databases: its list, counters, drop
// names and MVP drop name never show what the data no longer holds.
class MonsterPage : public QWidget {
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

    // What the other pages ask of this one.
    // Selects the entry that names row (found as ListPosOfRow does) and shows the row.
    void showRecord(int row);
    // The row whose cells the boxes show; -1 when none.
    int shownRow() const { return m_shownRow; }
    RecordListModel* listModel() const { return m_list.get(); }

public slots:
    void MonsterListClick();
    void B_AddMonsterClick();
    void B_UpdateMonsterClick();
    void B_RemoveMonsterClick();
    void B_Mob_NameClick();
    void B_Mob_IDClick();
    void B_SearchMobClick();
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
    void show(int row, bool byClick);
    void followData();
    void showDropItem(int slot);
    void showMvpItem(int slot);
    void showMvpName();
    void showCounters();
    void rowDropped(int row);
    // The monster ID and database name boxes, as they are now.
    QByteArray idBoxCell() const;
    QByteArray dbNameBoxCell() const;
    const TMatrix& table() const { return m_ctx.ws.mobs.table(); }

    PageContext& m_ctx;
    std::unique_ptr<RecordListModel> m_list;
    std::unique_ptr<FieldBoxes> m_fields;
    MonsterForm ui;
    std::unique_ptr<RecordCommands> m_commands;
    int m_shownRow = -1;
    int m_mvpSlot = 0; // the MVP slot whose item MVPitemNAME names; 0 before the first click
    bool m_showing = false;
};
