#include "forms/MonsterForm.h"

#include "forms/FormParts.h"
#include "store/format/MonsterSchema.h"
#include "widgets/CellEdit.h"
#include "widgets/ClickLabel.h"
#include "widgets/FilterBar.h"
#include "widgets/RecordListView.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>

using namespace FormParts;

namespace {

QString captionOf(int column) {
    return QString::fromUtf8(MonsterSchema[size_t(column - 1)].caption);
}

// The main field column, columns 1 to 25, one row each. The grid has three columns: the
// captions span the first two and the boxes stand in the third, except that the wider boxes
// of columns 2 and 3 start in the second, over the end of the longer captions.
void addMainFields(MonsterForm& page, QWidget* parent, QGridLayout* grid) {
    int shortCaption = 0;
    for (int c = 1, row = 0; c <= 25; ++c, ++row) {
        const FieldSpec& f = MonsterSchema[size_t(c - 1)];
        ClickLabel* cap = caption(QString::fromUtf8(f.caption), parent, f.captionControl);
        if (c == 1)
            page.idCaption = cap;
        if (c == 2)
            page.dbNameCaption = cap;
        CellEdit* box = page.box(c);
        box->setParent(parent);
        if (c == 2 || c == 3) {
            // As wide as the columns that the captions and the other boxes give.
            box->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
            shortCaption = std::max(shortCaption, cap->sizeHint().width());
            grid->addWidget(cap, row, 0);
            grid->addWidget(box, row, 1, 1, 2);
        } else {
            fixWidth({box}, Number);
            grid->addWidget(cap, row, 0, 1, 2);
            grid->addWidget(box, row, 2);
        }
    }
    grid->setColumnMinimumWidth(0, shortCaption);
    grid->setRowStretch(25, 1);
}

// Caption and box of each column in `columns`, one row each, in the grid's columns
// gridColumn and gridColumn + 1.
void addShortFields(MonsterForm& page, QWidget* parent, QGridLayout* grid,
                    std::initializer_list<int> columns, int gridColumn, const QString& sample) {
    int row = 0;
    for (int c : columns) {
        const FieldSpec& f = MonsterSchema[size_t(c - 1)];
        grid->addWidget(caption(QString::fromUtf8(f.caption), parent, f.captionControl), row,
                        gridColumn);
        page.box(c)->setParent(parent);
        fixWidth({page.box(c)}, sample);
        grid->addWidget(page.box(c), row, gridColumn + 1);
        ++row;
    }
}

// A drop group: headers, then one row per slot with caption, item box, chance box and, in the
// monster drop group, the item's name. Both groups give their row captions the same width so
// that their columns line up.
QGroupBox* dropGroup(MonsterForm& page, QWidget* parent, const char* name, const QString& title,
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
        grid->addWidget(label(captionOf(itemColumn), group), k + 1, 0);
        CellEdit* item = page.box(itemColumn);
        CellEdit* chance = page.box(itemColumn + 1);
        item->setParent(group);
        chance->setParent(group);
        fixWidth({item, chance}, ShortNumber);
        grid->addWidget(item, k + 1, 1);
        grid->addWidget(chance, k + 1, 2);
        if (withNames) {
            auto* itemName =
                label(QString(), group, qPrintable(QStringLiteral("ItemLab%1").arg(k + 1)));
            itemName->setAlignment(Qt::AlignCenter);
            itemName->setMinimumWidth(widthFor(itemName, QStringLiteral("An item name")));
            page.dropItemNames[size_t(k)] = itemName;
            grid->addWidget(itemName, k + 1, 3);
        }
    }
    grid->setColumnMinimumWidth(0, widthFor(group, QStringLiteral("Seventh")));
    // Spare width goes to an empty last column, so each name stays beside its boxes and the
    // boxes of the MVP group stay under those of the monster drop group.
    grid->setColumnStretch(4, 1);
    group->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Maximum);
    return group;
}

} // namespace

