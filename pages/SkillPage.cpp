#include "pages/SkillPage.h"

SkillPage::SkillPage(PageContext& ctx, QWidget* parent) : QWidget(parent), m_ctx(ctx) {
    setObjectName(QStringLiteral("TabSheet5"));
}

void SkillPage::clearSkillList() {}

void SkillPage::FillSkillList(const QByteArray&) {}

void SkillPage::UnloadSkills() {
    m_ctx.ws.SkillTable.reset();
}
