/*
 * Connects the monster form to the item table and to the other pages. When a record is shown,
 * showBeside names the items in its drop slots and then publishes the row and keys through the
 * page links; typing in an item box and changes of the item database renew the names. Jumps to and
 * from other pages travel as PageLinks signals, so this page calls no other directly. The state
 * kept here is the MVP slot last clicked, which decides what the one MVP label names.
 */
#include "pages/MonsterPage.h"

#include "store/format/MonsterSchema.h"
#include "store/index/CellIndex.h"
#include "store/text/CellText.h"
#include "widgets/CellEdit.h"
#include "widgets/ClickLabel.h"
#include "widgets/RecordListView.h"

#include <QLabel>
#include <QPushButton>

namespace {
const QString NoItemDb = QStringLiteral("No item db loaded");
} // namespace

MonsterPage::MonsterPage(PageContext& ctx, QWidget* parent)
    : RecordPage(ctx, ctx.ws.mobs, MonsterSchema, parent) {
    setObjectName(QStringLiteral("TabSheet1"));
    ui.setupUi(this, fields());
    ui.idBox->setEnabled(false);
    ui.dbNameBox->setEnabled(false);
    setUp({ui.monsterList, ui.monsterFilter, ui.positionCounter, ui.maxCounter, ui.addMonsterButton,
           ui.updateMonsterButton, ui.removeMonsterButton, ui.sortByNameButton, ui.sortByIdButton,
           ui.searchButton},
          RecordCommandTexts{
              QStringLiteral("Add a monster"), QStringLiteral("Enter ID for new monster.\r"),
              QStringLiteral("Enter DB name for new monster.\r"), Message::MonsterKeysNeeded,
              Message::MonsterIdUsed, Message::MonsterNameUsed,
              QStringLiteral("Enter monster DB name or monster name or monster ID here (capital "
                             "letters count).\r"),
              QStringLiteral("Add monster %1"), QStringLiteral("Update monster %1"),
              QStringLiteral("Remove monster %1")});
    connectHandlers();
    followItems();
}

MonsterPage::~MonsterPage() = default;

void MonsterPage::connectHandlers() {
    connectButtons();
    connectDropSlots();
    // The other pages work with the monster these boxes name, as they are now.
    for (CellEdit* key : {ui.idBox, ui.dbNameBox}) {
        // setMonsterKeys stores the cells without a signal, so other pages see typed keys only
        // when they next read them.
        connect(key, &CellEdit::textChanged, this,
                [this] { m_ctx.links.setMonsterKeys(idBoxCell(), dbNameBoxCell()); });
    }
    connect(&m_ctx.links, &PageLinks::monsterRequested, this,
            [this](int row) { m_ctx.catcher.run([&] { showRecord(row); }); });
}

void MonsterPage::connectButtons() {
    const ErrorCatcher& c = m_ctx.catcher;
    connect(ui.idCaption, &ClickLabel::clicked, this,
            c.wrap([this] { onDangerousFieldLabel(ui.idBox); }));
    connect(ui.dbNameCaption, &ClickLabel::clicked, this,
            c.wrap([this] { onDangerousFieldLabel(ui.dbNameBox); }));
    connect(ui.addToSpawnButton, &QPushButton::clicked, this, c.wrap([this] { onAddToSpawn(); }));
}

// A click into a slot's item box shows its item; the name beside a slot follows what is typed
// into it.
void MonsterPage::connectDropSlots() {
    const ErrorCatcher& c = m_ctx.catcher;
    // The handlers outlive the loop, so k is captured by value: each one keeps its own slot
    // number.
    for (int k = 1; k <= 8; ++k) {
        connect(ui.box(dropItemColumn(k)), &CellEdit::clicked, this,
                c.wrap([this, k] { showDropItem(k); }));
        connect(ui.box(dropItemColumn(k)), &CellEdit::textEdited, this,
                [this] { showDropNames(); });
    }
    for (int k = 1; k <= 3; ++k) {
        connect(ui.box(mvpItemColumn(k)), &CellEdit::clicked, this,
                c.wrap([this, k] { showMvpItem(k); }));
        // The label stays with the slot last clicked: after a click into slot 2, typing into slot
        // 3 looks up slot 2 again.
        connect(ui.box(mvpItemColumn(k)), &CellEdit::textEdited, this, [this] { showMvpName(); });
    }
}

