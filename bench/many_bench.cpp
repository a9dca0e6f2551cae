// Times the commands of many records on large databases, driving the real main window
// offscreen: the filter of the monster list, the table of all records, Replace, and what they
// cost in memory.
//   QT_QPA_PLATFORM=offscreen many_bench MOB_FILE ITEM_FILE [REPEATS]
// Files as bench/gen_db.py writes them. The table gives the median and the slowest run in
// milliseconds, each including the event processing that follows it, and the target.
#include "GuiBench.h"
#include "pages/MonsterPage.h"
#include "shell/TableWindow.h"
#include "store/RecordListModel.h"
#include "store/RecordTableModel.h"
#include "widgets/FilterBar.h"

#include <QApplication>
#include <QFile>
#include <QHeaderView>
#include <QLineEdit>
#include <QTableView>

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
    TForm1& form = *window.form;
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
    RecordListModel& list = *monsters.listModel();
    // A keystroke shows its first screen of entries at once; the rest follows in slices.
    const char* queries[] = {"ni", "nim", "nimo", "Level>90", "Level>90 HP<20000"};
    bench(
        "Filter keystroke: first screen", repeats, [&](int) { filter->clear(); },
        [&](int i) { filter->setText(QLatin1String(queries[i % 5])); }, 100,
        "(then the slices run while typing goes on)");
    bench(
        "Filter keystroke: every slice", repeats, [&](int) { filter->clear(); },
        [&](int i) {
            filter->setText(QLatin1String(queries[i % 5]));
            list.finishPass();
        },
        Rebuild, "(the whole list looked through)");
    filter->clear();

    once(
        "Open the table", [&] { form.runCommand(QStringLiteral("Table1")); }, 500,
        "(every monster)");
    TableWindow* table = form.tableWindow(DbKind::Mob);
    QHeaderView* headerView = table->view()->horizontalHeader();
    bench(
        "Sort the table by Name", repeats, [](int) {},
        [&](int i) {
            headerView->setSortIndicator(2, i % 2 ? Qt::DescendingOrder : Qt::AscendingOrder);
        },
        Rebuild);
    bench(
        "Sort the table by HP", repeats, [](int) {},
        [&](int i) {
            headerView->setSortIndicator(4, i % 2 ? Qt::DescendingOrder : Qt::AscendingOrder);
        },
        Rebuild);
    filter->setText(QStringLiteral("Level>90"));
    list.finishPass();
    QCoreApplication::processEvents();
    const double withTable = residentMb();
    std::printf("resident with the table open and a filter: %.0f MB (%.1f%% over the loaded "
                "databases' %.0f MB)\n",
                withTable, 100.0 * (withTable - loaded) / loaded, loaded);
    filter->clear();

    ReplaceDialogState replace;
    replace.request = {QStringLiteral("a"), QStringLiteral("A"), false, false, true, 3};
    window.dialogs.replace = replace;
    once(
        "Replace in every name", [&] { form.runCommand(QStringLiteral("Replace1")); }, 2000,
        "(a -> A; counted, asked, one undo step)");
    once(
        "Undo the replace", [&] { form.runCommand(QStringLiteral("Undo1")); }, 2000);
    return 0;
}
