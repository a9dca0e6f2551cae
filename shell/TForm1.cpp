/*
 * Builds the main window and joins the menu, the three pages and the databases of m_ws. Menu
 * entries and keys run their handlers inside m_catcher; a handler works here, often on the
 * database whose page is in front, or passes the work to DbCommands, OptionsCommands or
 * BulkCommands. Signals of the databases, the edit history and the file watch come back to refresh
 * the title, the Edit menu and the page tabs. The tab index ties a page to its database, so
 * several places here share one page order. The constructor builds everything; FormCreate then
 * reads the settings and unloads the databases.
 */
#include "shell/TForm1.h"

#include "pages/ItemPage.h"
#include "pages/MonsterPage.h"
#include "pages/SkillPage.h"
#include "settings/DbCommands.h"
#include "settings/FileWatch.h"
#include "settings/OptionsCommands.h"
#include "settings/SettingsFile.h"
#include "shell/BulkCommands.h"
#include "shell/CheckWindow.h"
#include "shell/TAboutBox.h"
#include "shell/TableWindow.h"
#include "shell/WindowPlacement.h"
#include "store/RecordListModel.h"
#include "store/RuntimeErrors.h"
#include "widgets/FilterBar.h"
#include "widgets/MenuBarStyle.h"

#include <QActionGroup>
#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QFrame>
#include <QGuiApplication>
#include <QLineEdit>
#include <QMenuBar>
#include <QPushButton>
#include <QScreen>
#include <QTabBar>
#include <QTabWidget>
#include <QVBoxLayout>

namespace {

QString pageCaption(int page) {
    // In tab order. The index is not checked, so page must be 0, 1 or 2, and kindInfo(kind).page
    // has to follow the same order.
    static const char* const Captions[] = {"Monsters", "Monster skills", "Items"};
    return QLatin1String(Captions[page]);
}

} // namespace

// The callbacks given to m_ctx and m_cmd capture only this. Strony is still null here, so the two
// that use it must not be called before buildFrame has made the tab widget.
TForm1::TForm1(Dialogs& dialogs, QWidget* parent)
    : QMainWindow(parent), m_dialogs(dialogs), m_messages(dialogs, m_ws),
      m_catcher(dialogs), m_ctx{m_ws, dialogs, m_catcher,
                                [this](int number) { m_messages.ShowError(number); },
                                [this](int page) { Strony->setCurrentIndex(page); }},
      m_cmd{m_ws,
            dialogs,
            [this](int number) { m_messages.ShowError(number); },
            [this](int number) { return m_messages.text(number); },
            [this] { return Strony->currentIndex(); },
            {},
            {}} {
    setObjectName(QStringLiteral("Form1"));
    // Qt's modified mark stands in the title while a database has unsaved changes.
    setWindowTitle(QStringLiteral("Tarnwick[*]"));
    // The order matters. watchFiles dereferences m_db, which buildFrame makes; followData sets the
    // state of Undo1 and Redo1, and buildShortcuts gives keys to entries, all made by buildMenu;
    // placeWindow asks for the size hint, which needs the finished contents.
    buildFrame();
    buildMenu();
    followData();
    watchFiles();
    buildShortcuts();
    placeWindow();
}

// Defined here because the unique_ptr members point to classes that the header only declares;
// their full types are known in this file.
TForm1::~TForm1() = default;

bool TForm1::FormCreate() {
    // 1. Settings. A file that cannot be created or read is reported, and start-up goes on with
    //    empty default paths.
    bool settingsValid = true;
    m_catcher.run([&] {
        try {
            settingsValid = onFile(SettingsFile::defaultPath(),
                                   [&] { return SettingsFile::startupRead(m_ws); });
        } catch (const RuntimeError&) {
            // Every database gets an empty path, whatever the read had set before it failed.
            for (Database* db : m_ws.all())
                db->setPath(FilePath());
            // Thrown on so that m_catcher sees it. The assignment to settingsValid never happened,
            // so it is still true and start-up continues below.
            throw;
        }
    });
    if (!settingsValid) {
        m_messages.ShowError(4);
        return false;
    }
    // 2. About stands at the right end of the menu bar already (buildMenu).
    // 3. and 5. All three tables not loaded, each with its one empty row.
    for (Database* db : m_ws.all())
        db->unload();
    // 4. The drop-slot choices.
    TabSheet2->fillDropChoices();
    // 6. The list entries name their row after the first comma; the list model reads it so.
    return true;
}

