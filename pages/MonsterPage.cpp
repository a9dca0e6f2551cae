#include "pages/MonsterPage.h"

#include "forms/MonsterForm.h"
#include "pages/CellEdit.h"
#include "pages/ItemPage.h"
#include "pages/MonsterSchema.h"
#include "pages/RecordCommands.h"
#include "pages/RecordListView.h"
#include "pages/SkillPage.h"
#include "shell/ClickLabel.h"
#include "store/CellText.h"
#include "store/RecordListModel.h"

#include <QComboBox>
#include <QLabel>
#include <QPushButton>

namespace {
constexpr int NameColumn = 3;
const QString NoItemDb = QStringLiteral("No item db loaded");
} // namespace

MonsterPage::MonsterPage(PageContext& ctx, QWidget* parent)
    : QWidget(parent), m_ctx(ctx),
      m_list(std::make_unique<RecordListModel>(ctx.ws.MobTable, NameColumn)),
      m_fields(std::make_unique<FieldBoxes>(MonsterSchema, this)) {
    setObjectName(QStringLiteral("TabSheet1"));
    mobID = m_fields->box(1);
    mobDBName = m_fields->box(2);
    mobID->setEnabled(false);
    mobDBName->setEnabled(false);
    MonsterForm::build(*this);
    MonsterList->setRecordModel(m_list.get());
    m_commands = std::make_unique<RecordCommands>(
        ctx,
        RecordCommands::Page{table(), *m_list, *MonsterList, *m_fields, *recMobMax,
                             [this](int row) { ShowMob(row); },
                             [this](bool showFirst) { FillMobList(showFirst); }},
        RecordCommandTexts{
            DbKind::Mob, QStringLiteral("Add a monster"),
            QStringLiteral("Enter ID for new monster.\r"),
            QStringLiteral("Enter DB name for new monster.\r"), 7, 5, 6,
            QStringLiteral("Enter monster DB name or monster name or monster ID here (capital "
                           "letters count).\r")});
    connectHandlers();
}

MonsterPage::~MonsterPage() = default;

void MonsterPage::connectHandlers() {
    const ErrorCatcher& c = m_ctx.catcher;
    connect(MonsterList, &RecordListView::userClicked, this,
            c.wrap([this] { MonsterListClick(); }));
    connect(B_AddMonster, &QPushButton::clicked, this, c.wrap([this] { B_AddMonsterClick(); }));
    connect(B_UpdateMonster, &QPushButton::clicked, this,
            c.wrap([this] { B_UpdateMonsterClick(); }));
    connect(B_RemoveMonster, &QPushButton::clicked, this,
            c.wrap([this] { B_RemoveMonsterClick(); }));
    connect(B_Mob_Name, &QPushButton::clicked, this, c.wrap([this] { B_Mob_NameClick(); }));
    connect(B_Mob_ID, &QPushButton::clicked, this, c.wrap([this] { B_Mob_IDClick(); }));
    connect(B_SearchMob, &QPushButton::clicked, this, c.wrap([this] { B_SearchMobClick(); }));
    connect(StaticText2, &ClickLabel::clicked, this, c.wrap([this] { StaticText2Click(); }));
    connect(StaticText3, &ClickLabel::clicked, this, c.wrap([this] { StaticText3Click(); }));
    connect(B_AddToSpawn, &QPushButton::clicked, this, c.wrap([this] { B_AddToSpawnClck(); }));
    void (MonsterPage::*dropHandlers[])() = {&MonsterPage::mobD1Click, &MonsterPage::mobD2Click,
                                             &MonsterPage::mobD3Click, &MonsterPage::mobD4Click,
                                             &MonsterPage::mobD5Click, &MonsterPage::mobD6Click,
                                             &MonsterPage::mobD7Click, &MonsterPage::mobD8Click};
    for (int k = 1; k <= 8; ++k) {
        auto handler = dropHandlers[k - 1];
        connect(box(dropItemColumn(k)), &CellEdit::clicked, this,
                c.wrap([this, handler] { (this->*handler)(); }));
    }
    void (MonsterPage::*mvpHandlers[])() = {&MonsterPage::mobMVP1Click, &MonsterPage::mobMVP2Click,
                                            &MonsterPage::mobMVP3Click};
    for (int k = 1; k <= 3; ++k) {
        auto handler = mvpHandlers[k - 1];
        connect(box(mvpItemColumn(k)), &CellEdit::clicked, this,
                c.wrap([this, handler] { (this->*handler)(); }));
    }
}

void MonsterPage::ShowMob(int row) {
    m_fields->show(table(), row);
    recMob->setText(QString::number(MonsterList->selectedPosition()));
    m_ctx.items->C_Mob->setEditText(mobDBName->text());
}

