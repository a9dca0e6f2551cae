#include "forms/ItemForm.h"

#include "forms/FormParts.h"
#include "pages/CellEdit.h"
#include "pages/ItemPage.h"
#include "pages/ItemSchema.h"
#include "pages/RecordListView.h"
#include "shell/ClickLabel.h"

#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

using namespace FormParts;

void ItemForm::build(ItemPage& page) {
    auto* outer = new QVBoxLayout(&page);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* scroll = new QScrollArea(&page);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    outer->addWidget(scroll);
    auto* body = new QWidget(scroll);
    scroll->setWidget(body);
    auto* columns = new QHBoxLayout(body);

    // Left: the item list. The Items page shows its hints, the list's included.
    auto* listColumn = new QVBoxLayout;
    listColumn->addWidget(label(QStringLiteral("Item list:"), body, "StaticText48"));
    page.ItemList = new RecordListView(body);
    page.ItemList->setObjectName(QStringLiteral("ItemList"));
    page.ItemList->setToolTip(
        QStringLiteral("Select an item (type fast first letters to find an item)"));
    page.ItemList->setMinimumWidth(140);
    listColumn->addWidget(page.ItemList, 1);
    columns->addLayout(listColumn, 2);

    // The field column in screen order; the script boxes span the rest of the page below.
    auto* middle = new QVBoxLayout;
    auto* fieldGrid = new QGridLayout;
    fieldGrid->setVerticalSpacing(1);
    int gridRow = 0;
    for (const FieldSpec& f : ItemSchema) {
        if (f.column >= 18)
            continue;
        ClickLabel* cap = caption(QString::fromUtf8(f.caption), body, f.captionControl);
        if (f.column == 1)
            page.StaticText49 = cap;
        if (f.column == 2)
            page.StaticText50 = cap;
        page.box(f.column)->setParent(body);
        fieldGrid->addWidget(cap, gridRow, 0);
        fieldGrid->addWidget(page.box(f.column), gridRow, 1);
        ++gridRow;
    }
    middle->addLayout(fieldGrid);
    middle->addStretch(1);

    auto* right = new QVBoxLayout;
    page.G_DropSection = new QGroupBox(QStringLiteral("Drop section:"), body);
    page.G_DropSection->setObjectName(QStringLiteral("G_DropSection"));
    auto* drop = new QGridLayout(page.G_DropSection);
    drop->addWidget(caption(QStringLiteral("Monster"), page.G_DropSection, "StaticText70"), 0, 0);
    drop->addWidget(caption(QStringLiteral("Drop"), page.G_DropSection, "StaticText71"), 0, 1);
    drop->addWidget(caption(QStringLiteral("%"), page.G_DropSection, "StaticText72"), 0, 2);
    for (int c = 0; c < 3; ++c)
        qobject_cast<QLabel*>(drop->itemAtPosition(0, c)->widget())->setAlignment(Qt::AlignCenter);
    page.C_Mob = new QComboBox(page.G_DropSection);
    page.C_Mob->setObjectName(QStringLiteral("C_Mob"));
    page.C_Mob->setEditable(true);
    page.C_Mob->setInsertPolicy(QComboBox::NoInsert);
    // Sizing to the contents would measure every entry: a database may hold a million.
    page.C_Mob->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    page.C_Mob->setMinimumContentsLength(12);
    if (auto* view = qobject_cast<QListView*>(page.C_Mob->view()))
        view->setUniformItemSizes(true);
    page.C_Mob->setToolTip(QStringLiteral("Select monster"));
    page.C_Drop = new QComboBox(page.G_DropSection);
    page.C_Drop->setObjectName(QStringLiteral("C_Drop"));
    page.C_Drop->setEditable(true);
    page.C_Drop->setCompleter(nullptr);
    page.C_Drop->setInsertPolicy(QComboBox::NoInsert);
    page.C_Drop->setToolTip(QStringLiteral("To what drop should this item be added?"));
    page.C_Per = new QLineEdit(page.G_DropSection);
    page.C_Per->setObjectName(QStringLiteral("C_Per"));
    page.C_Per->setToolTip(QStringLiteral("Chances of dropping an item"));
    page.C_Per->setMaximumWidth(60);
    page.B_AddToDrop = button(QStringLiteral("Add to drop"), page.G_DropSection, "B_AddToDrop");
    drop->addWidget(page.C_Mob, 1, 0);
    drop->addWidget(page.C_Drop, 1, 1);
    drop->addWidget(page.C_Per, 1, 2);
    drop->addWidget(page.B_AddToDrop, 2, 0, 1, 3);
    right->addWidget(page.G_DropSection);

    page.G_DroppedBy = new QGroupBox(QStringLiteral("Dropped by:"), body);
    page.G_DroppedBy->setObjectName(QStringLiteral("G_DroppedBy"));
    auto* droppedBy = new QVBoxLayout(page.G_DroppedBy);
    page.SearchList = new RecordListView(page.G_DroppedBy);
    page.SearchList->setObjectName(QStringLiteral("SearchList"));
    page.SearchList->setToolTip(QStringLiteral("Click to jump to the selected monster"));
    droppedBy->addWidget(page.SearchList);
    right->addWidget(page.G_DroppedBy, 1);

    auto* upper = new QHBoxLayout;
    upper->addLayout(middle, 3);
    upper->addLayout(right, 3);

    // The two script boxes run to the right edge.
    auto* scripts = new QGridLayout;
    for (int c : {18, 19}) {
        const FieldSpec& f = ItemSchema[size_t(c - 1)];
        scripts->addWidget(caption(QString::fromUtf8(f.caption), body, f.captionControl), c - 18,
                           0);
        page.box(c)->setParent(body);
        scripts->addWidget(page.box(c), c - 18, 1);
    }

    auto* lower = new QHBoxLayout;
    auto* buttons = new QGridLayout;
    page.B_AddItem = button(QStringLiteral("Add item"), body, "B_AddItem");
    page.B_RemoveItem = button(QStringLiteral("Remove item"), body, "B_RemoveItem");
    page.B_UpdateItem = button(QStringLiteral("Update item"), body, "B_UpdateItem");
    page.B_It_Name = button(QStringLiteral("Sort by name"), body, "B_It_Name");
    page.B_It_ID = button(QStringLiteral("Sort by ID"), body, "B_It_ID");
    page.B_SearchItem = button(QStringLiteral("Search"), body, "B_SearchItem");
    buttons->addWidget(page.B_AddItem, 0, 0);
    buttons->addWidget(page.B_RemoveItem, 1, 0);
    buttons->addWidget(page.B_UpdateItem, 2, 0);
    buttons->addWidget(page.B_It_Name, 0, 1);
    buttons->addWidget(page.B_It_ID, 1, 1);
    buttons->addWidget(page.B_SearchItem, 2, 1);
    lower->addStretch(1);
    lower->addLayout(buttons);
    auto* counters = new QGridLayout;
    auto* recCaption = caption(QStringLiteral("Rec. #"), body, "StaticText73");
    auto* maxCaption = caption(QStringLiteral("Max"), body, "StaticText74");
    recCaption->setAlignment(Qt::AlignCenter);
    maxCaption->setAlignment(Qt::AlignCenter);
    page.recItem = label(QString(), body, "recItem");
    page.recItemMax = label(QString(), body, "recItemMax");
    counters->addWidget(recCaption, 0, 0);
    counters->addWidget(maxCaption, 1, 0);
    counters->addWidget(page.recItem, 0, 1);
    counters->addWidget(page.recItemMax, 1, 1);
    counters->setColumnMinimumWidth(1, 60);
    lower->addLayout(counters);

    auto* work = new QVBoxLayout;
    work->addLayout(upper, 1);
    work->addLayout(scripts);
    work->addLayout(lower);
    columns->addLayout(work, 7);

    QList<QWidget*> order{page.ItemList};
    for (const FieldSpec& f : ItemSchema)
        order.append(page.box(f.column));
    order += {page.C_Mob,     page.C_Drop,       page.C_Per,        page.B_AddToDrop,
              page.B_AddItem, page.B_RemoveItem, page.B_UpdateItem, page.B_It_Name,
              page.B_It_ID,   page.B_SearchItem, page.SearchList};
    tabChain(order);
}