void TForm1::eXit1Click() {
    close();
}

void TForm1::closeEvent(QCloseEvent* event) {
    // Stays false when mayDrop throws, so an error on the way keeps the window open instead of
    // losing unsaved changes.
    bool mayClose = false;
    m_catcher.run([&] {
        std::vector<Database*> loaded;
        for (Database* db : m_ws.all()) {
            if (db->isLoaded())
                loaded.push_back(db);
        }
        mayClose = m_db->mayDrop(loaded);
    });
    if (mayClose) {
        // Only a close that goes ahead stores the placement; a refused one leaves the stored
        // values alone.
        saveWindowPlacement();
        event->accept();
    } else {
        event->ignore();
    }
}

void TForm1::changeEvent(QEvent* event) {
    QMainWindow::changeEvent(event);
    // Qt sends ActivationChange when the window loses the focus as well, hence the second test.
    // The check runs inside m_catcher because an exception must not pass through Qt's event
    // handling.
    if (event->type() == QEvent::ActivationChange && isActiveWindow())
        m_catcher.run([this] { m_watch->check(); });
}

void TForm1::watchFiles() {
    // FileWatch gets a test that is true only while this window is active and no modal box is
    // open. Its check is started from two places: the fileChanged signal below and changeEvent
    // when the window gets the focus.
    m_watch = new FileWatch(
        m_cmd, *m_db, [this] { return isActiveWindow() && !QApplication::activeModalWidget(); },
        this);
    connect(m_watch, &FileWatch::fileChanged, this, m_catcher.wrap([this] { m_watch->check(); }));
    connect(m_watch, &FileWatch::markChanged, this,
            [this](DbKind kind, bool changed) { markPage(kind, changed); });
}

void TForm1::markPage(DbKind kind, bool changed) {
    const int page = kindInfo(kind).page;
    // The text is built anew from pageCaption each time, so marking twice does not add the suffix
    // twice, and clearing the mark gives back the plain caption.
    Strony->setTabText(page, changed ? pageCaption(page) + QStringLiteral(" (changed on disk)")
                                     : pageCaption(page));
    Strony->setTabToolTip(
        page, changed ? QStringLiteral("%1 was changed by another program since it was loaded.")
                            .arg(m_ws.db(kind).path().display())
                      : QString());
}

void TForm1::Check1Click() {
    // The window is made on the first use and kept; the checks themselves run again on each click,
    // before it is shown.
    if (!m_check) {
        m_check = new CheckWindow(m_ws, this);
        connect(m_check, &CheckWindow::showRecord, this,
                [this](DbKind kind, int row) { m_catcher.run([&] { showRecordOf(kind, row); }); });
    }
    m_check->check();
    m_check->show();
    m_check->raise();
    m_check->activateWindow();
}

void TForm1::Undo1Click() {
    // Nothing is refreshed here: followData has connected the history's signals, which update the
    // Edit menu and bring the record concerned to the front.
    m_ws.history.undo();
}

void TForm1::Redo1Click() {
    m_ws.history.redo();
}

void TForm1::followData() {
    for (Database* db : m_ws.all()) {
        // The title has one mark for all databases, so each signal asks the whole workspace.
        // Saving one database while another still has changes must leave the mark on.
        connect(db, &Database::modifiedChanged, this,
                [this] { setWindowModified(m_ws.anyModified()); });
    }
    connect(&m_ws.history, &EditHistory::changed, this, [this] { showEditMenu(); });
    connect(&m_ws.history, &EditHistory::applied, this, [this](Database* db, int row) {
        m_catcher.run([&] { showRecordOf(db->kind(), row); });
    });
    // No changed signal has come yet, so the entries get their first state here.
    showEditMenu();
}

void TForm1::showEditMenu() {
    const EditHistory& history = m_ws.history;
    Undo1->setEnabled(history.canUndo());
    Redo1->setEnabled(history.canRedo());
    Undo1->setText(history.canUndo() ? QStringLiteral("Undo ") + history.undoText()
                                     : QStringLiteral("Undo"));
    Redo1->setText(history.canRedo() ? QStringLiteral("Redo ") + history.redoText()
                                     : QStringLiteral("Redo"));
}

