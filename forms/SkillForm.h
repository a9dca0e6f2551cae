#pragma once

#include "widgets/FieldBoxes.h"

class CellEdit;
class FilterBar;
class ClickLabel;
class HelpLabel;
class QGroupBox;
class QLabel;
class QPushButton;
class QWidget;
class RecordListView;

// The Monster skills page's widgets under the names of the window layout, and their layout: the
// list with the key fields, the help groups and the command buttons above; the field column,
// the "Values:" group and the counter below.
struct SkillForm {
    RecordListView* SkillList = nullptr;
    FilterBar* SkillFilter = nullptr;
    QLabel* StaticText107 = nullptr;
    QLabel* recSkillMax = nullptr;
    ClickLabel* StaticText109 = nullptr;
    QGroupBox* GB_Desc = nullptr;
    HelpLabel* skDesc = nullptr;
    QGroupBox* GB_Val = nullptr;
    HelpLabel* skVal = nullptr;
    QPushButton* B_UpdateSkill = nullptr;
    QPushButton* B_AddSkill = nullptr;
    QPushButton* B_RemoveSkill = nullptr;
    QPushButton* B_SkillAll = nullptr;
    ClickLabel* StaticText106 = nullptr;
    ClickLabel* StaticText105 = nullptr;
    ClickLabel* StaticText103 = nullptr;
    CellEdit* skMID = nullptr;
    CellEdit* skMName = nullptr;
    CellEdit* skSID = nullptr;
    CellEdit* skCondV = nullptr;

    void setupUi(QWidget* owner, const FieldBoxes& boxes);
    CellEdit* box(int column) const { return m_boxes->box(column); }

private:
    const FieldBoxes* m_boxes = nullptr;
};
