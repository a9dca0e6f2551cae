#include "forms/MonsterForm.h"

#include "forms/FormParts.h"
#include "pages/CellEdit.h"
#include "pages/MonsterPage.h"
#include "pages/MonsterSchema.h"
#include "pages/RecordListView.h"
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

// Caption and box of each column in first..last, one row each.
void addFieldRows(MonsterPage& page, QWidget* parent, QGridLayout* grid, int first, int last,
                  int gridRow = 0) {
    for (int c = first; c <= last; ++c, ++gridRow) {
        const FieldSpec& f = MonsterSchema[size_t(c - 1)];
        ClickLabel* cap = caption(QString::fromUtf8(f.caption), parent, f.captionControl);
        if (c == 1)
            page.StaticText2 = cap;
        if (c == 2)
            page.StaticText3 = cap;
        page.box(c)->setParent(parent);
        grid->addWidget(cap, gridRow, 0);
        grid->addWidget(page.box(c), gridRow, 1);
    }
}

// A drop group: headers, then one row per slot with caption, item box, chance box and a label.
QGroupBox* dropGroup(MonsterPage& page, QWidget* parent, const char* name, const QString& title,
                     int firstColumn, int slotCount, bool withNames) {
    auto* group = new QGroupBox(title, parent);
    group->setObjectName(QLatin1String(name));
    auto* grid = new QGridLayout(group);
    grid->setVerticalSpacing(1);
    grid->addWidget(label(QStringLiteral("Item"), group), 0, 1, Qt::AlignHCenter);
    grid->addWidget(label(QStringLiteral("%"), group), 0, 2, Qt::AlignHCenter);
    if (withNames)
        grid->addWidget(label(QStringLiteral("Name"), group), 0, 3, Qt::AlignHCenter);
    for (int k = 0; k < slotCount; ++k) {
        const int itemColumn = firstColumn + 2 * k;
        const FieldSpec& f = MonsterSchema[size_t(itemColumn - 1)];
        grid->addWidget(label(QString::fromUtf8(f.caption), group), k + 1, 0);
        page.box(itemColumn)->setParent(group);
        page.box(itemColumn + 1)->setParent(group);
        page.box(itemColumn)->setMaximumWidth(60);
        page.box(itemColumn + 1)->setMaximumWidth(50);
        grid->addWidget(page.box(itemColumn), k + 1, 1);
        grid->addWidget(page.box(itemColumn + 1), k + 1, 2);
        if (withNames) {
            auto* name =
                label(QString(), group, qPrintable(QStringLiteral("ItemLab%1").arg(k + 1)));
            name->setAlignment(Qt::AlignCenter);
            name->setMinimumWidth(120);
            page.ItemLab[size_t(k)] = name;
            grid->addWidget(name, k + 1, 3);
        }
    }
    return group;
}

} // namespace