void TForm1::showRecordOf(DbKind kind, int row) {
    // The page is turned before the row is tested, so the user sees the right database even when
    // the record is gone.
    Strony->setCurrentIndex(kindInfo(kind).page);
    // last() is the number of the last record, not a count. With records 0 to 41, undoing the add
    // of record 42 passes row 42, and 42 > 41 returns; row 41 is still shown.
    if (row > m_ws.db(kind).last())
        return; // an add undone: the page showed the entry that took its place
    switch (kind) {
    case DbKind::Mob:
        TabSheet1->showRecord(row);
        break;
    case DbKind::Item:
        TabSheet2->showRecord(row);
        break;
    case DbKind::Skill:
        TabSheet5->showRecord(row);
        break;
    }
}

void TForm1::About1Click() {
    // Null until setAboutBox has been called.
    if (!AboutBox)
        return;
    AboutBox->showOver(this);
    // The box is not modal, so disabling this window is what blocks it meanwhile.
    // TAboutBox::FormClose enables it again.
    setEnabled(false);
}

void TForm1::buildFrame() {
    Panel1 = new QFrame(this);
    Panel1->setObjectName(QStringLiteral("Panel1"));
    auto* layout = new QVBoxLayout(Panel1);
    layout->setContentsMargins(5, 5, 5, 5);
    Strony = new QTabWidget(Panel1);
    Strony->setObjectName(QStringLiteral("Strony"));
    layout->addWidget(Strony);
    setCentralWidget(Panel1);

    TabSheet1 = new MonsterPage(m_ctx);
    TabSheet5 = new SkillPage(m_ctx);
    TabSheet2 = new ItemPage(m_ctx);
    // The order of these calls gives the page numbers 0, 1 and 2. pageCaption, kindInfo(kind).page
    // and the button names in searchInFront rely on it, so a page moved here must be moved there
    // too.
    Strony->addTab(TabSheet1, pageCaption(0));
    Strony->addTab(TabSheet5, pageCaption(1));
    Strony->addTab(TabSheet2, pageCaption(2));
    Strony->setCurrentIndex(0);

    m_db = std::make_unique<DbCommands>(m_cmd);
    m_bulk = std::make_unique<BulkCommands>(m_ws, m_dialogs);
    m_options = std::make_unique<OptionsCommands>(m_cmd);
}

void TForm1::buildMenu() {
    // The action belongs to the main window; owner only displays it. The object name stays the
    // same whatever the caption says.
    auto action = [this](QWidget* owner, const char* name, const QString& caption) {
        auto* a = new QAction(caption, this);
        a->setObjectName(QLatin1String(name));
        owner->addAction(a);
        return a;
    };
    auto menu = [this](const char* name, const QString& caption) {
        auto* m = Menu->addMenu(caption);
        m->setObjectName(QLatin1String(name));
        return m;
    };

    // Must be set before the first call of the menu helper, which adds to this member.
    Menu = new QMenuBar(this);
    Menu->setObjectName(QStringLiteral("Menu"));
    setMenuBar(Menu);

    eXit1 = action(Menu, "eXit1", QStringLiteral("eXit"));
    Open1 = menu("Open1", QStringLiteral("Load"));
    ab3 = action(Open1, "ab3", QStringLiteral("File.."));
    ab1 = action(Open1, "ab1", QStringLiteral("Default"));
    All1 = action(Open1, "All1", QStringLiteral("All default"));
    Uunload1 = menu("Uunload1", QStringLiteral("Unload"));
    his1 = action(Uunload1, "his1", QStringLiteral("This"));
    All3 = action(Uunload1, "All3", QStringLiteral("All"));
    Save1 = menu("Save1", QStringLiteral("Save"));
    T1 = action(Save1, "T1", QStringLiteral("File"));
    ab2 = action(Save1, "ab2", QStringLiteral("File as.."));
    All2 = action(Save1, "All2", QStringLiteral("All files"));
    Options1 = menu("Options1", QStringLiteral("Options"));
    Load1 = action(Options1, "Load1", QStringLiteral("Load default"));
    Save2 = action(Options1, "Save2", QStringLiteral("Save as default"));
    Set1 = action(Options1, "Set1", QStringLiteral("Specify all default"));
    // Entries appear in the order they are added, so this call puts Encoding between Set1 and
    // Check1.
    buildEncodingMenu();
    Check1 = action(Options1, "Check1", QStringLiteral("Check databases"));
    buildEditMenu();
    buildViewMenu();

    // Comes last: the menu bar's style moves what follows the separator to the right end, so a
    // menu added later would go there too.
    buildAboutEntry();

    // wrap puts each handler inside m_catcher, so that an exception does not leave the slot and
    // travel into Qt.
    connect(eXit1, &QAction::triggered, this, m_catcher.wrap([this] { eXit1Click(); }));
    connect(About1, &QAction::triggered, this, m_catcher.wrap([this] { About1Click(); }));
    connectCommand(ab3, &DbCommands::ab3Click);
    connectCommand(ab1, &DbCommands::ab1Click);
    connectCommand(All1, &DbCommands::All1Click);
    connectCommand(his1, &DbCommands::his1Click);
    connectCommand(All3, &DbCommands::All3Click);
    connectCommand(T1, &DbCommands::T1Click);
    connectCommand(ab2, &DbCommands::ab2Click);
    connectCommand(All2, &DbCommands::All2Click);
    connectOption(Load1, &OptionsCommands::Load1Click);
    connectOption(Save2, &OptionsCommands::Save2Click);
    connectOption(Set1, &OptionsCommands::Set1Click);
    connect(Check1, &QAction::triggered, this, m_catcher.wrap([this] { Check1Click(); }));
}

