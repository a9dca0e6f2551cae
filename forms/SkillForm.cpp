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
            page.StaticText106 = cap;
        if (c == SkillMobName)
            page.StaticText105 = cap;
        if (c == SkillId)
            page.StaticText103 = cap;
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
    skMID = box(SkillMobId);
    skMName = box(SkillMobName);
    skSID = box(SkillId);
    skCondV = box(11);
    // The skill list, as high as the page, takes the window's spare width. The list is
    // never sorted and holds one monster's skills, so it stands beside the rest of the page.
    page.StaticText107 = label(QStringLiteral("Skill list:"), owner, "StaticText107");
    page.SkillList = new RecordListView(owner);
    page.SkillList->setObjectName(QStringLiteral("SkillList"));
    page.SkillList->setMinimumWidth(widthFor(page.SkillList, QStringLiteral("000000,0000")));
    page.SkillFilter = new FilterBar(owner);
    page.SkillFilter->setObjectName(QStringLiteral("SkillFilter"));
    QWidget* body = pageFrame(owner, page.StaticText107, page.SkillFilter, page.SkillList, true);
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
    page.GB_Desc =
        helpGroup(body, "GB_Desc", QStringLiteral("Description:"), "skDesc", page.skDesc);
    keyColumn->addWidget(page.GB_Desc, 1);
    grid->addLayout(keyColumn, 0, 0, 1, 2);

    page.B_UpdateSkill = button(QStringLiteral("Update skill"), body, "B_UpdateSkill");
    page.B_AddSkill = button(QStringLiteral("Add a skill"), body, "B_AddSkill");
    page.B_RemoveSkill = button(QStringLiteral("Remove a skill"), body, "B_RemoveSkill");
    page.B_SkillAll = button(QStringLiteral("Show all"), body, "B_SkillAll");
    sameWidth({page.B_UpdateSkill, page.B_AddSkill, page.B_RemoveSkill, page.B_SkillAll});
    auto* buttons = new QVBoxLayout;
    for (QPushButton* b :
         {page.B_UpdateSkill, page.B_AddSkill, page.B_RemoveSkill, page.B_SkillAll})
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

    page.GB_Val = helpGroup(body, "GB_Val", QStringLiteral("Values:"), "skVal", page.skVal);
    // Wide enough for the condition keywords beside a few words of their meaning.
    page.GB_Val->setMinimumWidth(
        widthFor(page.GB_Val, SkillValue + QStringLiteral("   when the mobs hp drops to")));
    grid->addWidget(page.GB_Val, 1, 1);

    // "Max " with its counter, tied to the bottom right corner.
    auto* counter = new QHBoxLayout;
    page.StaticText109 = caption(QStringLiteral("Max "), body, "StaticText109");
    page.StaticText109->setAlignment(Qt::AlignCenter);
    fixWidth({page.StaticText109}, QStringLiteral("Max "));
    page.recSkillMax = label(QString(), body, "recSkillMax");
    page.recSkillMax->setMinimumWidth(widthFor(page.recSkillMax, Number));
    counter->addStretch(1);
    counter->addWidget(page.StaticText109);
    counter->addWidget(page.recSkillMax);
    grid->addLayout(counter, 1, 2, Qt::AlignBottom);

    grid->setColumnStretch(1, 1);
    grid->setRowStretch(1, 1);

    QList<QWidget*> order{page.SkillList};
    for (int c = 1; c <= 17; ++c)
        order.append(page.box(c));
    order += {page.B_UpdateSkill, page.B_AddSkill, page.B_RemoveSkill, page.B_SkillAll};
    // The filter comes last, so Tab from the page tabs still enters the list first and then
    // the record's fields; Ctrl+Shift+F reaches it at once.
    order.append(page.SkillFilter->edit());
    tabChain(order);
}
