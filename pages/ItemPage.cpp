#include "pages/ItemPage.h"

#include "store/format/ItemSchema.h"
#include "store/format/MonsterSchema.h"
#include "store/index/CellIndex.h"
#include "store/index/SideBySide.h"
#include "store/models/ColumnListModel.h"
#include "store/models/TextListModel.h"
#include "store/query/CellMatcher.h"
#include "store/text/CellText.h"
#include "widgets/CellEdit.h"
#include "widgets/ClickLabel.h"
#include "widgets/RecordListView.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace {
// From this many monsters on, what the page keeps of the monster table is built beside while
// the page is hidden: at a million monsters that takes most of a second, where a small table's
// take a few milliseconds.
constexpr int MonstersBuiltBeside = 1 << 16;
const std::vector<int> MonsterItems(MonsterItemColumns.begin(), MonsterItemColumns.end());
} // namespace

ItemPage::ItemPage(PageContext& ctx, QWidget* parent)
    : RecordPage(ctx, ctx.ws.items, ItemSchema, parent),
      m_monsterNames(std::make_unique<ColumnListModel>(ctx.ws.mobs.table(), 2)),
      m_droppedBy(std::make_unique<TextListModel>()) {
    setObjectName(QStringLiteral("TabSheet2"));
    ui.setupUi(this, fields());
    ui.idBox->setEnabled(false);
    ui.dbNameBox->setEnabled(false);
    ui.droppedByList->setModel(m_droppedBy.get());
    ui.droppedByList->setEveryClickCounts(true);
    ui.monsterChoice->setModel(m_monsterNames.get());
    setUp({ui.itemList, ui.itemFilter, ui.positionCounter, ui.maxCounter, ui.addItemButton,
           ui.updateItemButton, ui.removeItemButton, ui.sortByNameButton, ui.sortByIdButton,
           ui.searchButton},
          RecordCommandTexts{QStringLiteral("Add an item"),
                             QStringLiteral("Enter ID for new item.\r"),
                             QStringLiteral("Enter DB name for new item.\r"),
                             Message::ItemKeysNeeded, Message::ItemIdUsed, Message::ItemNameUsed,
                             QStringLiteral("Enter item DB name or item name or item ID here "
                                            "(capital letters count).\r"),
                             QStringLiteral("Add item %1"), QStringLiteral("Update item %1"),
                             QStringLiteral("Remove item %1")});
    connectHandlers();
    followMonsters();
}

ItemPage::~ItemPage() {
    // A sort beside fills this page's monster choices.
    if (m_sortBeside.valid())
        m_sortBeside.wait();
}

void ItemPage::connectHandlers() {
    const ErrorCatcher& c = m_ctx.catcher;
    connect(ui.idCaption, &ClickLabel::clicked, this,
            c.wrap([this] { onDangerousFieldLabel(ui.idBox); }));
    connect(ui.dbNameCaption, &ClickLabel::clicked, this,
            c.wrap([this] { onDangerousFieldLabel(ui.dbNameBox); }));
    connect(ui.droppedByList, &RecordListView::userClicked, this,
            c.wrap([this] { onDroppedByClicked(); }));
    connect(ui.addToDropButton, &QPushButton::clicked, this, c.wrap([this] { onAddToDrop(); }));
}

void ItemPage::prepareIndexes() {
    m_ctx.ws.items.index({1}).prepare();
}

// The monster choices and the dropped-by list follow the monster database.
void ItemPage::followMonsters() {
    Database& mobs = m_ctx.ws.mobs;
    auto follow = [this] { followMonsterTable(); };
    connect(&mobs, &Database::loaded, this, [this, follow] {
        prepareMonsterLookups();
        follow();
    });
    connect(&mobs, &Database::builtBeside, this, [this] {
        if (m_lookupsBeside)
            m_ctx.catcher.run([this] { followMonsterTable(); });
    });
    connect(&mobs, &Database::reset, this, follow);
    connect(&mobs, &Database::encodingChanged, this, [this] {
        m_monsterNames->resort();
        followMonsterTable();
    });
    for (auto signal : {&Database::rowChanged, &Database::rowAppended, &Database::rowDropped})
        connect(&mobs, signal, this, follow);
    connect(&mobs, &Database::rowsChanged, this, follow);

    // The monster shown is the default target of "Add to drop".
    connect(&m_ctx.links, &PageLinks::monsterShown, this, [this] {
        ui.monsterChoice->setEditText(
            decodeCell(m_ctx.links.shownMonsterDbName(), m_ctx.ws.mobs.table().encoding()));
    });
    connect(&m_ctx.links, &PageLinks::itemRequested, this,
            [this](const QByteArray& id) { m_ctx.catcher.run([&] { showItemById(id); }); });
}

