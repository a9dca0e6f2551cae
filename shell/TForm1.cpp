#include "shell/TForm1.h"

#include "pages/ItemPage.h"
#include "pages/MonsterPage.h"
#include "pages/SkillPage.h"
#include "settings/DbCommands.h"
#include "settings/OptionsCommands.h"
#include "settings/SettingsFile.h"
#include "shell/TAboutBox.h"
#include "store/RuntimeErrors.h"

#include <QComboBox>
#include <QFrame>
#include <QGuiApplication>
#include <QMenuBar>
#include <QScreen>
#include <QTabWidget>
#include <QVBoxLayout>

TForm1::TForm1(Dialogs& dialogs, QWidget* parent)
    : QMainWindow(parent), m_dialogs(dialogs), m_messages(dialogs, m_ws),
      m_catcher(dialogs), m_ctx{m_ws,    dialogs, m_messages, m_catcher, nullptr,
                                nullptr, nullptr, nullptr,    {},        {}} {
    setObjectName(QStringLiteral("Form1"));
    setWindowTitle(QStringLiteral("Tarnwick"));
    buildFrame();
    buildMenu();
}

TForm1::~TForm1() = default;

bool TForm1::FormCreate() {
    // 1. Settings. A file that cannot be created or read is reported, and start-up goes on with
    //    empty default paths.
    bool settingsValid = true;
    m_catcher.run([&] {
        try {
            settingsValid = SettingsFile::startupRead(m_ws);
        } catch (const RuntimeError&) {
            m_ws.ItemDbPath = FilePath();
            m_ws.MobDbPath = FilePath();
            m_ws.SkillDbPath = FilePath();
            throw;
        }
    });
    if (!settingsValid) {
        m_messages.ShowError(4);
        return false;
    }
    // 2. About stands at the right end of the menu bar already (buildMenu).
    // 3. and 5. All three tables not loaded, each with its one empty row.
    m_ws.MobTable.reset();
    m_ws.ItemTable.reset();
    m_ws.SkillTable.reset();
    // 4. The drop-slot choices.
    TabSheet2->fillDropChoices();
    // 6. The list entries name their row after the first comma; the list model reads it so.
    return true;
}

void TForm1::eXit1Click() {
    close();
}

void TForm1::About1Click() {
    if (!AboutBox)
        return;
    AboutBox->showOver(this);
    setEnabled(false);
}

void TForm1::buildFrame() {
    resize(673, 505);
    // Centred on the desktop at start.
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
    Panel1 = new QFrame(this);
    Panel1->setObjectName(QStringLiteral("Panel1"));
    auto* layout = new QVBoxLayout(Panel1);
    layout->setContentsMargins(5, 5, 5, 5);
    Strony = new QTabWidget(Panel1);
    Strony->setObjectName(QStringLiteral("Strony"));
    layout->addWidget(Strony);
    setCentralWidget(Panel1);
    m_ctx.Strony = Strony;

    TabSheet1 = new MonsterPage(m_ctx);
    TabSheet5 = new SkillPage(m_ctx);
    TabSheet2 = new ItemPage(m_ctx);
    m_ctx.monsters = TabSheet1;
    m_ctx.skills = TabSheet5;
    m_ctx.items = TabSheet2;
    Strony->addTab(TabSheet1, QStringLiteral("Monsters"));
    Strony->addTab(TabSheet5, QStringLiteral("Monster skills"));
    Strony->addTab(TabSheet2, QStringLiteral("Items"));
    Strony->setCurrentIndex(0);

    m_db = std::make_unique<DbCommands>(m_ctx);
    m_options = std::make_unique<OptionsCommands>(m_ctx);
}

void TForm1::buildMenu() {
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

    // About stands alone at the right end of the menu bar, in a bar of its own in the corner.
    auto* aboutBar = new QMenuBar(Menu);
    aboutBar->setObjectName(QStringLiteral("AboutBar"));
    About1 = action(aboutBar, "About1", QStringLiteral("About"));
    Menu->setCornerWidget(aboutBar, Qt::TopRightCorner);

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
}

void TForm1::connectCommand(QAction* action, void (DbCommands::*handler)()) {
    connect(action, &QAction::triggered, this,
            m_catcher.wrap([this, handler] { (m_db.get()->*handler)(); }));
}

void TForm1::connectOption(QAction* action, void (OptionsCommands::*handler)()) {
    connect(action, &QAction::triggered, this,
            m_catcher.wrap([this, handler] { (m_options.get()->*handler)(); }));
}
