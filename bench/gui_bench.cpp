// Times the Monsters and Items pages on large databases, driving the real main window offscreen.
//   QT_QPA_PLATFORM=offscreen gui_bench MOB_FILE ITEM_FILE [REPEATS]
// Files as bench/gen_db.py writes them (monster IDs from 3001, item IDs from 5001, drops naming
// item IDs). Each command runs REPEATS times (default 5); the table gives the median and the
// slowest run in milliseconds, each including the repaint that follows it, and the target.
#include "GuiBench.h"
#include "pages/ItemPage.h"
#include "pages/MonsterPage.h"
#include "shell/MainWindow.h"
#include "store/format/MonsterSchema.h"
#include "store/models/RecordListModel.h"
#include "store/text/CellText.h"
#include "widgets/CellEdit.h"
#include "widgets/RecordListView.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QFileInfo>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>

using namespace GuiBench;

// All sections share one process and the same two databases, so their order matters: each command
// meets the rows, list order and undo history left by those before it. The exit code is 2 for
// missing arguments and 1 when the window does not start.
int main(int argc, char** argv) {
    if (argc < 3) {
        std::fputs("usage: gui_bench MOB_FILE ITEM_FILE [REPEATS]\n", stderr);
        return 2;
    }
    QApplication app(argc, argv);
    // Zero, a negative number or text that is no number gives one run; only a missing argument
    // gives five.
    const int repeats = repeatsArgument(argc, argv, 3);
    BenchWindow window;
    if (!window.start())
        return 1;
    MainWindow& form = *window.form;
    BenchDialogs& dialogs = window.dialogs;
    Workspace& ws = form.workspace();
    ws.mobs.setPath(FilePath::fromNative(argv[1]));
    ws.items.setPath(FilePath::fromNative(argv[2]));
    MonsterPage& monsters = *named<MonsterPage>(&form, "TabSheet1");
    ItemPage& items = *named<ItemPage>(&form, "TabSheet2");
    RecordListView* mobList = named<RecordListView>(&monsters, "MonsterList");
    RecordListView* itemList = named<RecordListView>(&items, "ItemList");

    // Undo and redo of the steps the command before made, through the Edit menu.
    auto undoRedo = [&](const char* command) {
        const QByteArray undo = QByteArray("Undo ") + command;
        const QByteArray redo = QByteArray("Redo ") + command;
        // Undoes as many times as the command ran, then redoes as often: with one step per run,
        // the data ends as it was before the call. Call this right after the command, while its
        // steps are the newest in the history.
        bench(
            undo.constData(), repeats, [](int) {},
            [&](int) { form.runCommand(QStringLiteral("Undo1")); }, OneRecord);
        bench(
            redo.constData(), repeats, [](int) {},
            [&](int) { form.runCommand(QStringLiteral("Redo1")); }, OneRecord);
    };

    const long startKib = statusKib("VmRSS");
    header();
    // The same ab1 command loads either database, depending on the page shown, so the page is
    // switched first. Items are loaded before monsters so that the monsters' drop names can be
    // looked up.
    form.showPage(DbKind::Item);
    once(
        "Load items (Load -> Default)", [&] { form.runCommand(QStringLiteral("ab1")); },
        loadTarget(ws.items.path()), "(read, list filled, first item shown)");
    form.showPage(DbKind::Mob);
    once(
        "Load monsters (Load -> Default)", [&] { form.runCommand(QStringLiteral("ab1")); },
        loadTarget(ws.mobs.path()), "(read, list and choice box filled, drop names)");
    // last() is the highest row index, hence the + 1. Both counts stay fixed from here on, even
    // while later benches add and remove records.
    const int mobs = ws.mobs.table().last() + 1;
    const int itemCount = ws.items.table().last() + 1;
    std::printf("monsters %d, items %d\n", mobs, itemCount);
    const double fileMib =
        double(QFileInfo(argv[1]).size() + QFileInfo(argv[2]).size()) / (1024.0 * 1024.0);
    std::printf("memory: both files %.0f MiB; before loading %.0f MiB; peak through both loads "
                "%.0f MiB (%.2fx the files); now %.0f MiB\n",
                fileMib, double(startKib) / 1024.0, double(statusKib("VmHWM")) / 1024.0,
                double(statusKib("VmHWM")) / 1024.0 / fileMib, double(statusKib("VmRSS")) / 1024.0);

    // Monsters page
    bench(
        "Monster list click (with drop names)", repeats, [](int) {},
        [&](int i) { userSelects(mobList, (i * 7919 + 13) % mobs); }, OneRecord);
    bench(
        "Type-ahead in the monster list", repeats, [&](int) { mobList->setFocus(); },
        [&](int i) {
            // Even runs type mo and odd runs zz, so no two neighbouring runs look for the same
            // letters.
            QTest::keyClicks(mobList, i % 2 ? QStringLiteral("zz") : QStringLiteral("mo"));
        },
        OneRecord, "(two letters; the first match may be far down)");
    auto updateMonster = [&](const char* name) {
        bench(
            name, repeats,
            [&](int i) {
                // The large stride puts successive runs far apart: in a list of 10,000, runs 0, 1
                // and 2 take positions 7, 4736 and 9465. Selecting and typing are preparation;
                // only the button's click is timed.
                userSelects(mobList, (i * 104729 + 7) % mobs);
                boxOf(&monsters, 3)->setText(QStringLiteral("Renamed %1").arg(i));
            },
            [&](int) { named<QPushButton>(&monsters, "B_UpdateMonster")->click(); }, OneRecord,
            "(the name changed: the entry moves)");
    };
    updateMonster("Update monster, row order");
    undoRedo("Update monster");
    // Runs once, because a repeat would find the names already in order and measure less work. It
    // also sets up the name order that the update and add after it rely on.
    bench(
        "Sort by name", 1, [](int) {},
        [&](int) { named<QPushButton>(&monsters, "B_Mob_Name")->click(); }, Rebuild,
        "(first sort of the whole list)");
    updateMonster("Update monster, name order");
    bench(
        "Add monster, name order", repeats,
        [&](int i) {
            // Prompts take answers from the front of the queue, so the order matters: run 3
            // answers 903, then BENCH_3. With five runs the first answers are 900 to 904, clear of
            // the file's monster IDs, which start at 3001.
            dialogs.answers.push_back(QStringLiteral("90%1").arg(i));
            dialogs.answers.push_back(QStringLiteral("BENCH_%1").arg(i));
        },
        [&](int) { named<QPushButton>(&monsters, "B_AddMonster")->click(); }, OneRecord);
    bench(
        "Remove monster", repeats, [&](int i) { userSelects(mobList, mobs / 3 + i); },
        [&](int) { named<QPushButton>(&monsters, "B_RemoveMonster")->click(); }, OneRecord);
    bench(
        "Sort by ID", repeats, [](int) {},
        [&](int) { named<QPushButton>(&monsters, "B_Mob_ID")->click(); }, Rebuild);
    bench(
        "Sort by name again", repeats, [](int) {},
        [&](int) { named<QPushButton>(&monsters, "B_Mob_Name")->click(); }, Rebuild,
        "(only changed rows move)");
    bench(
        "Add monster, row order", repeats,
        [&](int i) {
            // Takes the list out of name order before each add, untimed. The prefix 80 keeps these
            // answers apart from the 90 ones used above.
            named<QPushButton>(&monsters, "B_Mob_ID")->click();
            dialogs.answers.push_back(QStringLiteral("80%1").arg(i));
            dialogs.answers.push_back(QStringLiteral("BENCHR_%1").arg(i));
        },
        [&](int) { named<QPushButton>(&monsters, "B_AddMonster")->click(); }, OneRecord);
    const QString lastMonster = decodeCell(ws.mobs.table().cell(mobs - 1, 2));
    bench(
        "Search monster (the last record)", repeats,
        [&](int) { dialogs.answers.push_back(lastMonster); },
        [&](int) { named<QPushButton>(&monsters, "B_SearchMob")->click(); }, OneRecord);

    // Items page and the cross-references
    form.showPage(DbKind::Item);
    bench(
        "Item list click (with dropped-by over all monsters)", repeats, [](int) {},
        [&](int i) { userSelects(itemList, (i * 7919 + 5) % itemCount); }, OneRecord);
    form.showPage(DbKind::Mob);
    bench(
        "Drop slot click (item shown on the Items page)", repeats,
        [&](int i) { userSelects(mobList, (i * 31 + 2) % mobs); },
        [&](int) { boxOf(&monsters, dropItemColumn(1))->clicked(); }, OneRecord);
    form.showPage(DbKind::Item);
    bench(
        "Add to drop (monster shown)", repeats,
        [&](int i) {
            // Run 0 names the last of the rows counted after the load, run 1 the one before it, so
            // a search from the first row passes nearly the whole table and each run aims at
            // another row.
            named<QComboBox>(&items, "C_Mob")
                ->setEditText(decodeCell(ws.mobs.table().cell(mobs - 1 - i, 2)));
            named<QComboBox>(&items, "C_Drop")->setCurrentIndex(i % 11);
            named<QLineEdit>(&items, "C_Per")->setText(QStringLiteral("25"));
        },
        [&](int) { named<QPushButton>(&items, "B_AddToDrop")->click(); }, OneRecord,
        "(target near the end)");
    undoRedo("Add to drop");
    auto updateItem = [&](const char* name) {
        bench(
            name, repeats,
            [&](int i) {
                userSelects(itemList, (i * 104729 + 3) % itemCount);
                boxOf(&items, 3)->setText(QStringLiteral("Item renamed %1").arg(i));
            },
            [&](int) { named<QPushButton>(&items, "B_UpdateItem")->click(); }, OneRecord);
    };
    updateItem("Update item, row order");
    undoRedo("Update item");
    bench(
        "Item sort by name", 1, [](int) {},
        [&](int) { named<QPushButton>(&items, "B_It_Name")->click(); }, Rebuild);
    updateItem("Update item, name order");
    const QString lastItem = decodeCell(ws.items.table().cell(itemCount - 1, 1));
    bench(
        "Search item (the last record)", repeats, [&](int) { dialogs.answers.push_back(lastItem); },
        [&](int) { named<QPushButton>(&items, "B_SearchItem")->click(); }, OneRecord);

    // What a thousand steps keep: renames (one cell each) and rewrites of every field.
    auto thousandSteps = [&](bool everyField) {
        const qsizetype before = ws.history.memoryUse();
        for (int i = 0; i < 1000; ++i) {
            // 7919 is prime, so with at least 1000 monsters, and a count that is no multiple of
            // it, the thousand steps touch a thousand different rows.
            const int row = (i * 7919) % mobs;
            Database::Cells cells;
            // Takes columns 1 to 55, or column 3 alone. Appending the step number makes each new
            // value differ from the old one: at step 12 a cell of 500 becomes 50012.
            for (int c = everyField ? 1 : 3; c <= (everyField ? 55 : 3); ++c)
                cells.emplace_back(c, ws.mobs.table().cellBytes(row, c) + QByteArray::number(i));
            ws.history.change(ws.mobs, QStringLiteral("Bench step"), row, cells);
        }
        return double(ws.history.memoryUse() - before) / 1024.0;
    };
    // Kept as two statements because the evaluation order of printf's arguments is unspecified,
    // and either measurement could then run first.
    const double renames = thousandSteps(false);
    const double rewrites = thousandSteps(true);
    std::printf("memory of 1000 undo steps: %.0f KiB (renames), %.0f KiB (every field changed)\n",
                renames, rewrites);
    std::printf("error boxes %d\n", dialogs.errors);
    // An error box is counted but does not stop the run, so the table is printed either way and
    // the exit code tells a script that something failed.
    return dialogs.errors == 0 ? 0 : 1;
}
