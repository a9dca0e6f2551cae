#pragma once

#include "forms/MonsterForm.h"
#include "pages/RecordPage.h"

// The Monsters page: the monster list, the 55 fields of the shown monster, its drop slots and
// the monster commands. It follows the monster and item databases: its list, counters, drop
// names and MVP drop name never show what the data no longer holds.
class MonsterPage : public RecordPage {
    Q_OBJECT
public:
    explicit MonsterPage(PageContext& ctx, QWidget* parent = nullptr);
    ~MonsterPage() override;

    // Names the items of the eight drop slots (and the chosen MVP slot) from the item table.
    void showDropNames();

public slots:
    void onAddToSpawn();

private:
    // A click on the ID or database name caption unlocks its box, with a warning.
    void onDangerousFieldLabel(CellEdit* box);
    void connectHandlers();
    void connectButtons();
    void connectDropSlots();
    void showBeside(int row, bool byClick) override;
    void followItems();
    // A click into a drop slot's item box brings that item into the Items page, which stays
    // behind; a click into an MVP slot's also names its item under the MVP drop.
    void showDropItem(int slot);
    void showMvpItem(int slot);
    void showMvpName();
    // The monster ID and database name boxes, as they are now.
    QByteArray idBoxCell() const;
    QByteArray dbNameBoxCell() const;
    const TMatrix& table() const { return m_ctx.ws.mobs.table(); }

    MonsterForm ui;
    int m_mvpSlot = 0; // the MVP slot whose item mvpDropName names; 0 before the first click
};
