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

// The Items page's widgets under the names of the window layout, and their layout: list on the
// left, the field column, the drop section and the dropped-by list on the right, the command
// buttons and the counters.
struct ItemForm {
    RecordListView* ItemList = nullptr;
    FilterBar* ItemFilter = nullptr;
    QLabel* recItem = nullptr;
    QLabel* recItemMax = nullptr;
    QGroupBox* G_DropSection = nullptr;
    QGroupBox* G_DroppedBy = nullptr;
    RecordListView* SearchList = nullptr;
    QComboBox* C_Mob = nullptr;
    QComboBox* C_Drop = nullptr;
    QLineEdit* C_Per = nullptr;
    QPushButton* B_AddToDrop = nullptr;
    QPushButton* B_AddItem = nullptr;
    QPushButton* B_RemoveItem = nullptr;
    QPushButton* B_UpdateItem = nullptr;
    QPushButton* B_It_Name = nullptr;
    QPushButton* B_It_ID = nullptr;
    QPushButton* B_SearchItem = nullptr;
    ClickLabel* StaticText49 = nullptr;
    ClickLabel* StaticText50 = nullptr;
    CellEdit* itemID = nullptr;
    CellEdit* itemName = nullptr;
    CellEdit* itemEname = nullptr;

    void setupUi(QWidget* owner, const FieldBoxes& boxes);
    CellEdit* box(int column) const { return m_boxes->box(column); }

private:
    const FieldBoxes* m_boxes = nullptr;
};
