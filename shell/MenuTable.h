#pragma once

#include "shell/MainWindowUi.h"

#include <QKeySequence>
#include <QList>

#include <functional>
#include <span>

class ErrorCatcher;
class QWidget;

// One row of the main window's menus: a command, a menu of its own, or a separator. The rows
// stand in their menus in the table's order; a menu's row comes before its own rows.
struct MenuEntry {
    QMenu* MainWindowUi::*in = nullptr;       // the menu it stands in; none: the menu bar
    QAction* MainWindowUi::*action = nullptr; // a command: where the window keeps it
    QMenu* MainWindowUi::*menu = nullptr;     // a menu: where the window keeps it
    const char* name = nullptr;               // the objectName; none: a separator
    const char* caption = "";                 // UTF-8
    QList<QKeySequence> keys;
    std::function<void()> run;
    bool windowKey = false; // no menu: only its keys reach it, anywhere in the window
};

inline constexpr QMenu* MainWindowUi::*OnBar = nullptr;

MenuEntry command(QMenu* MainWindowUi::*in, QAction* MainWindowUi::*action, const char* name,
                  const char* caption, QList<QKeySequence> keys, std::function<void()> run);
MenuEntry submenu(QMenu* MainWindowUi::*in, QMenu* MainWindowUi::*menu, const char* name,
                  const char* caption);
MenuEntry separator(QMenu* MainWindowUi::*in);
MenuEntry windowKey(QAction* MainWindowUi::*action, const char* name, QList<QKeySequence> keys,
                    std::function<void()> run);

// Builds the rows into ui.menuBar and the menus the rows make. The commands belong to the window;
// each runs under the catcher, so an error it ends with is shown and the program goes on.
void buildMenus(QWidget& window, MainWindowUi& ui, std::span<const MenuEntry> entries,
                const ErrorCatcher& catcher);
