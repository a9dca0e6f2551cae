#pragma once

#include "pages/FieldBoxes.h"
#include "pages/PageContext.h"

#include <QWidget>

#include <array>
#include <memory>

class CellEdit;
class ClickLabel;
class QGroupBox;
class QLabel;
class QPushButton;
class RecordListModel;
class RecordListView;
class RecordCommands;

// The Monsters page: the monster list, the 55 fields of the shown monster, its drop slots and
// the monster commands.
class MonsterPage : public QWidget {
    Q_OBJECT
public:
    explicit MonsterPage(PageContext& ctx, QWidget* parent = nullptr);
    ~MonsterPage() override;

    // Record routines
    void ShowMob(int row);
    void StoreMob(int row);
    // showFirst false: a command that shows another row right after skips showing the first.
    void FillMobList(bool showFirst = true);
    void UnloadMobs();
    // Selects the entry that names row (found as ListPosOfRow does) and shows the row.
    void selectAndShow(int row);
    // Names the items of the eight drop slots from the item table.
    void ShowDropNames();

    CellEdit* box(int column) const { return m_fields->box(column); }
    RecordListModel* listModel() const { return m_list.get(); }

    RecordListView* MonsterList = nullptr;
    QLabel* recMob = nullptr;
    QLabel* recMobMax = nullptr;
    QGroupBox* G_MonsterDrop = nullptr;
    std::array<QLabel*, 8> ItemLab{};
    QGroupBox* G_MVPDrop = nullptr;
    QLabel* MVPitemNAME = nullptr;
    QPushButton* B_AddMonster = nullptr;
    QPushButton* B_RemoveMonster = nullptr;
    QPushButton* B_UpdateMonster = nullptr;
    QPushButton* B_AddToSpawn = nullptr;
    QPushButton* B_Mob_Name = nullptr;
    QPushButton* B_Mob_ID = nullptr;
    QPushButton* B_SearchMob = nullptr;
    ClickLabel* StaticText2 = nullptr;
    ClickLabel* StaticText3 = nullptr;
    CellEdit* mobID = nullptr;
    CellEdit* mobDBName = nullptr;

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
    friend class MonsterForm;
    void connectHandlers();
    void showDropItem(int slot);
    void showMvpItem(int slot);
    TMatrix& table() const { return m_ctx.ws.MobTable; }

    PageContext& m_ctx;
    std::unique_ptr<RecordListModel> m_list;
    std::unique_ptr<FieldBoxes> m_fields;
    std::unique_ptr<RecordCommands> m_commands;
};
