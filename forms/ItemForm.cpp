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
    page.C_Mob = new QComboBox(group);
    page.C_Mob->setObjectName(QStringLiteral("C_Mob"));
    page.C_Mob->setEditable(true);
    page.C_Mob->setInsertPolicy(QComboBox::NoInsert);
    // Sizing to the contents would measure every entry: a database may hold a million.
    page.C_Mob->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    page.C_Mob->setMinimumContentsLength(10);
    if (auto* view = qobject_cast<QListView*>(page.C_Mob->view()))
        view->setUniformItemSizes(true);
    page.C_Mob->setToolTip(QStringLiteral("Select monster"));
    page.C_Drop = new QComboBox(group);
    page.C_Drop->setObjectName(QStringLiteral("C_Drop"));
    page.C_Drop->setEditable(true);
    page.C_Drop->setCompleter(nullptr);
    page.C_Drop->setInsertPolicy(QComboBox::NoInsert);
    page.C_Drop->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    page.C_Drop->setMinimumContentsLength(6); // "Drop 8", "MVP 3"
    page.C_Drop->setToolTip(QStringLiteral("To what drop should this item be added?"));
    page.C_Per = new QLineEdit(group);
    page.C_Per->setObjectName(QStringLiteral("C_Per"));
    page.C_Per->setToolTip(QStringLiteral("Chances of dropping an item"));
    fixWidth({page.C_Per}, ShortNumber);
    page.B_AddToDrop = button(QStringLiteral("Add to drop"), group, "B_AddToDrop");
    drop->addWidget(page.C_Mob, 1, 0);
    drop->addWidget(page.C_Drop, 1, 1);
    drop->addWidget(page.C_Per, 1, 2);
    drop->addWidget(page.B_AddToDrop, 2, 0, 1, 3);
    drop->setColumnStretch(0, 1);
    return group;
}

} // namespace

void ItemForm::setupUi(QWidget* owner, const FieldBoxes& boxes) {
    m_boxes = &boxes;
    ItemForm& page = *this;
    itemID = box(1);
    itemName = box(2);
    itemEname = box(3);
    // Left: the item list, as high as the page. The Items page shows its hints, the list's
    // included. Spare width goes to the list and, beside it, to the scripts and the dropped-by
    // list.
    page.ItemList = new RecordListView(owner);
    page.ItemList->setObjectName(QStringLiteral("ItemList"));
    page.ItemList->setToolTip(
        QStringLiteral("Select an item (type fast first letters to find an item)"));
    page.ItemList->setMinimumWidth(widthFor(page.ItemList, QStringLiteral("An item's name,00")));
    page.ItemFilter = new FilterBar(owner);
    page.ItemFilter->setObjectName(QStringLiteral("ItemFilter"));
    QWidget* body = pageFrame(owner, label(QStringLiteral("Item list:"), owner, "StaticText48"),
                              page.ItemFilter, page.ItemList, true);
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
            page.StaticText49 = cap;
        if (f.column == 2)
            page.StaticText50 = cap;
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
    page.G_DropSection = dropSection(page, body);
    right->addWidget(page.G_DropSection);
    page.G_DroppedBy = new QGroupBox(QStringLiteral("Dropped by:"), body);
    page.G_DroppedBy->setObjectName(QStringLiteral("G_DroppedBy"));
    auto* droppedBy = new QVBoxLayout(page.G_DroppedBy);
    page.SearchList = new RecordListView(page.G_DroppedBy);
    page.SearchList->setObjectName(QStringLiteral("SearchList"));
    page.SearchList->setToolTip(QStringLiteral("Click to jump to the selected monster"));
    droppedBy->addWidget(page.SearchList);
    right->addWidget(page.G_DroppedBy, 1);
    // Spare height goes to an empty row between the fields and the scripts, beside which the
    // dropped-by list grows.
    const int fieldRows = int(ItemSchema.size()) - 2;
    grid->addLayout(right, 0, 3, fieldRows + 1, 1);
    grid->setRowStretch(fieldRows, 1);

    // Below the scripts, on the right: the command buttons in two columns, and in the corner
    // the counters.
    page.B_AddItem = button(QStringLiteral("Add item"), body, "B_AddItem");
    page.B_RemoveItem = button(QStringLiteral("Remove item"), body, "B_RemoveItem");
    page.B_UpdateItem = button(QStringLiteral("Update item"), body, "B_UpdateItem");
    page.B_It_Name = button(QStringLiteral("Sort by name"), body, "B_It_Name");
    page.B_It_ID = button(QStringLiteral("Sort by ID"), body, "B_It_ID");
    page.B_SearchItem = button(QStringLiteral("Search"), body, "B_SearchItem");
    sameWidth({page.B_AddItem, page.B_RemoveItem, page.B_UpdateItem, page.B_It_Name, page.B_It_ID,
               page.B_SearchItem});
    auto* buttons = new QGridLayout;
    buttons->setVerticalSpacing(2);
    buttons->setHorizontalSpacing(6);
    buttons->addWidget(page.B_AddItem, 0, 0);
    buttons->addWidget(page.B_RemoveItem, 1, 0);
    buttons->addWidget(page.B_UpdateItem, 2, 0);
    buttons->addWidget(page.B_It_Name, 0, 1);
    buttons->addWidget(page.B_It_ID, 1, 1);
    buttons->addWidget(page.B_SearchItem, 2, 1);
    auto* recCaption = caption(QStringLiteral("Rec. #"), body, "StaticText73");
    auto* maxCaption = caption(QStringLiteral("Max"), body, "StaticText74");
    recCaption->setAlignment(Qt::AlignCenter);
    maxCaption->setAlignment(Qt::AlignCenter);
    fixWidth({recCaption, maxCaption}, QStringLiteral("Rec. #"));
    page.recItem = label(QString(), body, "recItem");
    page.recItemMax = label(QString(), body, "recItemMax");
    auto* counters = new QGridLayout;
    counters->setVerticalSpacing(2);
    counters->addWidget(recCaption, 0, 0);
    counters->addWidget(maxCaption, 1, 0);
    counters->addWidget(page.recItem, 0, 1);
    counters->addWidget(page.recItemMax, 1, 1);
    counters->setColumnMinimumWidth(1, widthFor(page.recItem, Number));
    auto* lower = new QHBoxLayout;
    lower->setContentsMargins(0, 4, 0, 0);
    lower->addStretch(1);
    lower->addLayout(buttons);
    lower->addSpacing(8);
    lower->addLayout(counters);
    lower->setAlignment(counters, Qt::AlignBottom);
    grid->addLayout(lower, row, 0, 1, 4);

    columns->addLayout(grid, 1);

    QList<QWidget*> order{page.ItemList};
    for (const FieldSpec& f : ItemSchema)
        order.append(page.box(f.column));
    order += {page.C_Mob,     page.C_Drop,       page.C_Per,        page.B_AddToDrop,
              page.B_AddItem, page.B_RemoveItem, page.B_UpdateItem, page.B_It_Name,
              page.B_It_ID,   page.B_SearchItem, page.SearchList};
    // The filter comes last, so Tab from the page tabs still enters the list first and then
    // the record's fields; Ctrl+Shift+F reaches it at once.
    order.append(page.ItemFilter->edit());
    tabChain(order);
}
