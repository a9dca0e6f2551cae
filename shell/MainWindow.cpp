#include "shell/MainWindow.h"

#include "pages/KindPage.h"
#include "pages/KindPages.h"
#include "settings/DbCommands.h"
#include "settings/FileWatch.h"
#include "settings/OptionsCommands.h"
#include "settings/SettingsFile.h"
#include "shell/AboutBox.h"
#include "shell/BulkCommands.h"
#include "shell/CheckWindow.h"
#include "shell/ConflictsWindow.h"
#include "shell/ExchangeCommands.h"
#include "shell/MenuTable.h"
#include "shell/TableWindow.h"
#include "shell/WindowPlacement.h"
#include "store/database/ConflictSet.h"
#include "store/io/RuntimeErrors.h"
#include "store/models/RecordListModel.h"
#include "widgets/FilterBar.h"
#include "widgets/MenuBarStyle.h"

#include <QActionGroup>
#include <QApplication>
#include <QCloseEvent>
#include <QFrame>
#include <QGuiApplication>
#include <QMenuBar>
#include <QScreen>
#include <QTabBar>
#include <QTabWidget>
#include <QVBoxLayout>

namespace {

void bringUp(QWidget& window) {
    window.show();
    window.raise();
    window.activateWindow();
}

} // namespace

MainWindow::MainWindow(Dialogs& dialogs, QWidget* parent)
    : QMainWindow(parent), m_dialogs(dialogs), m_messages(dialogs, m_ws),
      m_catcher(dialogs), m_ctx{m_ws, dialogs, m_catcher,
                                [this](Message number) { m_messages.showError(number); },
                                [this](DbKind kind) { showPage(kind); }},
      m_cmd{m_ws,
            dialogs,
            [this](Message number) { m_messages.showError(number); },
            [this](Message number) { return m_messages.text(number); },
            [this](Message number, qint64 fileLine, const QString& fileName) {
                return m_messages.text(number, LineInFile{fileLine, fileName});
            },
            [this] { return kindInFront(); },
            {},
            {}} {
    m_cmd.showConflicts = [this](DbKind kind) { showConflicts(kind); };
    setObjectName(QStringLiteral("Form1"));
    // Qt's modified mark stands in the title while a database has unsaved changes.
    setWindowTitle(QStringLiteral("Tarnwick[*]"));
    buildFrame();
    makeCommands();
    buildMenu();
    followData();
    watchFiles();
    placeWindow();
}

MainWindow::~MainWindow() = default;

bool MainWindow::startUp() {
    // 1. Settings.
    if (!readSettings()) {
        m_messages.showError(Message::SettingsCorrupted);
        return false;
    }
    // The window was placed as it was made; why its remembered place was not read is told
    // here, after the settings.
    if (!m_placementPassedOver.isEmpty())
        m_dialogs.message(m_placementPassedOver);
    // 2. About stands at the right end of the menu bar already (buildMenu).
    // 3. and 5. Every table not loaded, each with its one empty row.
    for (Database* db : m_ws.all())
        db->unload();
    // 4. The pages' start: the drop-slot choices.
    for (KindPage* page : m_pages)
        page->startUp();
    // 6. The list entries name their row after the first comma; the list model reads it so.
    return true;
}

// A settings file that cannot be created or read is reported, and start-up goes on with empty
// default paths; one passed over unread (a pipe, a huge file) is told of, and start-up goes on
// with a first run's placeholders. False when the file holds what start-up must not go on with.
bool MainWindow::readSettings() {
    SettingsFile::Startup read;
    m_catcher.run([&] {
        try {
            read = onFile(SettingsFile::defaultPath(),
                          [&] { return SettingsFile::startupRead(m_ws); });
        } catch (const RuntimeError&) {
            for (Database* db : m_ws.all())
                db->setPath(FilePath());
            throw;
        }
    });
    if (!read.passedOver.isEmpty())
        m_dialogs.message(read.passedOver);
    return read.markerValid;
}

void MainWindow::onExit() {
    close();
}

void MainWindow::closeEvent(QCloseEvent* event) {
    bool mayClose = false;
    m_catcher.run([&] { mayClose = m_db->mayDrop(loadedDatabases()); });
    if (mayClose) {
        saveWindowPlacement();
        event->accept();
    } else {
        event->ignore();
    }
}

std::vector<Database*> MainWindow::loadedDatabases() {
    std::vector<Database*> loaded;
    for (Database* db : m_ws.all()) {
        if (db->isLoaded())
            loaded.push_back(db);
    }
    return loaded;
}

