#pragma once

#include "pages/PageContext.h"
#include "settings/CommandContext.h"
#include "shell/MainWindowUi.h"
#include "shell/Messages.h"
#include "store/database/Workspace.h"
#include "widgets/Dialogs.h"
#include "widgets/ErrorCatcher.h"

#include <QMainWindow>

#include <array>
#include <functional>
#include <memory>
#include <vector>

class BulkCommands;
class CheckWindow;
class ConflictsWindow;
class ExchangeCommands;
class RecordListModel;
class TableWindow;
class KindPage;
class DbCommands;
class FileWatch;
class OptionsCommands;
struct MenuEntry;

// The main window: the menu, the page control with a page for each kind of database, and the
// program's data.
class MainWindow : public QMainWindow {
    Q_OBJECT
public:
    explicit MainWindow(Dialogs& dialogs, QWidget* parent = nullptr);
    ~MainWindow() override;

    // Start-up of the main window. Returns false when the program must end without showing it.
    bool startUp();

    void setAboutBox(AboutBox* about) { ui.aboutBox = about; }

    Workspace& workspace() { return m_ws; }
    const Messages& messages() const { return m_messages; }
    const ErrorCatcher& catcher() const { return m_catcher; }
    PageContext& context() { return m_ctx; }
    CommandContext& commands() { return m_cmd; }

    // The database whose page is in front.
    DbKind kindInFront() const;
    // Brings the database's page to the front.
    void showPage(DbKind kind);
    // The page of a kind's database.
    KindPage& page(DbKind kind) const { return *m_pages[size_t(kind)]; }
    // Runs the command of the menu entry or key with this objectName, as choosing it would.
    // False when there is no such command or it is disabled.
    bool runCommand(const QString& name);

    CheckWindow* checkWindow() const { return m_check; }
    // The table of a database's records, when it was opened.
    TableWindow* tableWindow(DbKind kind) const { return m_tables[size_t(kind)]; }
    // The window of a database's merge conflicts, when it was opened.
    ConflictsWindow* conflictsWindow(DbKind kind) const { return m_conflicts[size_t(kind)]; }
    FileWatch& fileWatch() { return *m_watch; }

protected:
    // Closing with unsaved changes asks whether to save them first.
    void closeEvent(QCloseEvent* event) override;
    // Getting the focus looks for files that other programs changed meanwhile.
    void changeEvent(QEvent* event) override;

private:
    void onExit();
    void onAbout();
    void onCheck();
    void onUndo();
    void onRedo();
    void onReplace();
    void onChangeSelected();
    void onTable();
    void onConflicts();
    void onExport();
    void onImportCsv();
    void exportFrom(const TableWindow& table);

    void buildFrame();
    void makeCommands();
    void buildMenu();
    // Every command of the window in its menu's order, with its caption, keys and handler.
    std::vector<MenuEntry> menuTable();
    std::function<void()> dbCommand(void (DbCommands::*handler)());
    std::function<void()> option(void (OptionsCommands::*handler)());
    void fillEncodingMenu();
    void showEncodingMenu();
    Database& databaseInFront();
    void followData();
    void showEditMenu();
    // The database's page in front, the record shown with its entry selected (after an undo or
    // redo, and for a finding of the checks).
    void showRecordOf(DbKind kind, int row);
    void searchInFront();
    void filterInFront();
    // Brings the next (step 1) or previous (step -1) page to the front, round the end.
    void turnPage(int step);
    // The start size shows each page whole when the screen allows; the size and place of the
    // last run come back.
    void placeWindow();
    void saveWindowPlacement() const;
    void watchFiles();
    // A page whose database's file another program changed says so on its tab.
    void markPage(DbKind kind, bool changed);

    bool readSettings();
    std::vector<Database*> loadedDatabases();
    CheckWindow& openCheckWindow();
    // The table window of the database, made the first time it is asked for.
    TableWindow& openTable(DbKind kind);
    // The same for the window of its conflicts, brought up.
    void showConflicts(DbKind kind);

    MainWindowUi ui;
    Dialogs& m_dialogs;
    Workspace m_ws;
    Messages m_messages;
    ErrorCatcher m_catcher;
    PageContext m_ctx;
    CommandContext m_cmd;
    std::unique_ptr<DbCommands> m_db;
    std::unique_ptr<OptionsCommands> m_options;
    FileWatch* m_watch = nullptr;
    // Why the window's remembered place could not be read; told once start-up shows messages.
    QString m_placementPassedOver;
    CheckWindow* m_check = nullptr;
    std::unique_ptr<BulkCommands> m_bulk;
    std::unique_ptr<ExchangeCommands> m_exchange;
    std::array<TableWindow*, KindCount> m_tables{};
    std::array<ConflictsWindow*, KindCount> m_conflicts{};
    std::array<KindPage*, KindCount> m_pages{}; // by kind
};
