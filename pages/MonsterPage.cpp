#include "pages/MonsterPage.h"

MonsterPage::MonsterPage(PageContext& ctx, QWidget* parent) : QWidget(parent), m_ctx(ctx) {}