// Options -> Encoding: how the cells of the database of the page in front are shown. The entry
// checked is that database's encoding (found from its file when it was loaded); choosing another
// redraws the page and changes no byte.
void TForm1::buildEncodingMenu() {
    Encoding1 = Options1->addMenu(QStringLiteral("Encoding"));
    Encoding1->setObjectName(QStringLiteral("Encoding1"));
    auto* group = new QActionGroup(Encoding1);
    for (TextEncoding encoding : AllTextEncodings) {
        QAction* entry = Encoding1->addAction(displayName(encoding));
        // "EncodingShiftJIS": the name without its punctuation.
        QString name = QStringLiteral("Encoding") + displayName(encoding);
        name.removeIf([](QChar c) { return !c.isLetterOrNumber(); });
        entry->setObjectName(name);
        entry->setCheckable(true);
        // showEncodingMenu reads this number back to find the entry to check.
        entry->setData(int(encoding));
        group->addAction(entry);
        // Connected to triggered, not toggled: showEncodingMenu checks entries from code, which
        // emits toggled alone, so opening the menu never sets an encoding.
        connect(entry, &QAction::triggered, this,
                m_catcher.wrap([this, encoding] { databaseInFront().setEncoding(encoding); }));
    }
    // The check mark is brought up to date only as the menu opens, since the page in front or its
    // encoding may have changed since the last time.
    connect(Encoding1, &QMenu::aboutToShow, this, [this] { showEncodingMenu(); });
}

void TForm1::showEncodingMenu() {
    const TextEncoding current = databaseInFront().encoding();
    for (QAction* entry : Encoding1->actions())
        entry->setChecked(entry->data().toInt() == int(current));
}

Database& TForm1::databaseInFront() {
    for (const KindInfo& kind : DbKinds) {
        if (kind.page == Strony->currentIndex())
            return m_ws.db(kind.kind);
    }
    // The function must return some database. This one serves when the tab index matches no kind,
    // for example -1 while the tab widget has no page.
    return m_ws.mobs;
}

