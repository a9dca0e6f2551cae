#include "pages/ItemPage.h"

#include <QComboBox>

ItemPage::ItemPage(PageContext& ctx, QWidget* parent) : QWidget(parent), m_ctx(ctx) {
    setObjectName(QStringLiteral("TabSheet2"));
    C_Drop = new QComboBox(this);
    C_Drop->setObjectName(QStringLiteral("C_Drop"));
}

void ItemPage::fillDropChoices() {
    C_Drop->clear();
    C_Drop->addItems({QStringLiteral("Drop 1"), QStringLiteral("Drop 2"), QStringLiteral("Drop 3"),
                      QStringLiteral("Drop 4"), QStringLiteral("Drop 5"), QStringLiteral("Drop 6"),
                      QStringLiteral("Drop 7"), QStringLiteral("Drop 8"), QStringLiteral("MVP 1"),
                      QStringLiteral("MVP 2"), QStringLiteral("MVP 3")});
    C_Drop->setCurrentIndex(-1);
}
