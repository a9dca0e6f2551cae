// The table window as part of the editor: the Edit menu's keys work in it, its filter comes in
// slices, its columns fit their texts and the record's ID and name stay in view, and cells copy
// and paste as in a spreadsheet.
#include "PageTestKit.h"

#include "shell/TableWindow.h"
#include "store/format/DbFiles.h"
#include "store/models/RecordTableModel.h"
#include "widgets/FilterBar.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTableView>

using namespace PageTestKit;
using DbFixtures::item;
using DbFixtures::mob;

namespace {

const QList<QByteArray> Monsters = {
    mob("1001", "MOSSLING", "Mossling", {{4, "12"}}),
    mob("1002", "GRUBBLE", "Grubble", {{4, "40"}}),
    mob("1003", "BOGWART", "Bog Wart of the Long Marsh", {{4, "75"}}),
    mob("1004", "LONGWING", QByteArray(300, 'w'), {{4, "90"}}),
};
const QList<QByteArray> Items = {
    item("501", "Red_Berry", "Red Berry"),
    item("502", "Vel_Ring", "Vel Ring"),
};

} // namespace

class TestTableWindow : public QObject {
    Q_OBJECT

    std::unique_ptr<AppHarness> app;

    QByteArray saved(DbKind kind = DbKind::Mob) {
        return WriteDb(kind, app->form().workspace().db(kind).table());
    }
    QString undoText() { return app->find<QAction>(QStringLiteral("Undo1"))->text(); }
    // View -> Table on the page in front, the window active as a user's click leaves it.
    TableWindow* openTable() {
        app->trigger(QStringLiteral("Table1"));
        TableWindow* window = app->form().tableWindow(app->form().kindInFront());
        if (!QTest::qWaitFor([&] { return QApplication::activeWindow() == window; }))
            return nullptr;
        window->view()->setFocus();
        return window;
    }
    void press(QWidget* to, const QKeySequence& keys) { QTest::keySequence(to, keys); }
    // Selects the cells from (top, left) to (bottom, right), the first of them current.
    static void select(QTableView* view, int top, int left, int bottom, int right) {
        QAbstractItemModel* m = view->model();
        view->selectionModel()->setCurrentIndex(m->index(top, left), QItemSelectionModel::NoUpdate);
        view->selectionModel()->select(QItemSelection(m->index(top, left), m->index(bottom, right)),
                                       QItemSelectionModel::ClearAndSelect);
    }

private slots:
    void init() {
        app = std::make_unique<AppHarness>();
        QVERIFY(app->start());
        loadMonsters(*app, Monsters);
    }
    void cleanup() {
        QVERIFY2(app->dialogs().unscripted.isEmpty(),
                 qPrintable(app->dialogs().unscripted.join(", ")));
        app.reset();
    }

    // Undo, both redo keys and the filter key work in the table window as in the main window.
    void theEditKeysWorkInTheTable() {
        TableWindow* window = openTable();
        QVERIFY(window);
        QTableView* view = window->view();
        const QByteArray before = saved();
        QVERIFY(
            view->model()->setData(view->model()->index(1, 3), QStringLiteral("41"), Qt::EditRole));
        const QByteArray after = saved();
        QVERIFY(after != before);
        press(view, QKeySequence(Qt::CTRL | Qt::Key_Z));
        QCOMPARE(saved(), before);
        press(view, QKeySequence(Qt::CTRL | Qt::Key_Y));
        QCOMPARE(saved(), after);
        press(view, QKeySequence(Qt::CTRL | Qt::Key_Z));
        press(view, QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z));
        QCOMPARE(saved(), after);