void MonsterForm::setupUi(QWidget* owner, const FieldBoxes& boxes) {
    m_boxes = &boxes;
    MonsterForm& page = *this;
    idBox = box(1);
    dbNameBox = box(2);
    // Left: the monster list, as high as the page; it takes the window's spare width.
    page.monsterList = new RecordListView(owner);
    page.monsterList->setObjectName(QStringLiteral("MonsterList"));
    // The page shows no tool tips: the list keeps its hint without showing it.
    page.monsterList->setProperty(
        "hint", QStringLiteral("Select a monster (type fast first letters to find a monster)"));
    page.monsterList->setMinimumWidth(widthFor(page.monsterList, QStringLiteral("Name of mob,00")));
    page.monsterFilter = new FilterBar(owner);
    page.monsterFilter->setObjectName(QStringLiteral("MonsterFilter"));
    QWidget* body = pageFrame(owner, label(QStringLiteral("Monster list:"), owner),
                              page.monsterFilter, page.monsterList);
    auto* columns = new QHBoxLayout(body);
    columns->setContentsMargins(0, 0, 4, 0);

    // The main field column, columns 1 to 25.
    auto* mainGrid = new QGridLayout;
    mainGrid->setVerticalSpacing(1);
    mainGrid->setHorizontalSpacing(4);
    addMainFields(page, body, mainGrid);
    columns->addLayout(mainGrid);

    // The right half.
    page.sortByNameButton = button(QStringLiteral("Sort by name"), body, "B_Mob_Name");
    page.sortByIdButton = button(QStringLiteral("Sort by ID"), body, "B_Mob_ID");
    page.searchButton = button(QStringLiteral("Search"), body, "B_SearchMob");
    page.addMonsterButton = button(QStringLiteral("Add monster"), body, "B_AddMonster");
    page.removeMonsterButton = button(QStringLiteral("Remove monster"), body, "B_RemoveMonster");
    page.updateMonsterButton = button(QStringLiteral("Update monster"), body, "B_UpdateMonster");
    page.addToSpawnButton = button(QStringLiteral("Add to spawn"), body, "B_AddToSpawn");
    sameWidth({page.sortByNameButton, page.sortByIdButton, page.searchButton, page.addMonsterButton,
               page.removeMonsterButton, page.updateMonsterButton, page.addToSpawnButton});

    auto* right = new QVBoxLayout;
    // Top: the short column (Speed to dMotion) and the sort buttons at the right edge.
    auto* top = new QHBoxLayout;
    auto* shortGrid = new QGridLayout;
    shortGrid->setVerticalSpacing(1);
    addShortFields(page, body, shortGrid, {26, 27, 28, 29}, 0, Number);
    top->addLayout(shortGrid);
    top->addStretch(1);
    auto* sortButtons = new QVBoxLayout;
    for (QPushButton* b : {page.sortByNameButton, page.sortByIdButton, page.searchButton})
        sortButtons->addWidget(b);
    sortButtons->addStretch(1);
    top->addLayout(sortButtons);
    right->addLayout(top);

    page.monsterDropGroup = dropGroup(page, body, "G_MonsterDrop", QStringLiteral("Monster drop:"),
                                      dropItemColumn(1), 8, true);
    right->addWidget(page.monsterDropGroup);

    // Below the group: Item 1 and Item 2, beside them MVP Exp and Exp Per, and the command
    // buttons at the right edge.
    auto* middle = new QHBoxLayout;
    auto* itemGrid = new QGridLayout;
    itemGrid->setVerticalSpacing(1);
    addShortFields(page, body, itemGrid, {46, 47}, 0, ShortNumber);
    addShortFields(page, body, itemGrid, {48, 49}, 2, ShortNumber);
    itemGrid->setHorizontalSpacing(4);
    itemGrid->setRowStretch(2, 1);
    middle->addLayout(itemGrid);
    middle->addStretch(1);
    auto* commandButtons = new QVBoxLayout;
    for (QPushButton* b : {page.addMonsterButton, page.removeMonsterButton,
                           page.updateMonsterButton, page.addToSpawnButton})
        commandButtons->addWidget(b);
    middle->addLayout(commandButtons);
    right->addLayout(middle);

    // Bottom: the MVP drop group, the MVP drop name and, in the corner, the counters.
    auto* bottom = new QHBoxLayout;
    page.mvpDropGroup =
        dropGroup(page, body, "G_MVPDrop", QStringLiteral("MVP drop:"), mvpItemColumn(1), 3, false);
    // The group stays under the fields above it in a tall window; the corner column grows.
    bottom->addWidget(page.mvpDropGroup, 1, Qt::AlignTop);
    auto* corner = new QVBoxLayout;
    corner->addWidget(label(QStringLiteral("MVP drop name:"), body));
    page.mvpDropName = label(QStringLiteral("Select drop #"), body, "MVPitemNAME");
    page.mvpDropName->setAlignment(Qt::AlignCenter);
    corner->addWidget(page.mvpDropName);
    corner->addStretch(1);
    auto* counters = new QGridLayout;
    counters->setVerticalSpacing(2);
    ClickLabel* recCaption = caption(QStringLiteral("Rec. #"), body);
    ClickLabel* maxCaption = caption(QStringLiteral("Max"), body);
    fixWidth({recCaption, maxCaption}, QStringLiteral("Rec. #"));
    counters->addWidget(recCaption, 0, 0);
    counters->addWidget(maxCaption, 1, 0);
    page.positionCounter = label(QString(), body, "recMob");
    page.maxCounter = label(QString(), body, "recMobMax");
    counters->addWidget(page.positionCounter, 0, 1);
    counters->addWidget(page.maxCounter, 1, 1);
    counters->setColumnMinimumWidth(1, widthFor(page.positionCounter, Number));
    corner->addLayout(counters);
    bottom->addLayout(corner);
    right->addLayout(bottom, 1);
    columns->addLayout(right, 1);

    QList<QWidget*> order{page.monsterList};
    for (int c = 1; c <= 55; ++c)
        order.append(page.box(c));
    order += {page.addMonsterButton, page.removeMonsterButton, page.updateMonsterButton,
              page.addToSpawnButton, page.sortByNameButton,    page.sortByIdButton,
              page.searchButton};
    // The filter comes last, so Tab from the page tabs still enters the list first and then
    // the record's fields; Ctrl+Shift+F reaches it at once.
    order.append(page.monsterFilter->edit());
    tabChain(order);
}