void MainWindow::changeEvent(QEvent* event) {
    QMainWindow::changeEvent(event);
    if (event->type() == QEvent::ActivationChange && isActiveWindow())
        m_catcher.run([this] { m_watch->check(); });
}

void MainWindow::watchFiles() {
    m_watch = new FileWatch(
        m_cmd, *m_db, [this] { return isActiveWindow() && !QApplication::activeModalWidget(); },
        this);
    connect(m_watch, &FileWatch::fileChanged, this, m_catcher.wrap([this] { m_watch->check(); }));
    connect(m_watch, &FileWatch::markChanged, this,
            [this](DbKind kind, bool changed) { markPage(kind, changed); });
}

void MainWindow::markPage(DbKind kind, bool changed) {
    const int page = ui.pageTabs->indexOf(m_pages[size_t(kind)]->widget());
    const QString caption = QLatin1String(kindInfo(kind).pageCaption);
    ui.pageTabs->setTabText(page,
                            changed ? caption + QStringLiteral(" (changed on disk)") : caption);
    ui.pageTabs->setTabToolTip(
        page, changed ? QStringLiteral("%1 was changed by another program since it was loaded.")
                            .arg(m_ws.db(kind).path().display())
                      : QString());
}

void MainWindow::onCheck() {
    CheckWindow& check = openCheckWindow();
    check.check();
    bringUp(check);
}

CheckWindow& MainWindow::openCheckWindow() {
    if (!m_check) {
        m_check = new CheckWindow(m_ws, this);
        connect(m_check, &CheckWindow::showRecord, this,
                [this](DbKind kind, int row) { m_catcher.run([&] { showRecordOf(kind, row); }); });
    }
    return *m_check;
}

// A step of many records shows its progress, and a cancel leaves it as it was.
void MainWindow::onUndo() {
    WorkOnDemand work(m_dialogs, QStringLiteral("Undoing %1").arg(m_ws.history.undoText()));
    m_ws.history.undo(work.progress());
}

void MainWindow::onRedo() {
    WorkOnDemand work(m_dialogs, QStringLiteral("Redoing %1").arg(m_ws.history.redoText()));
    m_ws.history.redo(work.progress());
}

void MainWindow::followData() {
    for (Database* db : m_ws.all()) {
        connect(db, &Database::modifiedChanged, this,
                [this] { setWindowModified(m_ws.anyModified()); });
    }
    connect(&m_ws.history, &EditHistory::changed, this, [this] { showEditMenu(); });
    connect(&m_ws.history, &EditHistory::applied, this, [this](Database* db, int row) {
        m_catcher.run([&] { showRecordOf(db->kind(), row); });
    });
    showEditMenu();
}

void MainWindow::showEditMenu() {
    const EditHistory& history = m_ws.history;
    ui.undoAction->setEnabled(history.canUndo());
    ui.redoAction->setEnabled(history.canRedo());
    ui.undoAction->setText(history.canUndo() ? QStringLiteral("Undo ") + history.undoText()
                                             : QStringLiteral("Undo"));
    ui.redoAction->setText(history.canRedo() ? QStringLiteral("Redo ") + history.redoText()
                                             : QStringLiteral("Redo"));
}

void MainWindow::showRecordOf(DbKind kind, int row) {
    showPage(kind);
    if (row > m_ws.db(kind).last())
        return; // an add undone: the page showed the entry that took its place
    m_pages[size_t(kind)]->showRecord(row);
}

void MainWindow::onAbout() {
    if (!ui.aboutBox)
        return;
    ui.aboutBox->showOver(this);
    setEnabled(false);
}

void MainWindow::buildFrame() {
    ui.frame = new QFrame(this);
    ui.frame->setObjectName(QStringLiteral("Panel1"));
    auto* layout = new QVBoxLayout(ui.frame);
    layout->setContentsMargins(5, 5, 5, 5);
    ui.pageTabs = new QTabWidget(ui.frame);
    ui.pageTabs->setObjectName(QStringLiteral("Strony"));
    layout->addWidget(ui.pageTabs);
    setCentralWidget(ui.frame);

    // Each kind's page on its tab, in the order of the tabs.
    for (int tab = 0; tab < int(KindCount); ++tab) {
        for (const KindInfo& kind : DbKinds) {
            if (kind.page != tab)
                continue;
            KindPage* page = makeKindPage(kind.kind, m_ctx);
            m_pages[size_t(kind.kind)] = page;
            ui.pageTabs->addTab(page->widget(), QLatin1String(kind.pageCaption));
        }
    }
    ui.pageTabs->setCurrentIndex(0);
}

