#pragma once

#include "pages/PageContext.h"

#include <QByteArray>
#include <QWidget>

// The Monster skills page: the skills of the shown monster (or of all), the 17 fields of the
// shown skill, the skill commands and the field help.
class SkillPage : public QWidget {
    Q_OBJECT
public:
    explicit SkillPage(PageContext& ctx, QWidget* parent = nullptr);

    void clearSkillList();
    void FillSkillList(const QByteArray& key);
    void UnloadSkills();

private:
    PageContext& m_ctx;
};
