#pragma once

#include "store/format/DbKinds.h"
#include "tests/kind/ShopSchema.h"

// The shop's entry in the table of kinds (store/format/DbKinds.cpp takes it in when the build
// has TARNWICK_TEST_KIND). Its messages take numbers no message of the program has.
inline constexpr KindInfo ShopKind = {.kind = DbKind::Shop,
                                      .cliName = "shop",
                                      .fileName = "shop_db.txt",
                                      .noun = "shop",
                                      .findingNoun = "shop",
                                      .pageCaption = "Shops",
                                      .fields = ShopSchema,
                                      .labelColumn = 2,
                                      .nameColumn = 2,
                                      .corruptMessage = 90,
                                      .alreadyLoadedMessage = 91,
                                      .page = 3,
                                      .settingsLine = 4,
                                      .openTitle = "Select SHOP database file...",
                                      .saveAsTitle = "Enter filename for new SHOP file...",
                                      .uniqueIds = true,
                                      .uniqueNames = true};
