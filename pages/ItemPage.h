#pragma once

#include "pages/PageContext.h"

#include <QWidget>

class QComboBox;

class ItemPage : public QWidget {
    Q_OBJECT
public:
    explicit ItemPage(PageContext& ctx, QWidget* parent = nullptr);

    // Start-up fills the drop-slot choice box.
    void fillDropChoices();

    QComboBox* C_Drop = nullptr;

private:
    PageContext& m_ctx;
};
