#pragma once

#include "forms/ItemForm.h"
#include "pages/RecordPage.h"
#include "store/database/Database.h"

#include <QByteArray>

#include <future>
#include <memory>
#include <optional>

class CellIndex;
class ColumnListModel;
class TextListModel;

// The Items page: the item list, the 19 fields of the shown item, the drop section that writes
// the item into a monster's drop slot, and the list of monsters that drop it. The monster
// choices and the dropped-by list follow the monster database.
class ItemPage : public RecordPage {
    Q_OBJECT
public:
    explicit ItemPage(PageContext& ctx, QWidget* parent = nullptr);
    ~ItemPage() override;

    // Start-up fills the drop-slot choice box.
    void startUp() override { fillDropChoices(); }
    void fillDropChoices();

    // Lists the monsters that have the item in one of their eleven drop slots.
    void fillDroppedBy(const QByteArray& id);

    // What the other pages ask of this one.
    // Shows the first item with this ID with its entry selected. An empty or unknown ID leaves
    // the page as it is and gives false.
    bool showItemById(const QByteArray& id);

    TextListModel* droppedByModel() const { return m_droppedBy.get(); }

public slots:
    // A click in the dropped-by list shows that monster on the Monsters page, in front.
    void onDroppedByClicked();
    // Writes the item and the chance into the chosen drop slot of the monster named, shown then.
    void onAddToDrop();

private:
    // A click on the ID or database name caption unlocks its box, with a warning.
    void onDangerousFieldLabel(CellEdit* box);
    void connectHandlers();
    void followMonsters();
    void prepareMonsterLookups();
    void followMonsterTable();
    void showEvent(QShowEvent* event) override;
    void showBeside(int row, bool byClick) override;
    void prepareIndexes() override;
    void refreshMonsterChoices();
    void refreshDroppedBy();
    CellIndex& dropIndex() const;
    struct DropSlot;
    DropSlot chosenDropSlot() const;
    int monsterNamedForDrop() const;
    std::optional<Database::Cells> dropCells(const DropSlot& slot);

    ItemForm ui;
    std::unique_ptr<ColumnListModel> m_monsterNames;
    std::unique_ptr<TextListModel> m_droppedBy;
    std::vector<int> m_droppedByRows;
    // The monster lookups are built beside: the choices and the dropped-by list wait for them.
    bool m_lookupsBeside = false;
    std::shared_future<void> m_sortBeside;
};