void MainWindow::makeCommands() {
    m_db = std::make_unique<DbCommands>(m_cmd);
    m_bulk = std::make_unique<BulkCommands>(m_ws, m_dialogs);
    m_exchange = std::make_unique<ExchangeCommands>(m_ws, m_dialogs);
    m_options = std::make_unique<OptionsCommands>(m_cmd);
}

// About stands at the right end of the menu bar, yet it is an entry of the bar like the others,
// so the arrow keys reach it: the bar's style puts the entries after a separator at its end.
void MainWindow::buildMenu() {
    ui.menuBar = new QMenuBar(this);
    ui.menuBar->setObjectName(QStringLiteral("Menu"));
    setMenuBar(ui.menuBar);
    auto* style = new MenuBarStyle;
    style->setParent(ui.menuBar);
    ui.menuBar->setStyle(style);
    buildMenus(*this, ui, menuTable(), m_catcher);
    fillEncodingMenu();
}

// Edit and View stand after Options, so the menus of old keep their places. The usual keys
// change no caption: a menu shows a key beside its entry's text. While a modal box is open the
// main window is not the active window, and Qt gives it no shortcut.
std::vector<MenuEntry> MainWindow::menuTable() {
    using U = MainWindowUi;
    using K = QKeySequence;
    return {
        command(OnBar, &U::exitAction, "eXit1", "eXit", {}, [this] { onExit(); }),
        submenu(OnBar, &U::loadMenu, "Open1", "Load"),
        command(&U::loadMenu, &U::loadFileAction, "ab3", "File..", {K(Qt::CTRL | Qt::Key_O)},
                dbCommand(&DbCommands::onLoadFile)),
        command(&U::loadMenu, &U::loadDefaultAction, "ab1", "Default", {},
                dbCommand(&DbCommands::onLoadDefault)),
        command(&U::loadMenu, &U::loadAllDefaultsAction, "All1", "All default", {},
                dbCommand(&DbCommands::onLoadAllDefaults)),
        separator(&U::loadMenu), // changes from a spreadsheet
        command(&U::loadMenu, &U::importCsvAction, "ImportCsv1", "Import CSV…", {},
                [this] { onImportCsv(); }),
        submenu(OnBar, &U::unloadMenu, "Uunload1", "Unload"),
        command(&U::unloadMenu, &U::unloadThisAction, "his1", "This", {},
                dbCommand(&DbCommands::onUnloadThis)),
        command(&U::unloadMenu, &U::unloadAllAction, "All3", "All", {},
                dbCommand(&DbCommands::onUnloadAll)),
        submenu(OnBar, &U::saveMenu, "Save1", "Save"),
        command(&U::saveMenu, &U::saveFileAction, "T1", "File", {K(Qt::CTRL | Qt::Key_S)},
                dbCommand(&DbCommands::onSaveFile)),
        command(&U::saveMenu, &U::saveFileAsAction, "ab2", "File as..", {},
                dbCommand(&DbCommands::onSaveFileAs)),
        command(&U::saveMenu, &U::saveAllAction, "All2", "All files",
                {K(Qt::CTRL | Qt::SHIFT | Qt::Key_S)}, dbCommand(&DbCommands::onSaveAll)),
        separator(&U::saveMenu), // records out to other programs
        command(&U::saveMenu, &U::exportAction, "Export1", "Export…", {K(Qt::CTRL | Qt::Key_E)},
                [this] { onExport(); }),
        submenu(OnBar, &U::optionsMenu, "Options1", "Options"),
        command(&U::optionsMenu, &U::loadDefaultPathsAction, "Load1", "Load default", {},
                option(&OptionsCommands::onLoadDefaultPaths)),
        command(&U::optionsMenu, &U::saveDefaultPathsAction, "Save2", "Save as default", {},
                option(&OptionsCommands::onSaveDefaultPaths)),
        command(&U::optionsMenu, &U::chooseDefaultPathsAction, "Set1", "Specify all default", {},
                option(&OptionsCommands::onChooseDefaultPaths)),
        submenu(&U::optionsMenu, &U::encodingMenu, "Encoding1", "Encoding"),
        command(&U::optionsMenu, &U::checkAction, "Check1", "Check databases", {},
                [this] { onCheck(); }),
        submenu(OnBar, &U::editMenu, "Edit1", "Edit"),
        command(&U::editMenu, &U::undoAction, "Undo1", "Undo", {K(K::Undo)}, [this] { onUndo(); }),
        command(&U::editMenu, &U::redoAction, "Redo1", "Redo",
                {K(Qt::CTRL | Qt::SHIFT | Qt::Key_Z), K(Qt::CTRL | Qt::Key_Y)},
                [this] { onRedo(); }),
        separator(&U::editMenu), // changes of many records at once
        command(&U::editMenu, &U::replaceAction, "Replace1", "Replace…", {K(Qt::CTRL | Qt::Key_H)},
                [this] { onReplace(); }),
        command(&U::editMenu, &U::changeSelectedAction, "ChangeSelected1", "Change selected…", {},
                [this] { onChangeSelected(); }),
        submenu(OnBar, &U::viewMenu, "View1", "View"),
        command(&U::viewMenu, &U::tableAction, "Table1", "Table", {K(Qt::CTRL | Qt::Key_T)},
                [this] { onTable(); }),
        command(&U::viewMenu, &U::conflictsAction, "Conflicts1", "Conflicts", {},
                [this] { onConflicts(); }),
        separator(OnBar),
        command(OnBar, &U::aboutAction, "About1", "About", {K(Qt::Key_F1)}, [this] { onAbout(); }),
        windowKey(&U::findAction, "Find1", {K(Qt::CTRL | Qt::Key_F)}, [this] { searchInFront(); }),
        windowKey(&U::filterAction, "Filter1", {K(Qt::CTRL | Qt::SHIFT | Qt::Key_F)},
                  [this] { filterInFront(); }),
        windowKey(&U::nextPageAction, "NextPage1", {K(Qt::CTRL | Qt::Key_PageDown)},
                  [this] { turnPage(1); }),
        windowKey(&U::previousPageAction, "PrevPage1", {K(Qt::CTRL | Qt::Key_PageUp)},
                  [this] { turnPage(-1); }),
    };
}

