/*
 * Sets up a record page for shops by handing the shared RecordPage the shop database, its schema,
 * the form's widgets and the wording of its commands.
 */
#include "tests/kind/ShopPage.h"

#include "tests/kind/ShopSchema.h"

// The base class comes first because fields() belongs to it, and setupUi must run before setUp,
// since the form's pointers are null until then.
ShopPage::ShopPage(PageContext& ctx, QWidget* parent)
    : RecordPage(ctx, ctx.ws.db(DbKind::Shop), ShopSchema, parent) {
    setObjectName(QStringLiteral("ShopPage"));
    ui.setupUi(this, fields());
    // The shop borrows the items' messages for a missing or repeated ID or name.
    setUp({ui.shopList, ui.shopFilter, ui.positionCounter, ui.maxCounter, ui.addShopButton,
           ui.updateShopButton, ui.removeShopButton, ui.sortByNameButton, ui.sortByIdButton,
           ui.searchButton},
          RecordCommandTexts{
              QStringLiteral("Add a shop"), QStringLiteral("Enter ID for new shop.\r"),
              QStringLiteral("Enter name for new shop.\r"), Message::ItemKeysNeeded,
              Message::ItemIdUsed, Message::ItemNameUsed,
              QStringLiteral("Enter shop name or shop ID here.\r"), QStringLiteral("Add shop %1"),
              QStringLiteral("Update shop %1"), QStringLiteral("Remove shop %1")});
}
