#pragma once

#include "pages/FieldBoxes.h"
#include "pages/PageContext.h"

#include <QByteArray>
#include <QWidget>

#include <memory>

class CellEdit;
class ClickLabel;
class ColumnListModel;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class RecordCommands;
class RecordListModel;
class RecordListView;
class RowSignatures;
class TextListModel;

// The Items page: the item list, the 19 fields of the shown item, the drop section that writes
// the item into a monster's drop slot, and the list of monsters that drop it.
class ItemPage : public QWidget {
    Q_OBJECT
public:
    explicit ItemPage(PageContext& ctx, QWidget* parent = nullptr);
    ~ItemPage() override;

    // Start-up fills the drop-slot choice box.
    void fillDropChoices();
    // The monster choice box lists the monsters' database names as of the last monster list fill.
    void clearMonsterChoices();
    void fillMonsterChoices(int last);

    // Record routines
    void ShowItem(int row);
    void StoreItem(int row);
    // showFirst false: a command that shows another row right after skips showing the first.
    void FillItemList(bool showFirst = true);
    void UnloadItems();
    // Shows the first item with this ID (item row 0 for an empty or unknown ID).
    void ShowItemById(const QByteArray& id);
    // Lists the monsters that have the item in one of their eleven drop slots.
    void FillDroppedBy(const QByteArray& id);
    // Brings the signatures of the monsters' drop slots up to date (after the monster list fill).
    void prepareDroppedBy();

    CellEdit* box(int column) const { return m_fields->box(column); }
    RecordListModel* listModel() const { return m_list.get(); }
    TextListModel* droppedByModel() const { return m_droppedBy.get(); }

    RecordListView* ItemList = nullptr;
    QLabel* recItem = nullptr;
    QLabel* recItemMax = nullptr;
    QGroupBox* G_DropSection = nullptr;
    QGroupBox* G_DroppedBy = nullptr;
    RecordListView* SearchList = nullptr;
    QComboBox* C_Mob = nullptr;
    QComboBox* C_Drop = nullptr;
    QLineEdit* C_Per = nullptr;
    QPushButton* B_AddToDrop = nullptr;
    QPushButton* B_AddItem = nullptr;
    QPushButton* B_RemoveItem = nullptr;
    QPushButton* B_UpdateItem = nullptr;
    QPushButton* B_It_Name = nullptr;
    QPushButton* B_It_ID = nullptr;
    QPushButton* B_SearchItem = nullptr;
    ClickLabel* StaticText49 = nullptr;
    ClickLabel* StaticText50 = nullptr;
    CellEdit* itemID = nullptr;
    CellEdit* itemName = nullptr;
    CellEdit* itemEname = nullptr;

public slots:
    void ItemListClick();
    void B_AddItemClick();
    void B_UpdateItemClick();
    void B_RemoveItemClick();
    void B_It_NameClick();
    void B_It_IDClick();
    void B_SearchItemClick();
    void StaticText49Click();
    void StaticText50Click();
    void SearchListClick();
    void B_AddToDropClick();

private:
    friend class ItemForm;
    void connectHandlers();
    TMatrix& table() const { return m_ctx.ws.ItemTable; }

    PageContext& m_ctx;
    std::unique_ptr<RecordListModel> m_list;
    std::unique_ptr<FieldBoxes> m_fields;
    std::unique_ptr<ColumnListModel> m_monsterNames;
    std::unique_ptr<TextListModel> m_droppedBy;
    std::unique_ptr<RowSignatures> m_dropSignatures; // the monsters' eleven item columns
    std::unique_ptr<RecordCommands> m_commands;
};