        press(view, QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_F));
        QCOMPARE(QApplication::focusWidget(),
                 window->findChild<FilterBar*>(QStringLiteral("TableFilter"))->edit());
    }

    // Ctrl+H in a table replaces in that table's database, whichever page is in front.
    void replaceFromTheTableActsOnItsDatabase() {
        loadItems(*app, Items);
        showPage(*app, 2);
        TableWindow* window = openTable();
        QVERIFY(window);
        showPage(*app, 0);
        ReplaceDialogState replace;
        replace.request = {QStringLiteral("Ring"), QStringLiteral("Band"), false, false, true, 3};
        app->dialogs().answerReplace(replace);
        app->dialogs().answerConfirm(true);
        const QByteArray monsters = saved();
        press(window->view(), QKeySequence(Qt::CTRL | Qt::Key_H));
        QCOMPARE(app->dialogs().lastReplace.fields.size(), 19);
        QCOMPARE(app->form().workspace().items.table().cell(1, 3), QByteArrayView("Vel Band"));
        QCOMPARE(saved(), monsters);
        QVERIFY(app->dialogs().allAnswersUsed());
    }

    // In the main window Ctrl+Z in the filter box undoes the last change to the records, and the
    // box keeps its text; so does redo.
    void undoInTheFilterBoxUndoesTheRecords() {
        auto* monsters = app->find<RecordListView>(QStringLiteral("MonsterList"));
        const QByteArray before = saved();
        clickEntry(monsters, 1);
        app->find<CellEdit>(QStringLiteral("mobName"))->setText(QStringLiteral("Grub"));
        QTest::mouseClick(app->find<QPushButton>(QStringLiteral("B_UpdateMonster")),
                          Qt::LeftButton);
        const QByteArray after = saved();
        QVERIFY(after != before);
        app->form().activateWindow();
        QTRY_COMPARE(QApplication::activeWindow(), &app->form());
        app->trigger(QStringLiteral("Filter1"));
        auto* box = app->find<FilterBar>(QStringLiteral("MonsterFilter"))->edit();
        QCOMPARE(QApplication::focusWidget(), box);
        QTest::keyClicks(box, QStringLiteral("g"));
        press(box, QKeySequence(Qt::CTRL | Qt::Key_Z));
        QCOMPARE(saved(), before);
        QCOMPARE(box->text(), QStringLiteral("g"));
        press(box, QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z));
        QCOMPARE(saved(), after);
        QCOMPARE(box->text(), QStringLiteral("g"));
    }

    // Each database's table opens a little below and right of the one open before.
    void aSecondTableOpensOffset() {
        loadItems(*app, Items);
        TableWindow* monsters = openTable();
        QVERIFY(monsters);
        showPage(*app, 2);
        TableWindow* items = openTable();
        QVERIFY(items);
        const QPoint step = items->frameGeometry().topLeft() - monsters->frameGeometry().topLeft();
        QVERIFY2(step.x() > 0 && step.y() > 0,
                 qPrintable(QStringLiteral("%1, %2").arg(step.x()).arg(step.y())));
    }

    // The table's filter comes in slices while typing goes on, as the page list's does: the
    // first screen at once, the rest as the slices run; a keystroke before the last slice starts
    // over with the new query; the count follows, and the page's list ends up with the same.
    void theTableFilterFillsInSlices() {
        app->trigger(QStringLiteral("his1"));
        QList<QByteArray> many;
        for (int r = 0; r < 3000; ++r) {
            const QByteArray n = QByteArray::number(r);
            many.append(mob(QByteArray::number(5000 + r), "MOB" + n, "Mob " + n,
                            {{4, QByteArray::number(r % 100)}}));
        }
        loadMonsters(*app, many);
        TableWindow* window = openTable();
        QVERIFY(window);
        RecordTableModel* model = window->model();
        auto* bar = window->findChild<FilterBar*>(QStringLiteral("TableFilter"));
        auto* count = bar->findChild<QLabel*>(QStringLiteral("FilterStatus"));
        QTest::keyClicks(bar->edit(), QStringLiteral("Level>5"));
        QVERIFY(model->passing());
        QVERIFY(model->rowCount() > 0);
        QCOMPARE(count->text(), QStringLiteral("%1 of 3000").arg(model->rowCount()));
        QTest::keyClick(bar->edit(), '0');
        QVERIFY(model->passing());
        QTRY_VERIFY(!model->passing());
        QCOMPARE(model->rowCount(), 1470); // levels 51 to 99 of each hundred
        for (int r = 0; r < model->rowCount(); ++r)
            QVERIFY(model->index(r, 3).data().toInt() > 50);
        QCOMPARE(count->text(), QStringLiteral("1470 of 3000"));
        auto* list = app->find<RecordListView>(QStringLiteral("MonsterList"));
        list->recordModel()->finishPass();
        QCOMPARE(list->recordModel()->matchingCount(), 1470);
    }

    // A click on a header sorts and selects that column; the selection stays on its records
    // through later sorts: a whole column stays whole, other cells go with their records.
    void aSortKeepsTheSelectedCellsOnTheirRecords() {
        TableWindow* window = openTable();
        QVERIFY(window);
        QTableView* view = window->view();
        QHeaderView* header = view->horizontalHeader();
        const auto clickHeader = [&](int column) {
            const QPoint at(header->sectionViewportPosition(column) + 4, header->height() / 2);
            QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, at);
        };
        clickHeader(3); // Level, ascending
        QCOMPARE(window->model()->recordAt(0), 0);
        QItemSelectionModel* selection = view->selectionModel();
        QVERIFY(selection->isColumnSelected(3));
        clickHeader(3); // Level again: descending
        QCOMPARE(window->model()->recordAt(0), 3);
        QVERIFY(selection->isColumnSelected(3));

        // Grubble's ID and DB name, and the current cell on Bog Wart's level.
        const int grubble = window->model()->tableRowOf(1);
        selection->select(
            QItemSelection(view->model()->index(grubble, 0), view->model()->index(grubble, 1)),
            QItemSelectionModel::ClearAndSelect);
        selection->setCurrentIndex(view->model()->index(window->model()->tableRowOf(2), 3),
                                   QItemSelectionModel::NoUpdate);
        header->setSortIndicator(3, Qt::AscendingOrder);
        QCOMPARE(window->model()->recordAt(1), 1);
        const QModelIndexList selected = selection->selectedIndexes();
        QCOMPARE(selected.size(), 2);
        for (const QModelIndex& at : selected)
            QCOMPARE(window->model()->recordAt(at.row()), 1);
        QCOMPARE(window->model()->recordAt(selection->currentIndex().row()), 2);
        QCOMPARE(selection->currentIndex().column(), 3);
    }

    // Columns start as wide as their texts, up to a limit; ID and Name stay in view while the
    // table scrolls sideways, and a cell of theirs is edited where it shows.
    void columnsFitAndTheNameStaysInView() {
        const QString longName = QStringLiteral("Bog Wart of the Long Marsh");
        TableWindow* window = openTable();
        QVERIFY(window);
        QTableView* view = window->view();
        QVERIFY(view->columnWidth(2) >= view->fontMetrics().horizontalAdvance(longName));
        // Not the width of the longest name, 300 characters.
        QVERIFY(view->columnWidth(2) < view->fontMetrics().horizontalAdvance(QString(150, 'w')));
        QVERIFY(view->columnWidth(0) < view->columnWidth(2));
        // Wide enough to paint every cell unshortened, as Qt itself fits a column (but the
        // names, one of which is longer than the limit).
        for (int c = 0; c < view->model()->columnCount(); ++c) {
            const int fitted = static_cast<QAbstractItemView*>(view)->sizeHintForColumn(c);
            QVERIFY2(view->columnWidth(c) >= fitted || c == 2,
                     qPrintable(QStringLiteral("column %1: %2 < %3")
                                    .arg(c)
                                    .arg(view->columnWidth(c))
                                    .arg(fitted)));
        }
        QVERIFY(view->columnWidth(4) >=
                view->fontMetrics().horizontalAdvance(
                    view->model()->headerData(4, Qt::Horizontal).toString()));

        auto* frozen = view->findChild<QTableView*>(QStringLiteral("FrozenColumns"));
        QVERIFY(frozen && frozen->isVisible());
        QCOMPARE(frozen->selectionModel(), view->selectionModel());
        QStringList shown;
        for (int c = 0; c < frozen->model()->columnCount(); ++c) {
            if (!frozen->isColumnHidden(c))
                shown.append(frozen->model()->headerData(c, Qt::Horizontal).toString().trimmed());
        }
        QCOMPARE(shown, (QStringList{"ID", "Name"}));
        QCOMPARE(frozen->columnWidth(2), view->columnWidth(2));
        // Its header sorts the table as the table's own does.
        QHeaderView* frozenHeader = frozen->horizontalHeader();
        QTest::mouseClick(frozenHeader->viewport(), Qt::LeftButton, {},
                          QPoint(frozenHeader->sectionViewportPosition(2) + 4, 4));
        QCOMPARE(view->horizontalHeader()->sortIndicatorSection(), 2);
        QCOMPARE(view->model()->index(0, 2).data().toString(), longName);

        // Sideways to the last column: the left part still covers ID and Name, and the last
        // column lies to its right.
        const QModelIndex last = view->model()->index(1, view->model()->columnCount() - 1);
        view->setCurrentIndex(last);
        QVERIFY(view->horizontalScrollBar()->value() > 0);
        QVERIFY(view->visualRect(last).left() >= frozen->width());
        QVERIFY(
            frozen->visualRect(view->model()->index(1, 2)).intersects(frozen->viewport()->rect()));
        // Back to a column just right of the frozen ones: it comes out from under them.
        view->setCurrentIndex(view->model()->index(1, 3));
        QVERIFY(view->visualRect(view->currentIndex()).left() >= frozen->width());

        view->setCurrentIndex(view->model()->index(1, 2));
        QTest::keyClick(view, Qt::Key_F2);
        auto* editor = frozen->viewport()->findChild<QLineEdit*>();
        QVERIFY(editor && editor->isVisible());
        editor->setText(QStringLiteral("Grubber"));
        QTest::keyClick(editor, Qt::Key_Return);
        QTRY_COMPARE(app->form().workspace().mobs.table().cell(1, 3), QByteArrayView("Grubber"));
        QCOMPARE(QApplication::focusWidget(), view);
    }

    // Ctrl+C copies the selected cells as tab-separated text; Ctrl+V pastes such text from the
    // selected cell on, or one value into every selected cell, each paste one undo step.
    void copyAndPasteCells() {
        TableWindow* window = openTable();
        QVERIFY(window);
        QTableView* view = window->view();
        QClipboard* clipboard = QGuiApplication::clipboard();
        select(view, 1, 2, 2, 3); // Name and Level of Grubble and Bog Wart
        press(view, QKeySequence::Copy);
        QCOMPARE(clipboard->text(), QStringLiteral("Grubble\t40\nBog Wart of the Long Marsh\t75"));

        const QByteArray before = saved();
        clipboard->setText(QStringLiteral("41\t500\r\n76\t600\r\n"));
        select(view, 0, 3, 0, 3); // Level, then HP
        press(view, QKeySequence::Paste);
        const TMatrix& t = app->form().workspace().mobs.table();
        QCOMPARE(t.cellBytes(0, 4) + " " + t.cellBytes(0, 5) + " " + t.cellBytes(1, 4) + " " +
                     t.cellBytes(1, 5),
                 QByteArray("41 500 76 600"));
        QCOMPARE(undoText(), QStringLiteral("Undo Paste into 2 monsters"));
        press(view, QKeySequence(Qt::CTRL | Qt::Key_Z));
        QCOMPARE(saved(), before);

        clipboard->setText(QStringLiteral("7"));
        select(view, 0, 3, 2, 3);
        press(view, QKeySequence::Paste);
        QCOMPARE(t.cellBytes(0, 4) + t.cellBytes(1, 4) + t.cellBytes(2, 4), QByteArray("777"));
        QCOMPARE(undoText(), QStringLiteral("Undo Paste into 3 monsters"));
    }

    // A paste that cannot be stored whole is refused with the reason and changes nothing.
    void pasteRefusals_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("row");
        QTest::addColumn<int>("column");
        QTest::addColumn<QString>("encoding"); // the Options -> Encoding entry chosen first
        QTest::addColumn<QString>("reason");
        const QString cannot = QStringLiteral("Cannot paste into record %1 (%2). The field \"%3\" "
                                              "cannot be stored: ");
        QTest::newRow("comma in the second row")
            << "Fern\nMo,ss" << 0 << 2 << ""
            << cannot.arg(1).arg("GRUBBLE", "Name") +
                   "it holds a comma, which would split the record in the file. Nothing was "
                   "changed.";
        QTest::newRow("end-of-text character")
            << "7\x1a" << 2 << 3 << ""
            << cannot.arg(2).arg("BOGWART", "Level") +
                   "it holds the end-of-text character (Ctrl+Z). Nothing was changed.";
        QTest::newRow("not in the encoding")
            << QStringLiteral("\U0001F600") << 0 << 2 << "EncodingShiftJIS"
            << cannot.arg(0).arg("MOSSLING", "Name") +
                   "it holds a character that the database's encoding cannot hold. Nothing was "
                   "changed.";
        QTest::newRow("more columns than there are")
            << QStringList(53, QStringLiteral("1")).join(QLatin1Char('\t')) << 0 << 3 << ""
            << "The pasted text has 53 columns, but the table shows only 52 from \"Level\" on. "
               "Nothing was changed.";
        QTest::newRow("more rows than there are")
            << "1\n2\n3" << 2 << 3 << ""
            << "The pasted text has 3 rows, but the table shows only 2 from the selected row on. "
               "Nothing was changed.";
    }
    void pasteRefusals() {
        QFETCH(QString, text);
        QFETCH(int, row);
        QFETCH(int, column);
        QFETCH(QString, encoding);
        QFETCH(QString, reason);
        if (!encoding.isEmpty())
            app->trigger(encoding);
        TableWindow* window = openTable();
        QVERIFY(window);
        const QByteArray before = saved();
        QGuiApplication::clipboard()->setText(text);
        select(window->view(), row, column, row, column);
        press(window->view(), QKeySequence::Paste);
        QCOMPARE(app->dialogs().messages(), QStringList{reason});
        QCOMPARE(saved(), before);
        QVERIFY(!app->find<QAction>(QStringLiteral("Undo1"))->isEnabled());
    }
};

QTEST_MAIN(TestTableWindow)
#include "test_tablewindow.moc"
