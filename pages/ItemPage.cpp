#include "pages/ItemPage.h"

#include "forms/ItemForm.h"
#include "pages/CellEdit.h"
#include "pages/ItemSchema.h"
#include "pages/MonsterPage.h"
#include "pages/MonsterSchema.h"
#include "pages/RecordCommands.h"
#include "pages/RecordListView.h"
#include "shell/ClickLabel.h"
#include "store/CellText.h"
#include "store/ColumnListModel.h"
#include "store/RecordListModel.h"
#include "store/RowSignatures.h"
#include "store/TextListModel.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>

namespace {
constexpr int NameColumn = 3;
constexpr int MonstersPage = 0;
} // namespace

ItemPage::ItemPage(PageContext& ctx, QWidget* parent)
    : QWidget(parent), m_ctx(ctx),
      m_list(std::make_unique<RecordListModel>(ctx.ws.ItemTable, NameColumn)),
      m_fields(std::make_unique<FieldBoxes>(ItemSchema, this)),
      m_monsterNames(std::make_unique<ColumnListModel>(ctx.ws.MobTable, 2)),
      m_droppedBy(std::make_unique<TextListModel>()),
      m_dropSignatures(std::make_unique<RowSignatures>(
          ctx.ws.MobTable,
          std::vector<int>(MonsterItemColumns.begin(), MonsterItemColumns.end()))) {
    setObjectName(QStringLiteral("TabSheet2"));
    itemID = m_fields->box(1);
    itemName = m_fields->box(2);
    itemEname = m_fields->box(3);
    itemID->setEnabled(false);
    itemName->setEnabled(false);
    ItemForm::build(*this);
    ItemList->setRecordModel(m_list.get());
    SearchList->setModel(m_droppedBy.get());
    C_Mob->setModel(m_monsterNames.get());
    m_commands = std::make_unique<RecordCommands>(
        ctx,
        RecordCommands::Page{table(), *m_list, *ItemList, *m_fields, *recItemMax,
                             [this](int row) { ShowItem(row); },
                             [this](bool showFirst) { FillItemList(showFirst); }},
        RecordCommandTexts{DbKind::Item, QStringLiteral("Add an item"),
                           QStringLiteral("Enter ID for new item.\r"),
                           QStringLiteral("Enter DB name for new item.\r"), 10, 8, 9,
                           QStringLiteral("Enter item DB name or item name or item ID here "
                                          "(capital letters count).\r")});
    connectHandlers();
}

ItemPage::~ItemPage() = default;

void ItemPage::connectHandlers() {
    const ErrorCatcher& c = m_ctx.catcher;
    connect(ItemList, &RecordListView::userClicked, this, c.wrap([this] { ItemListClick(); }));
    connect(B_AddItem, &QPushButton::clicked, this, c.wrap([this] { B_AddItemClick(); }));
    connect(B_UpdateItem, &QPushButton::clicked, this, c.wrap([this] { B_UpdateItemClick(); }));
    connect(B_RemoveItem, &QPushButton::clicked, this, c.wrap([this] { B_RemoveItemClick(); }));
    connect(B_It_Name, &QPushButton::clicked, this, c.wrap([this] { B_It_NameClick(); }));
    connect(B_It_ID, &QPushButton::clicked, this, c.wrap([this] { B_It_IDClick(); }));
    connect(B_SearchItem, &QPushButton::clicked, this, c.wrap([this] { B_SearchItemClick(); }));
    connect(StaticText49, &ClickLabel::clicked, this, c.wrap([this] { StaticText49Click(); }));
    connect(StaticText50, &ClickLabel::clicked, this, c.wrap([this] { StaticText50Click(); }));
    connect(SearchList, &RecordListView::userClicked, this, c.wrap([this] { SearchListClick(); }));
    connect(B_AddToDrop, &QPushButton::clicked, this, c.wrap([this] { B_AddToDropClick(); }));
}

void ItemPage::fillDropChoices() {
    C_Drop->clear();
    C_Drop->addItems({QStringLiteral("Drop 1"), QStringLiteral("Drop 2"), QStringLiteral("Drop 3"),
                      QStringLiteral("Drop 4"), QStringLiteral("Drop 5"), QStringLiteral("Drop 6"),
                      QStringLiteral("Drop 7"), QStringLiteral("Drop 8"), QStringLiteral("MVP 1"),
                      QStringLiteral("MVP 2"), QStringLiteral("MVP 3")});
    C_Drop->setCurrentIndex(-1);
}

void ItemPage::clearMonsterChoices() {
    const QString text = C_Mob->currentText();
    m_monsterNames->clear();
    C_Mob->setEditText(text);
}

void ItemPage::fillMonsterChoices(int last) {
    const QString text = C_Mob->currentText();
    m_monsterNames->fill(last);
    C_Mob->setEditText(text);
}

void ItemPage::ShowItem(int row) {
    m_fields->show(table(), row);
    recItem->setText(QString::number(ItemList->selectedPosition()));
    FillDroppedBy(table().cellBytes(row, 1));
}

