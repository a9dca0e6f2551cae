#pragma once

#include "widgets/FieldBoxes.h"

class FilterBar;
class QLabel;
class QPushButton;
class QWidget;
class RecordListView;

// The Shops page's widgets: the shop list with its filter on the left, the six fields beside it,
// the command buttons and the counters under them.
struct ShopForm {
    RecordListView* ShopList = nullptr;
    FilterBar* ShopFilter = nullptr;
    QLabel* recShop = nullptr;
    QLabel* recShopMax = nullptr;
    QPushButton* B_AddShop = nullptr;
    QPushButton* B_UpdateShop = nullptr;
    QPushButton* B_RemoveShop = nullptr;
    QPushButton* B_Shop_Name = nullptr;
    QPushButton* B_Shop_ID = nullptr;
    QPushButton* B_SearchShop = nullptr;

    void setupUi(QWidget* owner, const FieldBoxes& boxes);
};
