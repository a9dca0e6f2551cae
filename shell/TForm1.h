#pragma once

#include "pages/PageContext.h"
#include "settings/CommandContext.h"
#include "shell/Messages.h"
#include "store/Workspace.h"
#include "widgets/Dialogs.h"
#include "widgets/ErrorCatcher.h"

#include <QMainWindow>

#include <array>
#include <memory>

class QAction;
class QFrame;
class QMenu;
class QMenuBar;
class QTabWidget;
class TAboutBox;
class BulkCommands;
class CheckWindow;
class RecordListModel;
class TableWindow;
class DbCommands;
class FileWatch;
class OptionsCommands;
class MonsterPage;
class SkillPage;
class ItemPage;

// The main window: the menu, the page control with its three pages, and the program's data.
class TForm1 : public QMainWindow {
    Q_OBJECT
public:
    explicit TForm1(Dialogs& dialogs, QWidget* parent = nullptr);
    ~TForm1() override;

    // Start-up of the main window. Returns false when the program must end without showing it.
    bool FormCreate();

    void setAboutBox(TAboutBox* about) { AboutBox = about; }

    Workspace& workspace() { return m_ws; }
    const Messages& messages() const { return m_messages; }
    const ErrorCatcher& catcher() const { return m_catcher; }
    PageContext& context() { return m_ctx; }
    CommandContext& commands() { return m_cmd; }

    // Menu
    QMenuBar* Menu = nullptr;
    QAction* eXit1 = nullptr;
    QMenu* Open1 = nullptr;
    QAction* ab3 = nullptr;
    QAction* ab1 = nullptr;
    QAction* All1 = nullptr;
    QMenu* Uunload1 = nullptr;
    QAction* his1 = nullptr;
    QAction* All3 = nullptr;
    QMenu* Save1 = nullptr;
    QAction* T1 = nullptr;
    QAction* ab2 = nullptr;
    QAction* All2 = nullptr;
    QMenu* Options1 = nullptr;
    QAction* Load1 = nullptr;
    QAction* Save2 = nullptr;
    QAction* Set1 = nullptr;
    QMenu* Encoding1 = nullptr;
    QAction* Check1 = nullptr;
    QMenu* Edit1 = nullptr;
    QAction* Undo1 = nullptr;
    QAction* Redo1 = nullptr;
    QAction* Replace1 = nullptr;
    QAction* ChangeSelected1 = nullptr;
    QMenu* View1 = nullptr;
    QAction* Table1 = nullptr;
    QAction* About1 = nullptr;
    // Keys without a menu entry: Search on the page in front, the next and the previous page.
    QAction* Find1 = nullptr;
    QAction* Filter1 = nullptr; // the filter box of the page in front
    QAction* NextPage1 = nullptr;
    QAction* PrevPage1 = nullptr;

    // Frame
    QFrame* Panel1 = nullptr;
    QTabWidget* Strony = nullptr;
    MonsterPage* TabSheet1 = nullptr;
    SkillPage* TabSheet5 = nullptr;
    ItemPage* TabSheet2 = nullptr;

    TAboutBox* AboutBox = nullptr;
    CheckWindow* checkWindow() const { return m_check; }
    // The table of a database's records, when it was opened.
    TableWindow* tableWindow(DbKind kind) const { return m_tables[size_t(kind)]; }
    FileWatch& fileWatch() { return *m_watch; }

public slots:
    void eXit1Click();
    void About1Click();
    void Check1Click();
    void Undo1Click();
    void Redo1Click();
    void Replace1Click();
    void ChangeSelected1Click();
    void Table1Click();

protected:
    // Closing with unsaved changes asks whether to save them first.
    void closeEvent(QCloseEvent* event) override;
    // Getting the focus looks for files that other programs changed meanwhile.
    void changeEvent(QEvent* event) override;

private:
    void buildFrame();
    void buildMenu();
    void buildEditMenu();
    void buildViewMenu();
    // The list of the page in front, as the commands of many records see it.
    RecordListModel& listInFront();
    void buildEncodingMenu();
    void showEncodingMenu();
    Database& databaseInFront();
    void followData();
    void showEditMenu();
    // The database's page in front, the record shown with its entry selected (after an undo or
    // redo, and for a finding of the checks).
    void showRecordOf(DbKind kind, int row);
    void buildAboutEntry();
    void buildShortcuts();
    void searchInFront();
    void filterInFront();
    // Brings the next (step 1) or previous (step -1) page to the front, round the end.
    void turnPage(int step);
    // The start size shows each page whole when the screen allows; the size and place of the
    // last run come back.
    void placeWindow();
    void saveWindowPlacement() const;
    void connectCommand(QAction* action, void (DbCommands::*handler)());
    void connectOption(QAction* action, void (OptionsCommands::*handler)());
    void watchFiles();
    // A page whose database's file another program changed says so on its tab.
    void markPage(DbKind kind, bool changed);

    Dialogs& m_dialogs;
    Workspace m_ws;
    Messages m_messages;
    ErrorCatcher m_catcher;
    PageContext m_ctx;
    CommandContext m_cmd;
    std::unique_ptr<DbCommands> m_db;
    std::unique_ptr<OptionsCommands> m_options;
    FileWatch* m_watch = nullptr;
    CheckWindow* m_check = nullptr;
    std::unique_ptr<BulkCommands> m_bulk;
    std::array<TableWindow*, 3> m_tables{};
};
