/*
 * Builds the widgets of a record page from a schema and lays them out in one column: a grid of
 * captioned field boxes, the command buttons, then the counters. The field boxes come from the
 * caller, while the list, filter, buttons and counter labels are created here and kept in the
 * struct's pointers, which stay null until setupUi has run.
 */
#include "tests/kind/ShopForm.h"

#include "forms/FormParts.h"
#include "tests/kind/ShopSchema.h"
#include "widgets/CellEdit.h"
#include "widgets/ClickLabel.h"
#include "widgets/FilterBar.h"
#include "widgets/RecordListView.h"

#include <QGridLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

using namespace FormParts;

void ShopForm::setupUi(QWidget* owner, const FieldBoxes& boxes) {
    shopList = new RecordListView(owner);
    shopList->setObjectName(QStringLiteral("ShopList"));
    shopFilter = new FilterBar(owner);
    shopFilter->setObjectName(QStringLiteral("ShopFilter"));
    QWidget* body =
        pageFrame(owner, label(QStringLiteral("Shop list:"), owner), shopFilter, shopList);
    auto* column = new QVBoxLayout(body);
    auto* grid = new QGridLayout;
    int row = 0;
    for (const FieldSpec& f : ShopSchema) {
        CellEdit* box = boxes.box(f.column);
        // The box was made elsewhere; as a child of body it is shown and destroyed with the page.
        box->setParent(body);
        fixWidth({box}, Number);
        // Caption and box share a row, so row may only advance in the second call.
        grid->addWidget(caption(QString::fromUtf8(f.caption), body), row, 0);
        grid->addWidget(box, row++, 1);
    }
    column->addLayout(grid);
    addShopButton = button(QStringLiteral("Add shop"), body, "B_AddShop");
    updateShopButton = button(QStringLiteral("Update shop"), body, "B_UpdateShop");
    removeShopButton = button(QStringLiteral("Remove shop"), body, "B_RemoveShop");
    sortByNameButton = button(QStringLiteral("Sort by name"), body, "B_Shop_Name");
    sortByIdButton = button(QStringLiteral("Sort by ID"), body, "B_Shop_ID");
    searchButton = button(QStringLiteral("Search"), body, "B_SearchShop");
    auto* buttons = new QGridLayout;
    QPushButton* const order[] = {addShopButton,    removeShopButton, updateShopButton,
                                  sortByNameButton, sortByIdButton,   searchButton};
    // Fills the grid downwards, three to a column: i = 1 (Remove) goes to row 1, column 0, and i =
    // 4 (Sort by ID) to row 1, column 1.
    for (int i = 0; i < 6; ++i)
        buttons->addWidget(order[i], i % 3, i / 3);
    column->addLayout(buttons);
    positionCounter = label(QString(), body, "recShop");
    maxCounter = label(QString(), body, "recShopMax");
    auto* counters = new QGridLayout;
    counters->addWidget(caption(QStringLiteral("Rec. #"), body), 0, 0);
    counters->addWidget(positionCounter, 0, 1);
    counters->addWidget(caption(QStringLiteral("Max"), body), 1, 0);
    counters->addWidget(maxCounter, 1, 1);
    column->addLayout(counters);
    // Takes up the spare height, so the rows above stay together at the top.
    column->addStretch(1);
}
