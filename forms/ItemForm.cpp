#include "forms/ItemForm.h"

#include "forms/FormParts.h"
#include "store/format/ItemSchema.h"
#include "widgets/CellEdit.h"
#include "widgets/ClickLabel.h"
#include "widgets/FilterBar.h"
#include "widgets/RecordListView.h"

#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>

using namespace FormParts;

namespace {

// The widest short value: a job mask such as 0x000654E2.
const QString ItemNumber = QStringLiteral("0x00000000");

// The drop section: column headers over the monster choice, the drop choice and the chance,
// and "Add to drop" below them.
QGroupBox* dropSection(ItemForm& page, QWidget* parent) {
    auto* group = new QGroupBox(QStringLiteral("Drop section:"), parent);
    group->setObjectName(QStringLiteral("G_DropSection"));
    auto* drop = new QGridLayout(group);
    drop->setVerticalSpacing(2);
    drop->setHorizontalSpacing(4);
    const char* headerNames[] = {"StaticText70", "StaticText71", "StaticText72"};
    const QString headers[] = {QStringLiteral("Monster"), QStringLiteral("Drop"),
                               QStringLiteral("%")};
    for (int c = 0; c < 3; ++c) {
        ClickLabel* header = caption(headers[c], group, headerNames[c]);
        header->setAlignment(Qt::AlignCenter);
        drop->addWidget(header, 0, c);
    }
    page.monsterChoice = new QComboBox(group);
    page.monsterChoice->setObjectName(QStringLiteral("C_Mob"));
    page.monsterChoice->setEditable(true);
    page.monsterChoice->setInsertPolicy(QComboBox::NoInsert);
    // Sizing to the contents would measure every entry: a database may hold a million.
    page.monsterChoice->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    page.monsterChoice->setMinimumContentsLength(10);
    if (auto* view = qobject_cast<QListView*>(page.monsterChoice->view()))
        view->setUniformItemSizes(true);
    page.monsterChoice->setToolTip(QStringLiteral("Select monster"));
    page.dropSlotChoice = new QComboBox(group);
    page.dropSlotChoice->setObjectName(QStringLiteral("C_Drop"));
    page.dropSlotChoice->setEditable(true);
    page.dropSlotChoice->setCompleter(nullptr);
    page.dropSlotChoice->setInsertPolicy(QComboBox::NoInsert);
    page.dropSlotChoice->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    page.dropSlotChoice->setMinimumContentsLength(6); // "Drop 8", "MVP 3"
    page.dropSlotChoice->setToolTip(QStringLiteral("To what drop should this item be added?"));
    page.chanceBox = new QLineEdit(group);
    page.chanceBox->setObjectName(QStringLiteral("C_Per"));
    page.chanceBox->setToolTip(QStringLiteral("Chances of dropping an item"));
    fixWidth({page.chanceBox}, ShortNumber);
    page.addToDropButton = button(QStringLiteral("Add to drop"), group, "B_AddToDrop");
    drop->addWidget(page.monsterChoice, 1, 0);
    drop->addWidget(page.dropSlotChoice, 1, 1);
    drop->addWidget(page.chanceBox, 1, 2);
    drop->addWidget(page.addToDropButton, 2, 0, 1, 3);
    drop->setColumnStretch(0, 1);
    return group;
}

} // namespace

