#pragma once

#include "widgets/FieldBoxes.h"

class CellEdit;
class FilterBar;
class ClickLabel;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QWidget;
class RecordListView;

// The Items page's widgets and their layout: list on the left, the field column, the drop
// section and the dropped-by list on the right, the command buttons and the counters.
// Each widget's objectName and former code name: the old names in docs/architecture.md.
struct ItemForm {
    RecordListView* itemList = nullptr;
    FilterBar* itemFilter = nullptr;
    QLabel* positionCounter = nullptr;
    QLabel* maxCounter = nullptr;
    QGroupBox* dropSectionGroup = nullptr;
    QGroupBox* droppedByGroup = nullptr;
    RecordListView* droppedByList = nullptr;
    QComboBox* monsterChoice = nullptr;
    QComboBox* dropSlotChoice = nullptr;
    QLineEdit* chanceBox = nullptr;
    QPushButton* addToDropButton = nullptr;
    QPushButton* addItemButton = nullptr;
    QPushButton* removeItemButton = nullptr;
    QPushButton* updateItemButton = nullptr;
    QPushButton* sortByNameButton = nullptr;
    QPushButton* sortByIdButton = nullptr;
    QPushButton* searchButton = nullptr;
    ClickLabel* idCaption = nullptr;
    ClickLabel* dbNameCaption = nullptr;
    CellEdit* idBox = nullptr;
    CellEdit* dbNameBox = nullptr;
    CellEdit* nameBox = nullptr;

    void setupUi(QWidget* owner, const FieldBoxes& boxes);
    CellEdit* box(int column) const { return m_boxes->box(column); }

private:
    const FieldBoxes* m_boxes = nullptr;
};