std::function<void()> MainWindow::dbCommand(void (DbCommands::*handler)()) {
    return [this, handler] { (m_db.get()->*handler)(); };
}

std::function<void()> MainWindow::option(void (OptionsCommands::*handler)()) {
    return [this, handler] { (m_options.get()->*handler)(); };
}

// Options -> Encoding: how the cells of the database of the page in front are shown. The entry
// checked is that database's encoding (found from its file when it was loaded); choosing another
// redraws the page and changes no byte.
void MainWindow::fillEncodingMenu() {
    auto* group = new QActionGroup(ui.encodingMenu);
    for (TextEncoding encoding : AllTextEncodings) {
        QAction* entry = ui.encodingMenu->addAction(displayName(encoding));
        // "EncodingShiftJIS": the name without its punctuation.
        QString name = QStringLiteral("Encoding") + displayName(encoding);
        name.removeIf([](QChar c) { return !c.isLetterOrNumber(); });
        entry->setObjectName(name);
        entry->setCheckable(true);
        entry->setData(int(encoding));
        group->addAction(entry);
        connect(entry, &QAction::triggered, this,
                m_catcher.wrap([this, encoding] { databaseInFront().setEncoding(encoding); }));
    }
    connect(ui.encodingMenu, &QMenu::aboutToShow, this, [this] { showEncodingMenu(); });
}

void MainWindow::showEncodingMenu() {
    const TextEncoding current = databaseInFront().encoding();
    for (QAction* entry : ui.encodingMenu->actions())
        entry->setChecked(entry->data().toInt() == int(current));
}

DbKind MainWindow::kindInFront() const {
    for (const KindInfo& kind : DbKinds) {
        if (m_pages[size_t(kind.kind)]->widget() == ui.pageTabs->currentWidget())
            return kind.kind;
    }
    return DbKind::Mob;
}

Database& MainWindow::databaseInFront() {
    return m_ws.db(kindInFront());
}

void MainWindow::showPage(DbKind kind) {
    ui.pageTabs->setCurrentWidget(m_pages[size_t(kind)]->widget());
}

bool MainWindow::runCommand(const QString& name) {
    auto* action = findChild<QAction*>(name);
    if (!action || !action->isEnabled())
        return false;
    action->trigger();
    return true;
}

// Over the database of the table window in use, else of the page in front.
void MainWindow::onReplace() {
    DbKind kind = kindInFront();
    for (TableWindow* table : m_tables) {
        if (table && table->isActiveWindow())
            kind = table->kind();
    }
    m_bulk->replace(m_ws.db(kind), *m_pages[size_t(kind)]->listModel());
}

// Over the records selected in the table of the page's database.
void MainWindow::onChangeSelected() {
    if (TableWindow* table = tableWindow(databaseInFront().kind()); table && table->isVisible())
        table->changeSelected();
    else
        m_dialogs.message(QStringLiteral("Select the records in View -> Table first."));
}

