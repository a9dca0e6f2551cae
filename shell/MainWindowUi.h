#pragma once

class QAction;
class QFrame;
class QMenu;
class QMenuBar;
class QTabWidget;
class AboutBox;

// The controls of the main window. Only the main window reaches them; everything else finds a
// control by its objectName, as a user finds it by its caption.
// Each control's objectName and former code name: the old names in docs/architecture.md.
struct MainWindowUi {
    // The menu bar, its menus and their commands
    QMenuBar* menuBar = nullptr;
    QAction* exitAction = nullptr;
    QMenu* loadMenu = nullptr;
    QAction* loadFileAction = nullptr;
    QAction* loadDefaultAction = nullptr;
    QAction* loadAllDefaultsAction = nullptr;
    QAction* importCsvAction = nullptr;
    QMenu* unloadMenu = nullptr;
    QAction* unloadThisAction = nullptr;
    QAction* unloadAllAction = nullptr;
    QMenu* saveMenu = nullptr;
    QAction* saveFileAction = nullptr;
    QAction* saveFileAsAction = nullptr;
    QAction* saveAllAction = nullptr;
    QAction* exportAction = nullptr;
    QMenu* optionsMenu = nullptr;
    QAction* loadDefaultPathsAction = nullptr;
    QAction* saveDefaultPathsAction = nullptr;
    QAction* chooseDefaultPathsAction = nullptr;
    QMenu* encodingMenu = nullptr;
    QAction* checkAction = nullptr;
    QMenu* editMenu = nullptr;
    QAction* undoAction = nullptr;
    QAction* redoAction = nullptr;
    QAction* replaceAction = nullptr;
    QAction* changeSelectedAction = nullptr;
    QMenu* viewMenu = nullptr;
    QAction* tableAction = nullptr;
    QAction* conflictsAction = nullptr;
    QAction* aboutAction = nullptr;
    // Keys without a menu entry: Search on the page in front, the filter box of the page in
    // front, the next and the previous page.
    QAction* findAction = nullptr;
    QAction* filterAction = nullptr;
    QAction* nextPageAction = nullptr;
    QAction* previousPageAction = nullptr;

    // Frame
    QFrame* frame = nullptr;
    // The page control. Its pages, one for each kind (TabSheet1, TabSheet5, TabSheet2), are
    // reached by kind through MainWindow::page().
    QTabWidget* pageTabs = nullptr;

    AboutBox* aboutBox = nullptr;
};
