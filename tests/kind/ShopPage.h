#pragma once

#include "pages/RecordPage.h"
#include "tests/kind/ShopForm.h"

// The Shops page: a page of records and nothing beside them.
class ShopPage : public RecordPage {
    Q_OBJECT
public:
    explicit ShopPage(PageContext& ctx, QWidget* parent = nullptr);

private:
    void showBeside(int, bool) override {}

    ShopForm ui;
};