// Edit stands after Options, so the menus of old keep their places.
void TForm1::buildEditMenu() {
    Edit1 = Menu->addMenu(QStringLiteral("Edit"));
    Edit1->setObjectName(QStringLiteral("Edit1"));
    Undo1 = new QAction(QStringLiteral("Undo"), this);
    Undo1->setObjectName(QStringLiteral("Undo1"));
    Undo1->setShortcut(QKeySequence::Undo);
    Redo1 = new QAction(QStringLiteral("Redo"), this);
    Redo1->setObjectName(QStringLiteral("Redo1"));
    // Both keys redo; the menu shows the first of them.
    Redo1->setShortcuts(
        {QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z), QKeySequence(Qt::CTRL | Qt::Key_Y)});
    Edit1->addAction(Undo1);
    Edit1->addAction(Redo1);
    connect(Undo1, &QAction::triggered, this, m_catcher.wrap([this] { Undo1Click(); }));
    connect(Redo1, &QAction::triggered, this, m_catcher.wrap([this] { Redo1Click(); }));
    // Changes of many records at once.
    Edit1->addSeparator();
    Replace1 = Edit1->addAction(QStringLiteral("Replace…"));
    Replace1->setObjectName(QStringLiteral("Replace1"));
    Replace1->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_H));
    ChangeSelected1 = Edit1->addAction(QStringLiteral("Change selected…"));
    ChangeSelected1->setObjectName(QStringLiteral("ChangeSelected1"));
    connect(Replace1, &QAction::triggered, this, m_catcher.wrap([this] { Replace1Click(); }));
    connect(ChangeSelected1, &QAction::triggered, this,
            m_catcher.wrap([this] { ChangeSelected1Click(); }));
}

// View stands after Edit: the table of all records of the page's database.
void TForm1::buildViewMenu() {
    View1 = Menu->addMenu(QStringLiteral("View"));
    View1->setObjectName(QStringLiteral("View1"));
    Table1 = View1->addAction(QStringLiteral("Table"));
    Table1->setObjectName(QStringLiteral("Table1"));
    Table1->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_T));
    connect(Table1, &QAction::triggered, this, m_catcher.wrap([this] { Table1Click(); }));
}

RecordListModel& TForm1::listInFront() {
    // The skill case leaves the switch and shares the return at the end, which also covers a value
    // outside the enumeration.
    switch (databaseInFront().kind()) {
    case DbKind::Mob:
        return *TabSheet1->listModel();
    case DbKind::Item:
        return *TabSheet2->listModel();
    case DbKind::Skill:
        break;
    }
    return *TabSheet5->listModel();
}

void TForm1::Replace1Click() {
    m_bulk->replace(databaseInFront(), listInFront());
}

// Over the records selected in the table of the page's database.
void TForm1::ChangeSelected1Click() {
    // A closed table window is only hidden and stays in m_tables with its selection, so the
    // pointer alone is not enough: records the user cannot see must not be changed.
    if (TableWindow* table = tableWindow(databaseInFront().kind()); table && table->isVisible())
        table->changeSelected();
    else
        m_dialogs.message(QStringLiteral("Select the records in View -> Table first."));
}

void TForm1::Table1Click() {
    const DbKind kind = databaseInFront().kind();
    // A reference to the slot, so the assignment below stores the new window for later calls. The
    // kind's value is the index, so it must lie between 0 and 2.
    TableWindow*& table = m_tables[size_t(kind)];
    if (!table) {
        // The page's own filter box, which the table window keeps in step with its own; null when
        // the page has none, and the window then filters alone.
        auto* filter = Strony->currentWidget()->findChild<FilterBar*>();
        table = new TableWindow(m_ws, kind, m_dialogs, *m_bulk, filter, this);
        connect(table, &TableWindow::showRecord, this,
                [this](DbKind k, int row) { m_catcher.run([&] { showRecordOf(k, row); }); });
    }
    table->show();
    table->raise();
    table->activateWindow();
}

void TForm1::connectCommand(QAction* action, void (DbCommands::*handler)()) {
    // The lambda looks up m_db when the entry is triggered, not when it is connected.
    connect(action, &QAction::triggered, this,
            m_catcher.wrap([this, handler] { (m_db.get()->*handler)(); }));
}

void TForm1::connectOption(QAction* action, void (OptionsCommands::*handler)()) {
    connect(action, &QAction::triggered, this,
            m_catcher.wrap([this, handler] { (m_options.get()->*handler)(); }));
}