void ItemForm::setupUi(QWidget* owner, const FieldBoxes& boxes) {
    m_boxes = &boxes;
    ItemForm& page = *this;
    idBox = box(1);
    dbNameBox = box(2);
    nameBox = box(3);
    // Left: the item list, as high as the page. The Items page shows its hints, the list's
    // included. Spare width goes to the list and, beside it, to the scripts and the dropped-by
    // list.
    page.itemList = new RecordListView(owner);
    page.itemList->setObjectName(QStringLiteral("ItemList"));
    page.itemList->setToolTip(
        QStringLiteral("Select an item (type fast first letters to find an item)"));
    page.itemList->setMinimumWidth(widthFor(page.itemList, QStringLiteral("An item's name,00")));
    page.itemFilter = new FilterBar(owner);
    page.itemFilter->setObjectName(QStringLiteral("ItemFilter"));
    QWidget* body = pageFrame(owner, label(QStringLiteral("Item list:"), owner, "StaticText48"),
                              page.itemFilter, page.itemList, true);
    auto* columns = new QHBoxLayout(body);
    columns->setContentsMargins(0, 0, 4, 0);

    // The field column in screen order, the drop section and the dropped-by list beside it,
    // and the script boxes below both. The grid has four columns: the captions span the first
    // two and the short boxes stand in the third; the wider boxes of columns 2 and 3 start in
    // the second, over the end of the longer captions, and so do the script boxes, which run
    // on to the right edge under the fourth.
    auto* grid = new QGridLayout;
    grid->setVerticalSpacing(1);
    grid->setHorizontalSpacing(4);
    int row = 0;
    int shortCaption = 0;
    for (const FieldSpec& f : ItemSchema) {
        if (f.column == 18)
            ++row; // the spare row
        ClickLabel* cap = caption(QString::fromUtf8(f.caption), body, f.captionControl);
        if (f.column == 1)
            page.idCaption = cap;
        if (f.column == 2)
            page.dbNameCaption = cap;
        CellEdit* box = page.box(f.column);
        box->setParent(body);
        if (f.column == 2 || f.column == 3 || f.column >= 18) {
            shortCaption = std::max(shortCaption, cap->sizeHint().width());
            grid->addWidget(cap, row, 0);
            if (f.column < 18) {
                // As wide as the columns that the captions and the other boxes give.
                box->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
                grid->addWidget(box, row, 1, 1, 2);
            } else {
                grid->addWidget(box, row, 1, 1, 3);
            }
        } else {
            fixWidth({box}, ItemNumber);
            grid->addWidget(cap, row, 0, 1, 2);
            grid->addWidget(box, row, 2);
        }
        ++row;
    }
    grid->setColumnMinimumWidth(0, shortCaption);
    grid->setColumnStretch(3, 1);

    auto* right = new QVBoxLayout;
    right->setContentsMargins(6, 0, 0, 0);
    page.dropSectionGroup = dropSection(page, body);
    right->addWidget(page.dropSectionGroup);
    page.droppedByGroup = new QGroupBox(QStringLiteral("Dropped by:"), body);
    page.droppedByGroup->setObjectName(QStringLiteral("G_DroppedBy"));
    auto* droppedBy = new QVBoxLayout(page.droppedByGroup);
    page.droppedByList = new RecordListView(page.droppedByGroup);
    page.droppedByList->setObjectName(QStringLiteral("SearchList"));
    page.droppedByList->setToolTip(QStringLiteral("Click to jump to the selected monster"));
    droppedBy->addWidget(page.droppedByList);
    right->addWidget(page.droppedByGroup, 1);
    // Spare height goes to an empty row between the fields and the scripts, beside which the
    // dropped-by list grows.
    const int fieldRows = int(ItemSchema.size()) - 2;
    grid->addLayout(right, 0, 3, fieldRows + 1, 1);
    grid->setRowStretch(fieldRows, 1);

    // Below the scripts, on the right: the command buttons in two columns, and in the corner
    // the counters.
    page.addItemButton = button(QStringLiteral("Add item"), body, "B_AddItem");
    page.removeItemButton = button(QStringLiteral("Remove item"), body, "B_RemoveItem");
    page.updateItemButton = button(QStringLiteral("Update item"), body, "B_UpdateItem");
    page.sortByNameButton = button(QStringLiteral("Sort by name"), body, "B_It_Name");
    page.sortByIdButton = button(QStringLiteral("Sort by ID"), body, "B_It_ID");
    page.searchButton = button(QStringLiteral("Search"), body, "B_SearchItem");
    sameWidth({page.addItemButton, page.removeItemButton, page.updateItemButton,
               page.sortByNameButton, page.sortByIdButton, page.searchButton});
    auto* buttons = new QGridLayout;
    buttons->setVerticalSpacing(2);
    buttons->setHorizontalSpacing(6);
    buttons->addWidget(page.addItemButton, 0, 0);
    buttons->addWidget(page.removeItemButton, 1, 0);
    buttons->addWidget(page.updateItemButton, 2, 0);
    buttons->addWidget(page.sortByNameButton, 0, 1);
    buttons->addWidget(page.sortByIdButton, 1, 1);
    buttons->addWidget(page.searchButton, 2, 1);
    auto* recCaption = caption(QStringLiteral("Rec. #"), body, "StaticText73");
    auto* maxCaption = caption(QStringLiteral("Max"), body, "StaticText74");
    recCaption->setAlignment(Qt::AlignCenter);
    maxCaption->setAlignment(Qt::AlignCenter);
    fixWidth({recCaption, maxCaption}, QStringLiteral("Rec. #"));
    page.positionCounter = label(QString(), body, "recItem");
    page.maxCounter = label(QString(), body, "recItemMax");
    auto* counters = new QGridLayout;
    counters->setVerticalSpacing(2);
    counters->addWidget(recCaption, 0, 0);
    counters->addWidget(maxCaption, 1, 0);
    counters->addWidget(page.positionCounter, 0, 1);
    counters->addWidget(page.maxCounter, 1, 1);
    counters->setColumnMinimumWidth(1, widthFor(page.positionCounter, Number));
    auto* lower = new QHBoxLayout;
    lower->setContentsMargins(0, 4, 0, 0);
    lower->addStretch(1);
    lower->addLayout(buttons);
    lower->addSpacing(8);
    lower->addLayout(counters);
    lower->setAlignment(counters, Qt::AlignBottom);
    grid->addLayout(lower, row, 0, 1, 4);

    columns->addLayout(grid, 1);

    QList<QWidget*> order{page.itemList};
    for (const FieldSpec& f : ItemSchema)
        order.append(page.box(f.column));
    order +=
        {page.monsterChoice,  page.dropSlotChoice,   page.chanceBox,        page.addToDropButton,
         page.addItemButton,  page.removeItemButton, page.updateItemButton, page.sortByNameButton,
         page.sortByIdButton, page.searchButton,     page.droppedByList};
    // The filter comes last, so Tab from the page tabs still enters the list first and then
    // the record's fields; Ctrl+Shift+F reaches it at once.
    order.append(page.itemFilter->edit());
    tabChain(order);
}
