#pragma once

class QAction;
class QFrame;
class QMenu;
class QMenuBar;
class QTabWidget;
class AboutBox;

// The controls of the main window, under the names the program has always given them (they are
// the controls' objectNames too). Only the main window reaches them; everything else finds a
// control by its name, as a user finds it by its caption.
struct MainWindowUi {
    // Menu
    QMenuBar* Menu = nullptr;
    QAction* eXit1 = nullptr;
    QMenu* Open1 = nullptr;
    QAction* ab3 = nullptr;
    QAction* ab1 = nullptr;
    QAction* All1 = nullptr;
    QAction* ImportCsv1 = nullptr;
    QMenu* Uunload1 = nullptr;
    QAction* his1 = nullptr;
    QAction* All3 = nullptr;
    QMenu* Save1 = nullptr;
    QAction* T1 = nullptr;
    QAction* ab2 = nullptr;
    QAction* All2 = nullptr;
    QAction* Export1 = nullptr;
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
    QAction* Conflicts1 = nullptr;
    QAction* About1 = nullptr;
    // Keys without a menu entry: Search on the page in front, the filter box of the page in
    // front, the next and the previous page.
    QAction* Find1 = nullptr;
    QAction* Filter1 = nullptr;
    QAction* NextPage1 = nullptr;
    QAction* PrevPage1 = nullptr;

    // Frame
    QFrame* Panel1 = nullptr;
    // The page control. Its pages, one for each kind (TabSheet1, TabSheet5, TabSheet2), are
    // reached by kind through MainWindow::page().
    QTabWidget* Strony = nullptr;

    AboutBox* aboutBox = nullptr;
};
