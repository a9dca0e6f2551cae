#pragma once

#include "widgets/FieldBoxes.h"

#include <array>

class CellEdit;
class FilterBar;
class ClickLabel;
class QGroupBox;
class QLabel;
class QPushButton;
class QWidget;
class RecordListView;

// The Monsters page's widgets under the names of the window layout, and their layout: list on
// the left, the main field column, the short column, the sort buttons, the drop groups, the
// command buttons and the counters.
struct MonsterForm {
    RecordListView* MonsterList = nullptr;
    FilterBar* MonsterFilter = nullptr;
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

    // Lays out the page with its field boxes.
    void setupUi(QWidget* owner, const FieldBoxes& boxes);
    CellEdit* box(int column) const { return m_boxes->box(column); }

private:
    const FieldBoxes* m_boxes = nullptr;
};
