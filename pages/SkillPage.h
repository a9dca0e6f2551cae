#pragma once

#include "pages/PageContext.h"

#include <QWidget>

class SkillPage : public QWidget {
    Q_OBJECT
public:
    explicit SkillPage(PageContext& ctx, QWidget* parent = nullptr);

private:
    PageContext& m_ctx;
};