// The records the table window in use shows, else those the page in front lists.
void MainWindow::onExport() {
    for (const TableWindow* table : m_tables) {
        if (table && table->isActiveWindow()) {
            exportFrom(*table);
            return;
        }
    }
    const KindPage& page = *m_pages[size_t(kindInFront())];
    const FilterBar* filter = page.filterBar();
    Database& db = databaseInFront();
    m_exchange->exportRecords(
        db, ExchangeCommands::shownBy(db, *page.listModel(), filter ? filter->query() : QString()));
}

void MainWindow::exportFrom(const TableWindow& table) {
    m_exchange->exportRecords(m_ws.db(table.kind()), ExchangeCommands::shownBy(table));
}

void MainWindow::onImportCsv() {
    m_exchange->importCsv(databaseInFront());
}

void MainWindow::onTable() {
    bringUp(openTable(kindInFront()));
}

TableWindow& MainWindow::openTable(DbKind kind) {
    TableWindow*& table = m_tables[size_t(kind)];
    if (!table) {
        table = new TableWindow(m_ws, kind, m_dialogs, *m_bulk, m_pages[size_t(kind)]->filterBar(),
                                this);
        // A window of its own: the keys of the Edit menu reach it through the actions it shares.
        table->addActions({ui.undoAction, ui.redoAction, ui.replaceAction, ui.exportAction});
        const TableWindow* lowest = nullptr; // the open one furthest down
        for (const TableWindow* other : m_tables) {
            if (other && other != table && other->isVisible() &&
                (!lowest || other->frameGeometry().top() > lowest->frameGeometry().top()))
                lowest = other;
        }
        if (lowest)
            table->placeBeside(*lowest);
        connect(table, &TableWindow::showRecord, this,
                [this](DbKind k, int row) { m_catcher.run([&] { showRecordOf(k, row); }); });
        connect(table, &TableWindow::exportRequested, this,
                m_catcher.wrap([this, table] { exportFrom(*table); }));
    }
    return *table;
}

// The conflicts of the merge that the file of the page's database held.
void MainWindow::onConflicts() {
    const Database& db = databaseInFront();
    if (!db.conflicts() || db.conflicts()->conflicts().empty()) {
        m_dialogs.message(QStringLiteral("The %1 database holds no conflicts of a merge.")
                              .arg(QLatin1String(db.info().noun)));
        return;
    }
    showConflicts(db.kind());
}

void MainWindow::showConflicts(DbKind kind) {
    ConflictsWindow*& window = m_conflicts[size_t(kind)];
    if (!window) {
        window = new ConflictsWindow(m_ws, kind, m_dialogs, this);
        // A window of its own: the keys of Undo and Redo reach it through the actions it shares.
        window->addActions({ui.undoAction, ui.redoAction});
        connect(window, &ConflictsWindow::showRecord, this,
                [this](DbKind k, int row) { m_catcher.run([&] { showRecordOf(k, row); }); });
    }
    window->refresh();
    bringUp(*window);
}

void MainWindow::searchInFront() {
    m_pages[size_t(kindInFront())]->search();
}

void MainWindow::filterInFront() {
    m_pages[size_t(kindInFront())]->focusFilter();
}

void MainWindow::turnPage(int step) {
    const int count = ui.pageTabs->count();
    ui.pageTabs->setCurrentIndex((ui.pageTabs->currentIndex() + step + count) % count);
    // As Ctrl+Tab does: the focus on the page tabs, so the next Tab enters the page's list.
    ui.pageTabs->tabBar()->setFocus(Qt::TabFocusReason);
}

void MainWindow::placeWindow() {
    const WindowPlacement::Saved saved = WindowPlacement::load();
    m_placementPassedOver = saved.passedOver;
    QList<QRect> screens;
    for (const QScreen* screen : QGuiApplication::screens())
        screens.append(screen->availableGeometry());
    const QScreen* primary = QGuiApplication::primaryScreen();
    const QRect primaryRect = primary ? primary->availableGeometry() : QRect(0, 0, 673, 505);
    const QSize size = WindowPlacement::startSize(sizeHint());
    setGeometry(WindowPlacement::place(saved.geometry, size, screens, primaryRect));
    if (saved.maximized)
        setWindowState(windowState() | Qt::WindowMaximized);
}

void MainWindow::saveWindowPlacement() const {
    // QSettings reports no failure: a window that cannot be remembered still closes.
    WindowPlacement::save(normalGeometry(), isMaximized());
}
