#pragma once

#include "pages/PageContext.h"

#include <QWidget>

class MonsterPage : public QWidget {
    Q_OBJECT
public:
    explicit MonsterPage(PageContext& ctx, QWidget* parent = nullptr);

private:
    PageContext& m_ctx;
};
