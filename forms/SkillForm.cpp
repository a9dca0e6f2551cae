#include "forms/SkillForm.h"

#include "forms/FormParts.h"
#include "pages/CellEdit.h"
#include "pages/HelpLabel.h"
#include "pages/RecordListView.h"
#include "pages/SkillPage.h"
#include "pages/SkillSchema.h"
#include "shell/ClickLabel.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

using namespace FormParts;

namespace {

// Caption and box of each column in first..last, one grid row each.
void addFieldRows(SkillPage& page, QWidget* parent, QGridLayout* grid, int first, int last) {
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

// A group box holding one word-wrapped help label.
QGroupBox* helpGroup(QWidget* parent, const char* name, const QString& title, const char* labelName,
                     HelpLabel*& label) {
    auto* group = new QGroupBox(title, parent);
    group->setObjectName(QLatin1String(name));
    auto* layout = new QVBoxLayout(group);
    label = new HelpLabel(group);
    label->setObjectName(QLatin1String(labelName));
    layout->addWidget(label, 1);
    return group;
}

} // namespace

void SkillForm::build(SkillPage& page) {
    auto* outer = new QVBoxLayout(&page);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* scroll = new QScrollArea(&page);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    outer->addWidget(scroll);
    auto* body = new QWidget(scroll);
    scroll->setWidget(body);
    auto* rows = new QVBoxLayout(body);

    // Top: the list, the key fields over "Description:", the command buttons.
    auto* top = new QHBoxLayout;
    auto* listColumn = new QVBoxLayout;
    page.StaticText107 = label(QStringLiteral("Skill list:"), body, "StaticText107");
    listColumn->addWidget(page.StaticText107);
    page.SkillList = new RecordListView(body);
    page.SkillList->setObjectName(QStringLiteral("SkillList"));
    page.SkillList->setFixedHeight(120);
    page.SkillList->setMinimumWidth(150);
    listColumn->addWidget(page.SkillList);
    listColumn->addStretch(1);
    top->addLayout(listColumn, 2);

    auto* keyColumn = new QVBoxLayout;
    auto* keyGrid = new QGridLayout;
    keyGrid->setVerticalSpacing(1);
    addFieldRows(page, body, keyGrid, SkillMobId, SkillMobName);
    page.box(SkillMobId)->setMaximumWidth(110);
    page.box(SkillMobName)->setMinimumWidth(180);
    keyGrid->addWidget(page.box(SkillMobName), 1, 1, 1, 2);
    keyGrid->setColumnStretch(2, 1);
    keyColumn->addLayout(keyGrid);
    page.GB_Desc =
        helpGroup(body, "GB_Desc", QStringLiteral("Description:"), "skDesc", page.skDesc);
    keyColumn->addWidget(page.GB_Desc, 1);
    top->addLayout(keyColumn, 3);

    auto* buttons = new QVBoxLayout;
    page.B_UpdateSkill = button(QStringLiteral("Update skill"), body, "B_UpdateSkill");
    page.B_AddSkill = button(QStringLiteral("Add a skill"), body, "B_AddSkill");
    page.B_RemoveSkill = button(QStringLiteral("Remove a skill"), body, "B_RemoveSkill");
    page.B_SkillAll = button(QStringLiteral("Show all"), body, "B_SkillAll");
    for (QPushButton* b :
         {page.B_UpdateSkill, page.B_AddSkill, page.B_RemoveSkill, page.B_SkillAll})
        buttons->addWidget(b);
    buttons->addStretch(1);
    top->addLayout(buttons);
    rows->addLayout(top);

    // Below: the field column from "State " to "Dummy ", "Values:", and the counter in the
    // bottom right corner.
    auto* bottom = new QHBoxLayout;
    auto* fieldGrid = new QGridLayout;
    fieldGrid->setVerticalSpacing(1);
    addFieldRows(page, body, fieldGrid, 3, 17);
    for (int c = 3; c <= 17; ++c)
        page.box(c)->setMinimumWidth(90);
    fieldGrid->setRowStretch(15, 1);
    bottom->addLayout(fieldGrid, 2);
    page.GB_Val = helpGroup(body, "GB_Val", QStringLiteral("Values:"), "skVal", page.skVal);
    bottom->addWidget(page.GB_Val, 5);
    auto* corner = new QVBoxLayout;
    corner->addStretch(1);
    auto* counter = new QHBoxLayout;
    page.StaticText109 = caption(QStringLiteral("Max "), body, "StaticText109");
    page.StaticText109->setAlignment(Qt::AlignCenter);
    page.recSkillMax = label(QString(), body, "recSkillMax");
    page.recSkillMax->setMinimumWidth(50);
    counter->addWidget(page.StaticText109);
    counter->addWidget(page.recSkillMax);
    corner->addLayout(counter);
    bottom->addLayout(corner);
    rows->addLayout(bottom, 1);

    QList<QWidget*> order{page.SkillList};
    for (int c = 1; c <= 17; ++c)
        order.append(page.box(c));
    order += {page.B_UpdateSkill, page.B_AddSkill, page.B_RemoveSkill, page.B_SkillAll};
    tabChain(order);
}