void MonsterForm::build(MonsterPage& page) {
    auto* outer = new QVBoxLayout(&page);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* scroll = new QScrollArea(&page);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    outer->addWidget(scroll);
    auto* body = new QWidget(scroll);
    scroll->setWidget(body);
    auto* columns = new QHBoxLayout(body);

    // Left: the monster list.
    auto* listColumn = new QVBoxLayout;
    listColumn->addWidget(label(QStringLiteral("Monster list:"), body));
    page.MonsterList = new RecordListView(body);
    page.MonsterList->setObjectName(QStringLiteral("MonsterList"));
    // The page shows no tool tips: the list keeps its hint without showing it.
    page.MonsterList->setProperty(
        "hint", QStringLiteral("Select a monster (type fast first letters to find a monster)"));
    page.MonsterList->setMinimumWidth(140);
    listColumn->addWidget(page.MonsterList, 1);
    columns->addLayout(listColumn, 2);

    // The main field column, columns 1 to 25.
    auto* mainGrid = new QGridLayout;
    mainGrid->setVerticalSpacing(1);
    addFieldRows(page, body, mainGrid, 1, 25);
    mainGrid->setRowStretch(25, 1);
    columns->addLayout(mainGrid, 3);

    // The right half.
    auto* right = new QVBoxLayout;
    auto* top = new QHBoxLayout;
    auto* shortGrid = new QGridLayout;
    shortGrid->setVerticalSpacing(1);
    addFieldRows(page, body, shortGrid, 26, 29);
    top->addLayout(shortGrid);
    auto* sortButtons = new QVBoxLayout;
    page.B_Mob_Name = button(QStringLiteral("Sort by name"), body, "B_Mob_Name");
    page.B_Mob_ID = button(QStringLiteral("Sort by ID"), body, "B_Mob_ID");
    page.B_SearchMob = button(QStringLiteral("Search"), body, "B_SearchMob");
    sortButtons->addWidget(page.B_Mob_Name);
    sortButtons->addWidget(page.B_Mob_ID);
    sortButtons->addWidget(page.B_SearchMob);
    top->addLayout(sortButtons);
    right->addLayout(top);

    page.G_MonsterDrop = dropGroup(page, body, "G_MonsterDrop", QStringLiteral("Monster drop:"),
                                   dropItemColumn(1), 8, true);
    right->addWidget(page.G_MonsterDrop);

    auto* middle = new QHBoxLayout;
    auto* itemGrid = new QGridLayout;
    itemGrid->setVerticalSpacing(1);
    for (int c : {46, 47}) {
        itemGrid->addWidget(caption(QString::fromUtf8(MonsterSchema[size_t(c - 1)].caption), body),
                            c - 46, 0);
        page.box(c)->setParent(body);
        itemGrid->addWidget(page.box(c), c - 46, 1);
    }
    for (int c : {48, 49}) {
        itemGrid->addWidget(caption(QString::fromUtf8(MonsterSchema[size_t(c - 1)].caption), body),
                            c - 48, 2);
        page.box(c)->setParent(body);
        itemGrid->addWidget(page.box(c), c - 48, 3);
    }
    middle->addLayout(itemGrid);
    auto* commandButtons = new QVBoxLayout;
    page.B_AddMonster = button(QStringLiteral("Add monster"), body, "B_AddMonster");
    page.B_RemoveMonster = button(QStringLiteral("Remove monster"), body, "B_RemoveMonster");
    page.B_UpdateMonster = button(QStringLiteral("Update monster"), body, "B_UpdateMonster");
    page.B_AddToSpawn = button(QStringLiteral("Add to spawn"), body, "B_AddToSpawn");
    for (QPushButton* b :
         {page.B_AddMonster, page.B_RemoveMonster, page.B_UpdateMonster, page.B_AddToSpawn})
        commandButtons->addWidget(b);
    middle->addLayout(commandButtons);
    right->addLayout(middle);

    auto* bottom = new QHBoxLayout;
    page.G_MVPDrop =
        dropGroup(page, body, "G_MVPDrop", QStringLiteral("MVP drop:"), mvpItemColumn(1), 3, false);
    bottom->addWidget(page.G_MVPDrop);
    auto* corner = new QVBoxLayout;
    corner->addWidget(label(QStringLiteral("MVP drop name:"), body));
    page.MVPitemNAME = label(QStringLiteral("Select drop #"), body, "MVPitemNAME");
    page.MVPitemNAME->setAlignment(Qt::AlignCenter);
    corner->addWidget(page.MVPitemNAME);
    corner->addStretch(1);
    auto* counters = new QGridLayout;
    counters->addWidget(caption(QStringLiteral("Rec. #"), body), 0, 0);
    counters->addWidget(caption(QStringLiteral("Max"), body), 1, 0);
    page.recMob = label(QString(), body, "recMob");
    page.recMobMax = label(QString(), body, "recMobMax");
    counters->addWidget(page.recMob, 0, 1);
    counters->addWidget(page.recMobMax, 1, 1);
    corner->addLayout(counters);
    bottom->addLayout(corner);
    right->addLayout(bottom);
    columns->addLayout(right, 4);

    QList<QWidget*> order{page.MonsterList};
    for (int c = 1; c <= 55; ++c)
        order.append(page.box(c));
    order += {page.B_AddMonster, page.B_RemoveMonster, page.B_UpdateMonster, page.B_AddToSpawn,
              page.B_Mob_Name,   page.B_Mob_ID,        page.B_SearchMob};
    tabChain(order);
}