void ItemPage::StoreItem(int row) {
    m_fields->store(table(), row);
}

void ItemPage::FillItemList(bool showFirst) {
    if (table().last() >= 0)
        m_list->fill(table().last());
    ItemList->selectPosition(0);
    recItemMax->setText(QString::number(table().last()));
    const int row = m_list->rowOf(ItemList->selectedPosition());
    m_list->prepareTypeAhead();
    m_commands->prepareSearch();
    if (showFirst)
        ShowItem(row);
}

void ItemPage::prepareDroppedBy() {
    m_dropSignatures->current();
}

void ItemPage::UnloadItems() {
    table().reset();
    m_list->clear();
    ShowItem(0);
}

void ItemPage::ItemListClick() {
    ShowItem(m_list->rowOf(ItemList->selectedPosition()));
}

void ItemPage::B_AddItemClick() {
    m_commands->add();
}

void ItemPage::B_UpdateItemClick() {
    m_commands->update([this](int row) { StoreItem(row); });
}

void ItemPage::B_RemoveItemClick() {
    m_commands->remove();
}

void ItemPage::B_It_NameClick() {
    m_commands->sort(true);
}

void ItemPage::B_It_IDClick() {
    m_commands->sort(false);
}

void ItemPage::B_SearchItemClick() {
    // The search offers no text of its own: a cancelled prompt searches the empty text, as the
    // monster search does.
    m_commands->search(QString());
}

void ItemPage::StaticText49Click() {
    itemID->setEnabled(true);
    m_ctx.ShowError(20);
}

void ItemPage::StaticText50Click() {
    itemName->setEnabled(true);
    m_ctx.ShowError(20);
}

void ItemPage::ShowItemById(const QByteArray& id) {
    if (id.isEmpty()) {
        ShowItem(0);
        return;
    }
    if (!table().isLoaded())
        return;
    for (int r = 0; r <= table().last(); ++r) {
        if (sameCell(table().cell(r, 1), id)) {
            m_commands->selectAndShow(r);
            return;
        }
    }
    ShowItem(0);
}

void ItemPage::FillDroppedBy(const QByteArray& id) {
    const TMatrix& mobs = m_ctx.ws.MobTable;
    std::vector<int> rows;
    const std::vector<quint64>& signatures = m_dropSignatures->current();
    const quint64 bits = RowSignatures::bitsOf(id);
    for (int r = 0; r <= mobs.last(); ++r) {
        if ((signatures[size_t(r)] & bits) != bits)
            continue;
        const TMatrix::RowView monster = mobs.rowView(r);
        for (int column : MonsterItemColumns) {
            if (sameCell(monster.cell(column), id)) {
                rows.push_back(r);
                break;
            }
        }
    }
    m_droppedBy->assign(rows.size(), [&](size_t i, QByteArray& out) {
        const int r = rows[i];
        out += mobs.cell(r, 3);
        out += " (";
        out += mobs.cell(r, 2);
        out += ')';
    });
}

void ItemPage::SearchListClick() {
    const QByteArrayView entry = m_droppedBy->text(SearchList->selectedPosition());
    // The database name stands between the first "(" after the entry's first character and the
    // entry's last character.
    const qsizetype open = entry.indexOf('(', 1);
    if (open >= 0 && open < entry.size() - 1) {
        const QByteArrayView dbName = entry.sliced(open + 1, entry.size() - open - 2);
        const TMatrix& mobs = m_ctx.ws.MobTable;
        for (int r = 0; r <= mobs.last(); ++r) {
            if (sameCell(mobs.cell(r, 2), dbName)) {
                m_ctx.monsters->selectAndShow(r);
                break;
            }
        }
    }
    m_ctx.Strony->setCurrentIndex(MonstersPage);
}

void ItemPage::B_AddToDropClick() {
    const int itemColumn = dropChoiceItemColumn(C_Drop->currentIndex());
    const int chanceColumn = itemColumn + 1;
    TMatrix& mobs = m_ctx.ws.MobTable;
    const CellMatcher target(C_Mob->currentText());
    for (int r = 0; r <= mobs.last(); ++r) {
        if (!target.matches(mobs.cell(r, 2)))
            continue;
        std::vector<QByteArray> fields(size_t(mobs.columns() - 1));
        fields[size_t(itemColumn - 1)] = itemID->cell();
        fields[size_t(chanceColumn - 1)] = C_Per->text().toUtf8();
        const QString slot =
            C_Drop->currentIndex() < 0 ? QStringLiteral("Drop 1") : C_Drop->currentText();
        auto nameOf = [&](int column) {
            return column == itemColumn ? slot + QStringLiteral(" item ID")
                                        : slot + QStringLiteral(" %");
        };
        if (!acceptFields(DbKind::Mob, fields, nameOf, m_ctx.dialogs))
            return;
        mobs.setCell(r, itemColumn, fields[size_t(itemColumn - 1)]);
        mobs.setCell(r, chanceColumn, fields[size_t(chanceColumn - 1)]);
        m_ctx.monsters->selectAndShow(r);
        return;
    }
}
