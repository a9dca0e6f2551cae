#pragma once

#include "pages/FieldBoxes.h"
#include "pages/PageContext.h"

#include <QByteArray>
#include <QWidget>

#include <memory>
#include <span>
#include <utility>
#include <vector>

class CellEdit;
class ClickLabel;
class HelpLabel;
class QGroupBox;
class QLabel;
class QPushButton;
class RecordListModel;
class RecordListView;

// The Monster skills page: the skills of the shown monster (or of all), the 17 fields of the
// shown skill, the skill commands and the field help.
class SkillPage : public QWidget {
    Q_OBJECT
public:
    // The key that lists every skill row.
    static constexpr QByteArrayView AllKey = "#ALL#";

    explicit SkillPage(PageContext& ctx, QWidget* parent = nullptr);
    ~SkillPage() override;

    // Record routines
    void ShowSkill(int row);
    void StoreSkill(int row);
    // Adds the entries of the rows whose monster ID is key (every row for "#ALL#"), selects the
    // first and shows it; message 22 when there is none. The list is not emptied first.
    void FillSkillList(const QByteArray& key);
    void clearSkillList();
    void UnloadSkills();

    CellEdit* box(int column) const { return m_fields->box(column); }
    RecordListModel* listModel() const { return m_list.get(); }

    RecordListView* SkillList = nullptr;
    QLabel* StaticText107 = nullptr;
    QLabel* recSkillMax = nullptr;
    ClickLabel* StaticText109 = nullptr;
    QGroupBox* GB_Desc = nullptr;
    HelpLabel* skDesc = nullptr;
    QGroupBox* GB_Val = nullptr;
    HelpLabel* skVal = nullptr;
    QPushButton* B_UpdateSkill = nullptr;
    QPushButton* B_AddSkill = nullptr;
    QPushButton* B_RemoveSkill = nullptr;
    QPushButton* B_SkillAll = nullptr;
    ClickLabel* StaticText106 = nullptr;
    ClickLabel* StaticText105 = nullptr;
    ClickLabel* StaticText103 = nullptr;
    CellEdit* skMID = nullptr;
    CellEdit* skMName = nullptr;
    CellEdit* skSID = nullptr;
    CellEdit* skCondV = nullptr;

public slots:
    void SkillListClick();
    void B_UpdateSkillClick();
    void B_AddSkillClick();
    void B_RemoveSkillClick();
    void B_SkillAllClick();
    void StaticText106Click();
    void StaticText105Click();
    void StaticText103Click();
    void skMIDEnter();
    void skMNameEnter();
    void skSIDEnter();
    void skCondTEnter();
    void skCondTExit();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    friend class SkillForm;
    void connectHandlers();
    void watchFocus(CellEdit* box, void (SkillPage::*onEnter)());
    bool accept(std::span<const QByteArray> fields);
    TMatrix& table() const { return m_ctx.ws.SkillTable; }

    PageContext& m_ctx;
    std::unique_ptr<RecordListModel> m_list;
    std::unique_ptr<FieldBoxes> m_fields;
    // Focus-gained handler of each help box.
    std::vector<std::pair<CellEdit*, void (SkillPage::*)()>> m_helpBoxes;
};
