// Times the commands of many records on large databases, driving the real main window
// offscreen: the filter of the monster list, the table of all records, Replace, and what they
// cost in memory.
//   QT_QPA_PLATFORM=offscreen many_bench MOB_FILE ITEM_FILE [REPEATS]
// Files as bench/gen_db.py writes them. The table gives the median and the slowest run in
// milliseconds, each until the screen shows the result, and the target.
#include "GuiBench.h"
#include "pages/MonsterPage.h"
#include "shell/TableWindow.h"
#include "store/models/RecordListModel.h"
#include "store/models/RecordTableModel.h"
#include "widgets/FilterBar.h"
#include "widgets/RecordListView.h"

#include <QApplication>
#include <QFile>
#include <QHeaderView>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QTest>

using namespace GuiBench;

namespace {

// Resident memory of this process in MB, from /proc.
double residentMb() {
    QFile statm(QStringLiteral("/proc/self/statm"));
    if (!statm.open(QIODevice::ReadOnly))
        return 0;
    const QList<QByteArray> fields = statm.readAll().split(' ');
    return fields.size() > 1 ? fields[1].toDouble() * 4096.0 / 1e6 : 0;
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fputs("usage: many_bench MOB_FILE ITEM_FILE [REPEATS]\n", stderr);
        return 2;
    }
    QApplication app(argc, argv);
    const int repeats = repeatsArgument(argc, argv, 3);
    BenchWindow window;
    if (!window.start())
        return 1;
    MainWindow& form = *window.form;
    Workspace& ws = form.workspace();
    ws.mobs.setPath(FilePath::fromNative(argv[1]));
    ws.items.setPath(FilePath::fromNative(argv[2]));
    header();
    form.showPage(DbKind::Item);
    once(
        "Load items", [&] { form.runCommand(QStringLiteral("ab1")); }, loadTarget(ws.items.path()));
    form.showPage(DbKind::Mob);
    once(
        "Load monsters", [&] { form.runCommand(QStringLiteral("ab1")); },
        loadTarget(ws.mobs.path()));
    const double loaded = residentMb();
    std::printf("monsters %d, items %d, resident %.0f MB\n", ws.mobs.last() + 1,
                ws.items.last() + 1, loaded);

    MonsterPage& monsters = *named<MonsterPage>(&form, "TabSheet1");
    QLineEdit* filter = named<FilterBar>(&monsters, "MonsterFilter")->edit();
    RecordListView* listView = named<RecordListView>(&monsters, "MonsterList");
    RecordListModel& list = *monsters.listModel();
    // A screen of entries: as many as the list's viewport shows, or every match when fewer.
    auto screenOfEntries = [](QAbstractItemView* view, int count, bool passing) {
        const int rowHeight = std::max(1, view->sizeHintForRow(0));
        const int screenRows = view->viewport()->height() / rowHeight;
        return count >= screenRows || !passing;
    };
    // A keystroke in the filter box, typed as the user types it: the figure ends when the list
    // has painted its first screen of matching entries; the rest follows in slices.
    const char* queries[] = {"ni", "nim", "nimo", "Level>90", "Level>90 HP<20000"};
    benchFirstScreen(
        "Filter keystroke: first screen", repeats,
        [&](int i) {
            filter->setFocus();
            const QString query = QLatin1String(queries[i % 5]);
            filter->setText(query.chopped(1));
            list.finishPass();
        },
        [&](int i) {
            const QString query = QLatin1String(queries[i % 5]);
            QTest::keyClick(filter, query.back().toLatin1());
        },
        [&] { return screenOfEntries(listView, list.count(), list.passing()); },
        listView->viewport(), 100, "(typed; the rest of the list follows while typing goes on)");
    filter->clear();
    list.finishPass();
    // The emptied box's clear button fades out over 160 ms and then lays the window out again:
    // that belongs to the keystroke, not to the table.
    screen().start();
    screen().waitUntilShown(2000);

