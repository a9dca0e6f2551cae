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
    RecordListView* shopList = nullptr;
    FilterBar* shopFilter = nullptr;
    QLabel* positionCounter = nullptr;
    QLabel* maxCounter = nullptr;
    QPushButton* addShopButton = nullptr;
    QPushButton* updateShopButton = nullptr;
    QPushButton* removeShopButton = nullptr;
    QPushButton* sortByNameButton = nullptr;
    QPushButton* sortByIdButton = nullptr;
    QPushButton* searchButton = nullptr;

    void setupUi(QWidget* owner, const FieldBoxes& boxes);
};