// About stands at the right end of the menu bar, yet it is an entry of the bar like the others,
// so the arrow keys reach it: the bar's style puts the entries after a separator at its end.
void TForm1::buildAboutEntry() {
    auto* style = new MenuBarStyle;
    // setStyle does not take ownership, so the menu bar is made the parent and deletes the style
    // with itself.
    style->setParent(Menu);
    Menu->setStyle(style);
    Menu->addSeparator();
    About1 = new QAction(QStringLiteral("About"), this);
    About1->setObjectName(QStringLiteral("About1"));
    Menu->addAction(About1);
}

// The usual keys. They change no caption: a menu shows a key beside its entry's text. While a
// modal box is open the main window is not the active window, and Qt gives it no shortcut.
void TForm1::buildShortcuts() {
    ab3->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_O));
    T1->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_S));
    All2->setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_S));
    About1->setShortcut(QKeySequence(Qt::Key_F1));
    auto windowAction = [this](const char* name, QKeySequence keys, auto handler) {
        auto* a = new QAction(this);
        a->setObjectName(QLatin1String(name));
        a->setShortcut(keys);
        // These actions stand in no menu. Adding them to the window is what makes their shortcuts
        // work.
        addAction(a);
        connect(a, &QAction::triggered, this, m_catcher.wrap(handler));
        return a;
    };
    Find1 = windowAction("Find1", QKeySequence(Qt::CTRL | Qt::Key_F), [this] { searchInFront(); });
    Filter1 = windowAction("Filter1", QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_F),
                           [this] { filterInFront(); });
    NextPage1 = windowAction("NextPage1", QKeySequence(Qt::CTRL | Qt::Key_PageDown),
                             [this] { turnPage(1); });
    PrevPage1 = windowAction("PrevPage1", QKeySequence(Qt::CTRL | Qt::Key_PageUp),
                             [this] { turnPage(-1); });
}

void TForm1::searchInFront() {
    // The Monster skills page has no search.
    const char* const searchButtons[] = {"B_SearchMob", nullptr, "B_SearchItem"};
    // Indexed by page in tab order; the null entry ends the search key's work on that page.
    const char* name = searchButtons[Strony->currentIndex()];
    if (!name)
        return;
    auto* search = Strony->currentWidget()->findChild<QPushButton*>(QLatin1String(name));
    if (search && search->isEnabled())
        search->click();
}

void TForm1::filterInFront() {
    if (auto* filter = Strony->currentWidget()->findChild<QLineEdit*>(QStringLiteral("Filter"))) {
        filter->setFocus(Qt::ShortcutFocusReason);
        // With the old query selected, typing replaces it.
        filter->selectAll();
    }
}

void TForm1::turnPage(int step) {
    const int count = Strony->count();
    // Adding count keeps the left side of % from going negative. With 3 pages, back from page 0 is
    // (0 - 1 + 3) % 3 = 2, and on from page 2 is (2 + 1 + 3) % 3 = 0.
    Strony->setCurrentIndex((Strony->currentIndex() + step + count) % count);
    // As Ctrl+Tab does: the focus on the page tabs, so the next Tab enters the page's list.
    Strony->tabBar()->setFocus(Qt::TabFocusReason);
}

void TForm1::placeWindow() {
    const WindowPlacement::Saved saved = WindowPlacement::load();
    QList<QRect> screens;
    // availableGeometry leaves out what the desktop reserves, such as a task bar.
    for (const QScreen* screen : QGuiApplication::screens())
        screens.append(screen->availableGeometry());
    const QScreen* primary = QGuiApplication::primaryScreen();
    // The fixed rectangle serves only when Qt reports no primary screen.
    const QRect primaryRect = primary ? primary->availableGeometry() : QRect(0, 0, 673, 505);
    const QSize size = WindowPlacement::startSize(sizeHint());
    setGeometry(WindowPlacement::place(saved.geometry, size, screens, primaryRect));
    // Set after the geometry, so that leaving the maximized state returns to the place and size
    // given above. The flag is added to the state, keeping the others.
    if (saved.maximized)
        setWindowState(windowState() | Qt::WindowMaximized);
}

// normalGeometry is the geometry outside the maximized state. Storing it beside the flag keeps a
// maximized run from making the full screen size the normal one for the next start.
void TForm1::saveWindowPlacement() const {
    // QSettings reports no failure: a window that cannot be remembered still closes.
    WindowPlacement::save(normalGeometry(), isMaximized());
}
