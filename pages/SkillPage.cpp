#include "pages/SkillPage.h"

SkillPage::SkillPage(PageContext& ctx, QWidget* parent) : QWidget(parent), m_ctx(ctx) {}
