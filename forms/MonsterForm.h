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

// The Monsters page's widgets and their layout: list on the left, the main field column, the
// short column, the sort buttons, the drop groups, the command buttons and the counters.
// Each widget's objectName and former code name: the old names in docs/architecture.md.
struct MonsterForm {
    RecordListView* monsterList = nullptr;
    FilterBar* monsterFilter = nullptr;
    QLabel* positionCounter = nullptr;
    QLabel* maxCounter = nullptr;
    QGroupBox* monsterDropGroup = nullptr;
    std::array<QLabel*, 8> dropItemNames{};
    QGroupBox* mvpDropGroup = nullptr;
    QLabel* mvpDropName = nullptr;
    QPushButton* addMonsterButton = nullptr;
    QPushButton* removeMonsterButton = nullptr;
    QPushButton* updateMonsterButton = nullptr;
    QPushButton* addToSpawnButton = nullptr;
    QPushButton* sortByNameButton = nullptr;
    QPushButton* sortByIdButton = nullptr;
    QPushButton* searchButton = nullptr;
    ClickLabel* idCaption = nullptr;
    ClickLabel* dbNameCaption = nullptr;
    CellEdit* idBox = nullptr;
    CellEdit* dbNameBox = nullptr;

    // Lays out the page with its field boxes.
    void setupUi(QWidget* owner, const FieldBoxes& boxes);
    CellEdit* box(int column) const { return m_boxes->box(column); }

private:
    const FieldBoxes* m_boxes = nullptr;
};