    once(
        "Open the table", [&] { form.runCommand(QStringLiteral("Table1")); }, 500,
        "(every monster)");
    TableWindow* table = form.tableWindow(DbKind::Mob);
    RecordTableModel* tableModel = qobject_cast<RecordTableModel*>(table->view()->model());
    QHeaderView* headerView = table->view()->horizontalHeader();
    // Each run sorts anew: the table stood in the order of another column before it.
    auto sortedBy = [&](int column) {
        return [&, column](int i) {
            headerView->setSortIndicator(column, i % 2 ? Qt::DescendingOrder : Qt::AscendingOrder);
        };
    };
    // A click on the header, as the user sorts: it selects the column too.
    auto clickHeader = [&](int column) {
        return [&, column](int) {
            const QPoint at(headerView->sectionViewportPosition(column) +
                                headerView->sectionSize(column) / 2,
                            headerView->height() / 2);
            QTest::mouseClick(headerView->viewport(), Qt::LeftButton, {}, at);
        };
    };
    bench("Sort the table by Name", repeats, sortedBy(0), clickHeader(2), 300,
          "(a click on the header; from the order of another column)");
    bench("Sort the table by HP", repeats, sortedBy(0), clickHeader(4), 300,
          "(a click on the header; from the order of another column)");
    bench(
        "Sort the table by HP again: reversed", repeats, [](int) {}, clickHeader(4), 300,
        "(a second click on the header)");
    QLineEdit* tableFilter = named<FilterBar>(table, "TableFilter")->edit();
    benchFirstScreen(
        "Table filter keystroke: first screen", repeats,
        [&](int i) {
            tableFilter->setFocus();
            tableFilter->setText(QLatin1String(queries[i % 5]).chopped(1));
        },
        [&](int i) {
            const QString query = QLatin1String(queries[i % 5]);
            QTest::keyClick(tableFilter, query.back().toLatin1());
        },
        [&] {
            return screenOfEntries(table->view(), tableModel->rowCount(), tableModel->passing());
        },
        table->view()->viewport(), 100, "(typed in the table's own box)");
    tableFilter->clear();
    screen().start();
    screen().waitUntilShown();
    filter->setText(QStringLiteral("Level>90"));
    list.finishPass();
    screen().start();
    screen().waitUntilShown();
    const double withTable = residentMb();
    std::printf("resident with the table open, sorted, and a filter: %.0f MB (%.1f%% over the "
                "loaded databases' %.0f MB)\n",
                withTable, 100.0 * (withTable - loaded) / loaded, loaded);
    filter->clear();
    list.finishPass();
    // The table follows the cleared filter a moment later: that is no part of the replace.
    screen().start();
    screen().waitUntilShown();

    ReplaceDialogState replace;
    replace.request = {QStringLiteral("a"), QStringLiteral("A"), false, false, true, 3};
    window.dialogs.replace = replace;
    auto timedWithFreeze = [&](const char* name, const QString& command, const char* note) {
        once(
            name, [&] { form.runCommand(command); }, 2000, note);
        std::printf("%-46s %10.1f %10s %8d\n", "  longest freeze", screen().longestFreezeMs(), "",
                    100);
    };
    timedWithFreeze("Replace in every name", QStringLiteral("Replace1"),
                    "(a -> A; counted, asked, one undo step)");
    timedWithFreeze("Undo the replace", QStringLiteral("Undo1"), "");
    timedWithFreeze("Redo the replace", QStringLiteral("Redo1"), "");
    timedWithFreeze("Undo the replace again", QStringLiteral("Undo1"), "");
    // The list sorted by name moves the entries whose names changed.
    named<QPushButton>(&monsters, "B_Mob_Name")->click();
    screen().start();
    screen().waitUntilShown();
    timedWithFreeze("Replace in every name, list sorted by name", QStringLiteral("Replace1"),
                    "(the entries take their new order)");
    timedWithFreeze("Undo that replace", QStringLiteral("Undo1"), "");
    named<QPushButton>(&monsters, "B_Mob_ID")->click();
    screen().start();
    screen().waitUntilShown();

    ChangeDialogState change;
    change.request.column = 4; // Level
    change.request.change = BulkEdit::Change::Add;
    change.request.value = QStringLiteral("1");
    window.dialogs.change = change;
    table->view()->selectAll();
    screen().start();
    screen().waitUntilShown();
    once(
        "Change selected: Level + 1 in every monster",
        [&] { named<QPushButton>(table, "B_ChangeSelected")->click(); }, 2000,
        "(the whole table selected)");
    std::printf("%-46s %10.1f %10s %8d\n", "  longest freeze", screen().longestFreezeMs(), "", 100);
    timedWithFreeze("Undo the change", QStringLiteral("Undo1"), "");
    timedWithFreeze("Redo the change", QStringLiteral("Redo1"), "");
    std::printf("resident after the replaces and changes: %.0f MB, of which the undo steps keep "
                "%.0f MB\n",
                residentMb(), double(ws.history.memoryUse()) / 1e6);
    return 0;
}