void MonsterPage::StoreMob(int row) {
    m_fields->store(table(), row);
}

void MonsterPage::FillMobList(bool showFirst) {
    m_ctx.items->clearMonsterChoices();
    if (table().last() >= 0) {
        m_list->fill(table().last());
        m_ctx.items->fillMonsterChoices(table().last());
    }
    MonsterList->selectPosition(0);
    recMobMax->setText(QString::number(table().last()));
    const int row = m_list->rowOf(MonsterList->selectedPosition());
    // What the scans over a large table keep between uses is brought up to date now, while the
    // list is filled anyway, so no later click pays for it.
    m_list->prepareTypeAhead();
    m_commands->prepareSearch();
    m_ctx.items->prepareDroppedBy();
    if (showFirst)
        ShowMob(row);
}

void MonsterPage::UnloadMobs() {
    table().reset();
    m_list->clear();
    ShowMob(0);
}

void MonsterPage::selectAndShow(int row) {
    m_commands->selectAndShow(row);
}

void MonsterPage::MonsterListClick() {
    const int row = m_list->rowOf(MonsterList->selectedPosition());
    ShowMob(row);
    ShowDropNames();
    if (m_ctx.ws.SkillTable.isLoaded()) {
        m_ctx.skills->clearSkillList();
        m_ctx.skills->FillSkillList(mobID->cell());
    }
}

void MonsterPage::ShowDropNames() {
    const TMatrix& items = m_ctx.ws.ItemTable;
    if (!items.isLoaded()) {
        for (QLabel* label : ItemLab)
            label->setText(NoItemDb);
        return;
    }
    std::array<QByteArray, 8> slotIds;
    std::array<QByteArrayView, 8> names{};
    for (int k = 0; k < 8; ++k)
        slotIds[size_t(k)] = box(dropItemColumn(k + 1))->cell();
    // One pass over the items serves all eight slots; a later row with the same ID wins.
    for (int r = 0; r <= items.last(); ++r) {
        const TMatrix::RowView item = items.rowView(r);
        const QByteArrayView id = item.cell(1);
        for (int k = 0; k < 8; ++k) {
            if (sameCell(id, slotIds[size_t(k)]))
                names[size_t(k)] = item.cell(3);
        }
    }
    for (int k = 0; k < 8; ++k)
        ItemLab[size_t(k)]->setText(decodeCell(names[size_t(k)]));
}

void MonsterPage::B_AddMonsterClick() {
    m_commands->add();
}

void MonsterPage::B_UpdateMonsterClick() {
    m_commands->update([this](int row) { StoreMob(row); });
}

void MonsterPage::B_RemoveMonsterClick() {
    m_commands->remove();
}

void MonsterPage::B_Mob_NameClick() {
    m_commands->sort(true);
}

void MonsterPage::B_Mob_IDClick() {
    m_commands->sort(false);
}

void MonsterPage::B_SearchMobClick() {
    m_commands->search(QString());
}

void MonsterPage::StaticText2Click() {
    mobID->setEnabled(true);
    m_ctx.ShowError(20);
}

void MonsterPage::StaticText3Click() {
    mobDBName->setEnabled(true);
    m_ctx.ShowError(20);
}

void MonsterPage::B_AddToSpawnClck() {
    m_ctx.ShowError(1);
}

void MonsterPage::mobD1Click() {
    showDropItem(1);
}

void MonsterPage::mobD2Click() {
    showDropItem(2);
}

void MonsterPage::mobD3Click() {
    showDropItem(3);
}

void MonsterPage::mobD4Click() {
    showDropItem(4);
}

void MonsterPage::mobD5Click() {
    showDropItem(5);
}

void MonsterPage::mobD6Click() {
    showDropItem(6);
}

void MonsterPage::mobD7Click() {
    showDropItem(7);
}

void MonsterPage::mobD8Click() {
    showDropItem(8);
}

void MonsterPage::mobMVP1Click() {
    showMvpItem(1);
}

void MonsterPage::mobMVP2Click() {
    showMvpItem(2);
}

void MonsterPage::mobMVP3Click() {
    showMvpItem(3);
}

// A click into a drop slot's item box brings that item into the Items page, which stays behind.
void MonsterPage::showDropItem(int slot) {
    m_ctx.items->ShowItemById(box(dropItemColumn(slot))->cell());
}

void MonsterPage::showMvpItem(int slot) {
    if (!m_ctx.ws.ItemTable.isLoaded()) {
        MVPitemNAME->setText(NoItemDb);
        return;
    }
    m_ctx.items->ShowItemById(box(mvpItemColumn(slot))->cell());
    MVPitemNAME->setText(m_ctx.items->itemEname->text());
}