void ItemPage::fillDropChoices() {
    ui.dropSlotChoice->clear();
    ui.dropSlotChoice->addItems(
        {QStringLiteral("Drop 1"), QStringLiteral("Drop 2"), QStringLiteral("Drop 3"),
         QStringLiteral("Drop 4"), QStringLiteral("Drop 5"), QStringLiteral("Drop 6"),
         QStringLiteral("Drop 7"), QStringLiteral("Drop 8"), QStringLiteral("MVP 1"),
         QStringLiteral("MVP 2"), QStringLiteral("MVP 3")});
    ui.dropSlotChoice->setCurrentIndex(-1);
}

// What the page keeps of a new monster table: the sorted choices, the index of the database
// names (for Add to drop and the jump) and the drop index. Each pass needs nothing of the others.
void ItemPage::prepareMonsterLookups() {
    Database& mobs = m_ctx.ws.mobs;
    const int last = mobs.last();
    if (last + 1 >= MonstersBuiltBeside && !isVisible()) {
        // Built while the window goes on; the page lists them once they are there, or waits for
        // them when it is shown first.
        mobs.prepareIndexBeside({2});
        mobs.prepareIndexBeside(MonsterItems);
        m_sortBeside = mobs.readBeside([this, last] { m_monsterNames->sortRows(last); });
        m_lookupsBeside = true;
        return;
    }
    // The sorted choices on a second thread while the names' index is built here; nothing else
    // runs meanwhile. The drop index then uses both threads.
    CellIndex& names = mobs.index({2});
    runSideBySide([this, last] { m_monsterNames->sortRows(last); }, [&names] { names.prepare(); });
    dropIndex().prepare();
}

// The monster choices and the dropped-by list show the monster table as it is now. While what
// they are made of is still built beside, the hidden page lists nothing.
void ItemPage::followMonsterTable() {
    if (m_lookupsBeside && m_ctx.ws.mobs.busyBeside()) {
        m_monsterNames->clear();
        m_droppedByRows.clear();
        m_droppedBy->clear();
        return;
    }
    m_lookupsBeside = false;
    refreshMonsterChoices();
    refreshDroppedBy();
}

void ItemPage::showEvent(QShowEvent* event) {
    RecordPage::showEvent(event);
    if (m_lookupsBeside) {
        m_ctx.catcher.run([this] {
            m_ctx.ws.mobs.settleBeside();
            followMonsterTable();
        });
    }
}

// The choices are the database names of the monsters loaded now; the typed text stays.
void ItemPage::refreshMonsterChoices() {
    const QString text = ui.monsterChoice->currentText();
    if (m_monsterNames->refresh(m_ctx.ws.mobs.last()))
        ui.monsterChoice->setEditText(text);
}

CellIndex& ItemPage::dropIndex() const {
    return m_ctx.ws.mobs.index(MonsterItems);
}

void ItemPage::showBeside(int, bool) {
    refreshDroppedBy();
}

void ItemPage::refreshDroppedBy() {
    // Without an item table no item is shown, and so no monster drops it.
    if (shownRow() < 0 || !m_ctx.ws.items.isLoaded())
        fillDroppedBy({});
    else
        fillDroppedBy(table().cellBytes(shownRow(), 1));
}

void ItemPage::onDangerousFieldLabel(CellEdit* box) {
    box->setEnabled(true);
    m_ctx.showError(Message::DangerousEdit);
}

bool ItemPage::showItemById(const QByteArray& id) {
    if (id.isEmpty() || !m_ctx.ws.items.isLoaded())
        return false;
    const int row = m_ctx.ws.items.index({1}).firstRowHolding(id);
    if (row < 0)
        return false;
    showRecord(row);
    return true;
}

