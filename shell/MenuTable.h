#pragma once

#include "shell/TForm1Ui.h"

#include <QKeySequence>
#include <QList>

#include <functional>
#include <span>

class ErrorCatcher;
class QWidget;

// One row of the main window's menus: a command, a menu of its own, or a separator. The rows
// stand in their menus in the table's order; a menu's row comes before its own rows.
struct MenuEntry {
    QMenu* TForm1Ui::*in = nullptr;       // the menu it stands in; none: the menu bar
    QAction* TForm1Ui::*action = nullptr; // a command: where the window keeps it
    QMenu* TForm1Ui::*menu = nullptr;     // a menu: where the window keeps it
    const char* name = nullptr;           // the objectName; none: a separator
    const char* caption = "";             // UTF-8
    QList<QKeySequence> keys;
    std::function<void()> run;
    bool windowKey = false; // no menu: only its keys reach it, anywhere in the window
};

inline constexpr QMenu* TForm1Ui::*OnBar = nullptr;

MenuEntry command(QMenu* TForm1Ui::*in, QAction* TForm1Ui::*action, const char* name,
                  const char* caption, QList<QKeySequence> keys, std::function<void()> run);
MenuEntry submenu(QMenu* TForm1Ui::*in, QMenu* TForm1Ui::*menu, const char* name,
                  const char* caption);
MenuEntry separator(QMenu* TForm1Ui::*in);
MenuEntry windowKey(QAction* TForm1Ui::*action, const char* name, QList<QKeySequence> keys,
                    std::function<void()> run);

// Builds the rows into ui.Menu and the menus the rows make. The commands belong to the window;
// each runs under the catcher, so an error it ends with is shown and the program goes on.
void buildMenus(QWidget& window, TForm1Ui& ui, std::span<const MenuEntry> entries,
                const ErrorCatcher& catcher);
