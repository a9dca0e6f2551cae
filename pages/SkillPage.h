#pragma once

#include "forms/SkillForm.h"
#include "pages/KindPage.h"
#include "pages/PageContext.h"
#include "widgets/FieldBoxes.h"

#include <QByteArray>
#include <QWidget>

#include <memory>
#include <span>
#include <utility>
#include <vector>

class CellEdit;
class RecordCommands;
class RecordListModel;

// The Monster skills page: the skills of the shown monster (or of all), the 17 fields of the
// shown skill, the skill commands and the field help. The list follows the monster shown on the
// Monsters page.
class SkillPage : public QWidget, public KindPage {
    Q_OBJECT
public:
    // The key that lists every skill row.
    static constexpr QByteArrayView AllKey = "#ALL#";

    explicit SkillPage(PageContext& ctx, QWidget* parent = nullptr);
    ~SkillPage() override;

    void showSkill(int row);
    // Adds the entries of the rows whose monster ID is key (every row for "#ALL#"), selects the
    // first and shows it; message 22 when there is none (unless told not to warn). The list is
    // not emptied first.
    void fillSkillList(const QByteArray& key, bool warnIfNone = true);
    void clearSkillList();

    QWidget* widget() override { return this; }
    void showRecord(int row) override;
    int shownRow() const { return m_shownRow; }
    RecordListModel* listModel() const override { return m_list.get(); }
    FilterBar* filterBar() const override { return ui.skillFilter; }

public slots:
    void onListClicked();
    void onUpdateSkill();
    void onAddSkill();
    void onRemoveSkill();
    void onShowAll();
    // The help of the box that takes the focus; leaving it clears the help.
    void showMonsterIdHelp();
    void showMonsterNameHelp();
    void showSkillIdHelp();
    void showConditionKeywords();
    void clearHelp();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // A click on a key field's caption unlocks its box, with a warning.
    void onDangerousFieldLabel(CellEdit* box);
    void makeCommands();
    void connectHandlers();
    void followData();
    void followMonster(bool byClick);
    void watchFocus(CellEdit* box, void (SkillPage::*onEnter)());
    bool accept(std::span<const QByteArray> fields);
    std::vector<int> rowsOf(const QByteArray& key);
    void listSkillsOfMonsterOf(int row);
    void rowDropped(int row);
    QString stepText(const char* command, QByteArrayView monsterName) const;
    std::vector<QByteArray> newSkillFields(const QByteArray& number) const;
    // The first row whose skill ID is the number, or -1.
    int firstRowOfSkill(const QString& number) const;
    static Database::Cells cellsOf(const std::vector<QByteArray>& fields);
    const TMatrix& table() const { return m_ctx.ws.skills.table(); }

    PageContext& m_ctx;
    std::unique_ptr<RecordListModel> m_list;
    std::unique_ptr<FieldBoxes> m_fields;
    SkillForm ui;
    std::unique_ptr<RecordCommands> m_commands;
    // Focus-gained handler of each help box.
    std::vector<std::pair<CellEdit*, void (SkillPage::*)()>> m_helpBoxes;
    QByteArray m_listKey; // whose skills the list holds ("#ALL#": all)
    int m_shownRow = -1;
};