void ItemPage::fillDroppedBy(const QByteArray& id) {
    const TMatrix& mobs = m_ctx.ws.mobs.table();
    m_droppedByRows.clear();
    if (m_ctx.ws.items.isLoaded())
        m_droppedByRows = dropIndex().rowsHolding(id);
    m_droppedBy->setEncoding(mobs.encoding());
    m_droppedBy->assign(m_droppedByRows.size(), [&](size_t i, QByteArray& out) {
        const int r = m_droppedByRows[i];
        out += mobs.cell(r, 3);
        out += " (";
        out += mobs.cell(r, 2);
        out += ')';
    });
}

void ItemPage::onDroppedByClicked() {
    const QByteArrayView entry = m_droppedBy->text(ui.droppedByList->selectedPosition());
    // The database name stands between the first "(" after the entry's first character and the
    // entry's last character.
    const qsizetype open = entry.indexOf('(', 1);
    if (open >= 0 && open < entry.size() - 1) {
        const QByteArrayView dbName = entry.sliced(open + 1, entry.size() - open - 2);
        const int row = m_ctx.ws.mobs.index({2}).firstRowHolding(dbName);
        if (row >= 0)
            m_ctx.links.showMonster(row);
    }
    m_ctx.bringToFront(DbKind::Mob);
}

// The slot chosen for Add to drop: its item column, the chance column after it, and the
// caption its fields go by in a refusal.
struct ItemPage::DropSlot {
    int itemColumn;
    QString caption;

    int chanceColumn() const { return itemColumn + 1; }
    QString fieldName(int column) const {
        return column == itemColumn ? caption + QStringLiteral(" item ID")
                                    : caption + QStringLiteral(" %");
    }
};

void ItemPage::onAddToDrop() {
    const DropSlot slot = chosenDropSlot();
    const int monster = monsterNamedForDrop();
    if (monster < 0)
        return; // no monster of that name, or none loaded: nothing happens
    const std::optional<Database::Cells> cells = dropCells(slot);
    if (!cells)
        return;
    Database& mobs = m_ctx.ws.mobs;
    m_ctx.ws.history.change(mobs,
                            QStringLiteral("Add to drop ") +
                                decodeCell(mobs.table().cell(monster, 2), mobs.table().encoding()),
                            monster, *cells);
    m_ctx.links.showMonster(monster);
}

ItemPage::DropSlot ItemPage::chosenDropSlot() const {
    const int choice = ui.dropSlotChoice->currentIndex();
    return {dropChoiceItemColumn(choice),
            choice < 0 ? QStringLiteral("Drop 1") : ui.dropSlotChoice->currentText()};
}

// The first monster whose database name is the text of the monster choice, found through the
// names' index.
int ItemPage::monsterNamedForDrop() const {
    Database& mobs = m_ctx.ws.mobs;
    const CellMatcher target(ui.monsterChoice->currentText(), mobs.table().encoding());
    int first = -1;
    for (const QByteArray& form : target.forms()) {
        for (int r : mobs.index({2}).rowsHolding(form)) {
            if (target.matches(mobs.table().cell(r, 2))) {
                first = first < 0 ? r : std::min(first, r);
                break;
            }
        }
    }
    return first;
}

// The item's ID as the item table holds it and the chance in the monster table's encoding,
// refused as Update refuses a field; none when refused.
std::optional<Database::Cells> ItemPage::dropCells(const DropSlot& slot) {
    const TMatrix& mobs = m_ctx.ws.mobs.table();
    const std::optional<QByteArray> id = ui.idBox->encoded();
    const std::optional<QByteArray> chance = encodeCell(ui.chanceBox->text(), mobs.encoding());
    if (!id || !chance) {
        refuseEncoding(slot.fieldName(id ? slot.chanceColumn() : slot.itemColumn), m_ctx.dialogs);
        return std::nullopt;
    }
    std::vector<QByteArray> fields(size_t(mobs.columns() - 1));
    fields[size_t(slot.itemColumn - 1)] = *id;
    fields[size_t(slot.chanceColumn() - 1)] = *chance;
    if (!acceptFields(
            DbKind::Mob, fields, [&slot](int column) { return slot.fieldName(column); },
            m_ctx.dialogs))
        return std::nullopt;
    return Database::Cells{{slot.itemColumn, *id}, {slot.chanceColumn(), *chance}};
}
