#include "forms/SkillForm.h"

#include "forms/FormParts.h"
#include "store/format/SkillSchema.h"
#include "widgets/CellEdit.h"
#include "widgets/ClickLabel.h"
#include "widgets/FilterBar.h"
#include "widgets/HelpLabel.h"
#include "widgets/RecordListView.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

using namespace FormParts;

namespace {

// The widest value of the field column: the longest condition keyword.
const QString SkillValue = QStringLiteral("friendhpltmaxrate");

// Caption and box of each column in first..last, one grid row each.
void addFieldRows(SkillForm& page, QWidget* parent, QGridLayout* grid, int first, int last) {
    for (int c = first, gridRow = 0; c <= last; ++c, ++gridRow) {
        const SkillFieldSpec& f = SkillFields[size_t(c - 1)];
        ClickLabel* cap = caption(QString::fromUtf8(f.field.caption), parent, f.captionControl);
        if (c == SkillMobId)
            page.monsterIdCaption = cap;
        if (c == SkillMobName)
            page.monsterNameCaption = cap;
        if (c == SkillId)
            page.skillIdCaption = cap;
        page.box(c)->setParent(parent);
        grid->addWidget(cap, gridRow, 0);
        grid->addWidget(page.box(c), gridRow, 1);
    }
}

// A group box holding one word-wrapped help label. A long help text scrolls inside the group
// rather than make the page taller.
QGroupBox* helpGroup(QWidget* parent, const char* name, const QString& title, const char* labelName,
                     HelpLabel*& label) {
    auto* group = new QGroupBox(title, parent);
    group->setObjectName(QLatin1String(name));
    auto* layout = new QVBoxLayout(group);
    auto* scroll = new QScrollArea(group);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setFocusPolicy(Qt::NoFocus);
    label = new HelpLabel(scroll);
    label->setObjectName(QLatin1String(labelName));
    scroll->setWidget(label);
    layout->addWidget(scroll, 1);
    return group;
}

} // namespace

void SkillForm::setupUi(QWidget* owner, const FieldBoxes& boxes) {
    m_boxes = &boxes;
    SkillForm& page = *this;
    monsterIdBox = box(SkillMobId);
    monsterNameBox = box(SkillMobName);
    skillIdBox = box(SkillId);
    conditionValueBox = box(11);
    // The skill list, as high as the page, takes the window's spare width. The list is
    // never sorted and holds one monster's skills, so it stands beside the rest of the page.
    page.listTitle = label(QStringLiteral("Skill list:"), owner, "StaticText107");
    page.skillList = new RecordListView(owner);
    page.skillList->setObjectName(QStringLiteral("SkillList"));
    page.skillList->setMinimumWidth(widthFor(page.skillList, QStringLiteral("000000,0000")));
    page.skillFilter = new FilterBar(owner);
    page.skillFilter->setObjectName(QStringLiteral("SkillFilter"));
    QWidget* body = pageFrame(owner, page.listTitle, page.skillFilter, page.skillList, true);
    // Beside the list, two rows of three columns: the key fields and "Description:" over the
    // field column and "Values:", the buttons over the counter in the corner.
    auto* grid = new QGridLayout(body);
    grid->setContentsMargins(0, 0, 4, 0);

    auto* keyColumn = new QVBoxLayout;
    auto* keyGrid = new QGridLayout;
    keyGrid->setVerticalSpacing(1);
    keyGrid->setHorizontalSpacing(4);
    addFieldRows(page, body, keyGrid, SkillMobId, SkillMobName);
    fixWidth({page.box(SkillMobId)}, Number);
    keyGrid->setAlignment(page.box(SkillMobId), Qt::AlignLeft);
    page.box(SkillMobName)
        ->setMinimumWidth(
            widthFor(page.box(SkillMobName), QStringLiteral("Monster@NPC_SKILLNAME")));
    keyGrid->setColumnStretch(1, 1);
    keyColumn->addLayout(keyGrid);
    page.descriptionGroup =
        helpGroup(body, "GB_Desc", QStringLiteral("Description:"), "skDesc", page.descriptionHelp);
    keyColumn->addWidget(page.descriptionGroup, 1);
    grid->addLayout(keyColumn, 0, 0, 1, 2);

    page.updateSkillButton = button(QStringLiteral("Update skill"), body, "B_UpdateSkill");
    page.addSkillButton = button(QStringLiteral("Add a skill"), body, "B_AddSkill");
    page.removeSkillButton = button(QStringLiteral("Remove a skill"), body, "B_RemoveSkill");
    page.showAllButton = button(QStringLiteral("Show all"), body, "B_SkillAll");
    sameWidth(
        {page.updateSkillButton, page.addSkillButton, page.removeSkillButton, page.showAllButton});
    auto* buttons = new QVBoxLayout;
    for (QPushButton* b :
         {page.updateSkillButton, page.addSkillButton, page.removeSkillButton, page.showAllButton})
        buttons->addWidget(b);
    buttons->addStretch(1);
    grid->addLayout(buttons, 0, 2);

    // The field column from "State " to "Dummy ".
    auto* fieldGrid = new QGridLayout;
    fieldGrid->setVerticalSpacing(1);
    fieldGrid->setHorizontalSpacing(4);
    addFieldRows(page, body, fieldGrid, 3, 17);
    for (int c = 3; c <= 17; ++c)
        page.box(c)->setMinimumWidth(widthFor(page.box(c), SkillValue));
    fieldGrid->setRowStretch(15, 1);
    grid->addLayout(fieldGrid, 1, 0);

    page.valuesGroup =
        helpGroup(body, "GB_Val", QStringLiteral("Values:"), "skVal", page.valuesHelp);
    // Wide enough for the condition keywords beside a few words of their meaning.
    page.valuesGroup->setMinimumWidth(
        widthFor(page.valuesGroup, SkillValue + QStringLiteral("   when the mobs hp drops to")));
    grid->addWidget(page.valuesGroup, 1, 1);

    // "Max " with its counter, tied to the bottom right corner.
    auto* counter = new QHBoxLayout;
    page.maxCaption = caption(QStringLiteral("Max "), body, "StaticText109");
    page.maxCaption->setAlignment(Qt::AlignCenter);
    fixWidth({page.maxCaption}, QStringLiteral("Max "));
    page.maxCounter = label(QString(), body, "recSkillMax");
    page.maxCounter->setMinimumWidth(widthFor(page.maxCounter, Number));
    counter->addStretch(1);
    counter->addWidget(page.maxCaption);
    counter->addWidget(page.maxCounter);
    grid->addLayout(counter, 1, 2, Qt::AlignBottom);

    grid->setColumnStretch(1, 1);
    grid->setRowStretch(1, 1);

    QList<QWidget*> order{page.skillList};
    for (int c = 1; c <= 17; ++c)
        order.append(page.box(c));
    order +=
        {page.updateSkillButton, page.addSkillButton, page.removeSkillButton, page.showAllButton};
    // The filter comes last, so Tab from the page tabs still enters the list first and then
    // the record's fields; Ctrl+Shift+F reaches it at once.
    order.append(page.skillFilter->edit());
    tabChain(order);
}
