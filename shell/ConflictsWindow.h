#pragma once

#include "store/database/ConflictSet.h"
#include "store/format/DbKinds.h"

#include <QDialog>
#include <QMetaObject>
#include <QPointer>
#include <QString>

#include <array>
#include <memory>
#include <vector>

class Database;
class Dialogs;
class QLabel;
class QLineEdit;
class QListView;
class QPushButton;
class QTableWidget;
class TextListModel;
struct Workspace;

// View -> "Conflicts": the conflicts of a merge that a database's file held. The list names each
// record in conflict (and each block of comment lines); beside it the chosen one's fields stand
// side by side, as the base, OURS and THEIRS have them and as the record holds them now, those
// the sides hold differently in bold, those both sides changed marked until a choice is made:
// OURS' value, THEIRS', or a value typed in. "Take ours for all" and "Take theirs for all"
// choose for every conflict still open. Each choice is one step of Edit -> Undo. The window
// stays open beside the main window; choosing a conflict shows its record on its page.
class ConflictsWindow : public QDialog {
    Q_OBJECT
public:
    ConflictsWindow(Workspace& ws, DbKind kind, Dialogs& dialogs, QWidget* mainWindow);
    ~ConflictsWindow() override;

    DbKind kind() const { return m_kind; }
    // Shows the database's conflicts as they are now.
    void refresh();

signals:
    void showRecord(DbKind kind, int row);

private:
    // A line of the fields' table: the item it chooses for (-1: none), the column it shows.
    struct Line {
        int item;
        int column;
    };
    void buildControls();
    ConflictSet* conflicts() const;
    void follow();
    void showList();
    void showConflict(int conflict);
    struct Shown {
        QString caption;
        std::array<QString, 4> values; // base, ours, theirs, now
        bool differs = false;          // the sides that hold it hold it differently
    };
    Shown shownValues(const ConflictSet::Conflict& c, int item, int column) const;
    void addLine(int conflict, int item, int column);
    void lineChosen();
    int currentConflict() const;
    int currentItem() const;
    void take(int how);
    void useValue();
    void takeAll(int how);
    // Why a value typed for the item cannot be stored; empty when it can, with its bytes.
    QString refusal(int conflict, int item, const QString& text, QByteArray& bytes) const;
    QString text(QByteArrayView bytes) const;

    Workspace& m_ws;
    Database& m_db;
    const DbKind m_kind;
    Dialogs& m_dialogs;
    std::unique_ptr<TextListModel> m_model;
    std::vector<Line> m_lines; // by line of ConflictFields
    QMetaObject::Connection m_following;
    QPointer<ConflictSet> m_followed; // null once the load that made it is gone

    QLabel* Summary = nullptr;
    QListView* ConflictList = nullptr;
    QTableWidget* ConflictFields = nullptr;
    QLineEdit* ValueEdit = nullptr;
    QPushButton* takeOursButton = nullptr;
    QPushButton* takeTheirsButton = nullptr;
    QPushButton* useValueButton = nullptr;
    QPushButton* oursForAllButton = nullptr;
    QPushButton* theirsForAllButton = nullptr;
};
