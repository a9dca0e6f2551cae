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

// The Monster skills page's widgets and their layout: the list with the key fields, the help
// groups and the command buttons above; the field column, the "Values:" group and the counter
// below. Each widget's objectName and former code name: the old names in docs/architecture.md.
struct SkillForm {
    RecordListView* skillList = nullptr;
    FilterBar* skillFilter = nullptr;
    QLabel* listTitle = nullptr;
    QLabel* maxCounter = nullptr;
    ClickLabel* maxCaption = nullptr;
    QGroupBox* descriptionGroup = nullptr;
    HelpLabel* descriptionHelp = nullptr;
    QGroupBox* valuesGroup = nullptr;
    HelpLabel* valuesHelp = nullptr;
    QPushButton* updateSkillButton = nullptr;
    QPushButton* addSkillButton = nullptr;
    QPushButton* removeSkillButton = nullptr;
    QPushButton* showAllButton = nullptr;
    ClickLabel* monsterIdCaption = nullptr;
    ClickLabel* monsterNameCaption = nullptr;
    ClickLabel* skillIdCaption = nullptr;
    CellEdit* monsterIdBox = nullptr;
    CellEdit* monsterNameBox = nullptr;
    CellEdit* skillIdBox = nullptr;
    CellEdit* conditionValueBox = nullptr;

    void setupUi(QWidget* owner, const FieldBoxes& boxes);
    CellEdit* box(int column) const { return m_boxes->box(column); }

private:
    const FieldBoxes* m_boxes = nullptr;
};
