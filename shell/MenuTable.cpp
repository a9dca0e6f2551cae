/*
 * Turns a flat list of rows into the window's menus in a single pass. The maker functions leave
 * certain fields of a row empty, and buildMenus tells from those whether to create a separator, a
 * submenu or a command. Each new menu or action is stored in MainWindowUi through the row's
 * pointer to member, and placeOf reads the same struct to find the parent of later rows. So
 * ui.menuBar must be set before the call.
 */
#include "shell/MenuTable.h"

#include "widgets/ErrorCatcher.h"

#include <QAction>
#include <QMenu>
#include <QMenuBar>

namespace {

QAction* addCommand(QWidget& window, QWidget& in, const MenuEntry& entry,
                    const ErrorCatcher& catcher) {
    auto* action = new QAction(QString::fromUtf8(entry.caption), &window);
    action->setObjectName(QLatin1String(entry.name));
    action->setShortcuts(entry.keys);
    // For a window key the widget is the window itself: adding the action there makes its shortcut
    // work without a menu entry.
    in.addAction(action);
    QObject::connect(action, &QAction::triggered, &window, catcher.wrap(entry.run));
    return action;
}

QMenu* addMenu(QWidget& in, const MenuEntry& entry) {
    auto* menu = new QMenu(QString::fromUtf8(entry.caption), &in);
    menu->setObjectName(QLatin1String(entry.name));
    in.addAction(menu->menuAction());
    return menu;
}

// The window itself, the menu bar or a menu the rows before made.
QWidget& placeOf(const MenuEntry& entry, QWidget& window, const MainWindowUi& ui) {
    // Tested first because a window key has no menu either and would otherwise land on the menu
    // bar.
    if (entry.windowKey)
        return window;
    if (entry.in)
        return *(ui.*entry.in);
    return *ui.menuBar;
}

void addSeparator(QWidget& in) {
    auto* separator = new QAction(&in);
    separator->setSeparator(true);
    in.addAction(separator);
}

} // namespace

MenuEntry command(QMenu* MainWindowUi::*in, QAction* MainWindowUi::*action, const char* name,
                  const char* caption, QList<QKeySequence> keys, std::function<void()> run) {
    return {in, action, nullptr, name, caption, std::move(keys), std::move(run), false};
}

MenuEntry submenu(QMenu* MainWindowUi::*in, QMenu* MainWindowUi::*menu, const char* name,
                  const char* caption) {
    return {in, nullptr, menu, name, caption, {}, {}, false};
}

MenuEntry separator(QMenu* MainWindowUi::*in) {
    return {in, nullptr, nullptr, nullptr, "", {}, {}, false};
}

MenuEntry windowKey(QAction* MainWindowUi::*action, const char* name, QList<QKeySequence> keys,
                    std::function<void()> run) {
    return {nullptr, action, nullptr, name, "", std::move(keys), std::move(run), true};
}

void buildMenus(QWidget& window, MainWindowUi& ui, std::span<const MenuEntry> entries,
                const ErrorCatcher& catcher) {
    for (const MenuEntry& entry : entries) {
        QWidget& in = placeOf(entry, window, ui);
        // A separator has neither menu nor action, so it must be caught before the last branch,
        // which writes through entry.action.
        if (!entry.name)
            addSeparator(in);
        else if (entry.menu)
            ui.*entry.menu = addMenu(in, entry);
        else
            ui.*entry.action = addCommand(window, in, entry, catcher);
    }
}