// The drop names follow the items they name.
void MonsterPage::followItems() {
    Database& items = m_ctx.ws.items;
    connect(&items, &Database::encodingChanged, this, [this] { showDropNames(); });
    // The signals in one braced list must share a signature, or the type of the loop variable
    // cannot be deduced.
    for (auto signal : {&Database::rowChanged, &Database::rowAppended, &Database::rowDropped})
        connect(&items, signal, this, [this] { showDropNames(); });
    connect(&items, &Database::rowsChanged, this, [this] { showDropNames(); });
    for (auto signal : {&Database::loaded, &Database::reset})
        connect(&items, signal, this, [this] { showDropNames(); });
}

void MonsterPage::showBeside(int row, bool byClick) {
    showDropNames();
    // The keys come from the boxes, not from the table, so the boxes must already hold this row's
    // record.
    m_ctx.links.monsterShownAs(row, idBoxCell(), dbNameBoxCell(), byClick);
}

QByteArray MonsterPage::idBoxCell() const {
    return ui.idBox->cell();
}

QByteArray MonsterPage::dbNameBoxCell() const {
    return ui.dbNameBox->cell();
}

void MonsterPage::showDropNames() {
    if (!m_ctx.ws.items.isLoaded()) {
        for (QLabel* label : ui.dropItemNames)
            label->setText(NoItemDb);
        showMvpName();
        return;
    }
    // Two items with the same ID: the later row names the slot.
    CellIndex& ids = m_ctx.ws.items.index({1});
    const TMatrix& items = m_ctx.ws.items.table();
    for (int k = 0; k < 8; ++k) {
        // Labels count from 0 and slots from 1: label 0 belongs to slot 1, label 7 to slot 8. An
        // ID that no item has clears its label.
        const int row = ids.lastRowHolding(ui.box(dropItemColumn(k + 1))->cell());
        ui.dropItemNames[size_t(k)]->setText(
            row >= 0 ? decodeCell(items.cell(row, 3), items.encoding()) : QString());
    }
    showMvpName();
}

void MonsterPage::showMvpName() {
    if (m_mvpSlot == 0)
        return;
    if (!m_ctx.ws.items.isLoaded()) {
        ui.mvpDropName->setText(NoItemDb);
        return;
    }
    const QByteArray id = ui.box(mvpItemColumn(m_mvpSlot))->cell();
    // The first row with the ID is taken, as ItemPage::showItemById does, so the label names the
    // item that a click opens. An empty box skips the lookup and clears the label.
    const int row = id.isEmpty() ? -1 : m_ctx.ws.items.index({1}).firstRowHolding(id);
    const TMatrix& items = m_ctx.ws.items.table();
    ui.mvpDropName->setText(row >= 0 ? decodeCell(items.cell(row, 3), items.encoding())
                                     : QString());
}

void MonsterPage::onDangerousFieldLabel(CellEdit* box) {
    box->setEnabled(true);
    m_ctx.showError(Message::DangerousEdit);
}

void MonsterPage::onAddToSpawn() {
    m_ctx.showError(Message::NotImplemented);
}

void MonsterPage::showDropItem(int slot) {
    // The Items page answers this request; an empty or unknown ID leaves it as it is.
    m_ctx.links.showItemById(ui.box(dropItemColumn(slot))->cell());
}

void MonsterPage::showMvpItem(int slot) {
    // Set before showMvpName, which reads it and does nothing while it is 0. Without an item table
    // the jump is skipped, but the label still says that none is loaded.
    m_mvpSlot = slot;
    if (m_ctx.ws.items.isLoaded())
        m_ctx.links.showItemById(ui.box(mvpItemColumn(slot))->cell());
    showMvpName();
}
