// Times the Monster skills page on large databases, driving the real main window offscreen.
//   QT_QPA_PLATFORM=offscreen skill_bench MOB_FILE SKILL_FILE [REPEATS]
// Files as bench/gen_db.py writes them (monster IDs from 3001; skills naming those IDs).
// Each command runs REPEATS times (default 5); the table gives the median and the slowest run in
// milliseconds, each run including the repaint that follows it.
#include "GuiBench.h"
#include "pages/MonsterPage.h"
#include "pages/SkillPage.h"
#include "shell/MainWindow.h"
#include "store/models/RecordListModel.h"
#include "widgets/CellEdit.h"
#include "widgets/RecordListView.h"

#include <QAction>
#include <QApplication>
#include <QElapsedTimer>
#include <QPushButton>
#include <QTabWidget>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <deque>
#include <functional>
#include <vector>

using namespace GuiBench;

// The steps share one window and one set of tables, so their order matters: skills load after
// monsters, "Show all" sets the list whose size later steps index by, and the steps that update,
// remove and add skills leave their changes to the steps after them.
int main(int argc, char** argv) {
    if (argc < 3) {
        std::fputs("usage: skill_bench MOB_FILE SKILL_FILE [REPEATS]\n", stderr);
        return 2;
    }
    // Built after the argument check, so the usage text needs no display, and before the window,
    // because Qt widgets require an existing QApplication.
    QApplication app(argc, argv);
    const int repeats = repeatsArgument(argc, argv, 3);
    BenchWindow window;
    if (!window.start())
        return 1;
    MainWindow& form = *window.form;
    BenchDialogs& dialogs = window.dialogs;
    Workspace& ws = form.workspace();
    // Both paths are set before the load commands, which carry no file name.
    ws.mobs.setPath(FilePath::fromNative(argv[1]));
    ws.skills.setPath(FilePath::fromNative(argv[2]));
    MonsterPage& monsters = *named<MonsterPage>(&form, "TabSheet1");
    SkillPage& skills = *named<SkillPage>(&form, "TabSheet5");
    auto* skillList = named<RecordListView>(&skills, "SkillList");
    auto* mobList = named<RecordListView>(&monsters, "MonsterList");

    header();
    form.showPage(DbKind::Mob);
    once(
        "Load monsters (Load -> Default)", [&] { form.runCommand(QStringLiteral("ab1")); },
        loadTarget(ws.mobs.path()), "(read, list and choice box filled)");
    // The command below is the same "ab1" as for the monsters; the page shown here is what
    // differs.
    form.showPage(DbKind::Skill);
    once(
        "Load skills and fill for the shown monster",
        [&] { form.runCommand(QStringLiteral("ab1")); }, loadTarget(ws.skills.path()));
    std::printf("monsters %d, skill rows %d\n", ws.mobs.table().last() + 1,
                ws.skills.table().last() + 1);

    // last() is a row index, hence the + 1 to get a count.
    const int mobs = ws.mobs.table().last() + 1;
    form.showPage(DbKind::Mob);
    // The stride spreads the clicks: with at least 300000 monsters, passes 0, 1 and 2 pick 1, 7920
    // and 15839. The modulus keeps the index below the monster count, which must not be zero.
    bench(
        "Monster list click, skills refilled", repeats, [](int) {},
        [&](int i) { userSelects(mobList, (i * 7919 + 1) % std::min(mobs, 300000)); }, OneRecord,
        "(a monster with skills)");
    const int messagesBefore = dialogs.messages;
    // Walks back from the end: with 1000 monsters the passes pick 999, 998, 997.
    bench(
        "Monster list click, no skills (message 22)", repeats, [](int) {},
        [&](int i) { userSelects(mobList, mobs - 1 - i); }, OneRecord);
    // An unchanged counter means no pass brought up a message. This only warns; the exit code
    // stays as it was.
    if (dialogs.messages == messagesBefore)
        std::fputs("warning: the monsters at the end of the list have skills\n", stderr);

    form.showPage(DbKind::Skill);
    bench(
        "Show all", repeats, [](int) {},
        [&](int) { named<QPushButton>(&skills, "B_SkillAll")->click(); }, Rebuild);
    std::printf("%-44s %10d\n", "  entries listed", skillList->recordModel()->count());

    // Read once, so the steps below keep their starting points, the middle and the first third,
    // even after rows are removed or added.
    const int listed = skillList->recordModel()->count();
    bench(
        "Skill list click", repeats, [](int) {},
        [&](int i) { userSelects(skillList, listed / 2 + i); }, OneRecord);
    bench(
        "Update skill", repeats,
        [&](int i) {
            // The values move with the pass, 1234 and 900000 first, then 1235 and 900001, so no
            // pass repeats the numbers of the one before.
            userSelects(skillList, listed / 2 + i);
            boxOf(&skills, 5)->setText(QString::number(1234 + i));
            boxOf(&skills, 4)->setText(QString::number(900000 + i));
        },
        [&](int) { named<QPushButton>(&skills, "B_UpdateSkill")->click(); }, OneRecord,
        "(skill ID changed: label kept)");
    bench(
        "Remove a skill", repeats, [&](int i) { userSelects(skillList, listed / 3 + i); },
        [&](int) { named<QPushButton>(&skills, "B_RemoveSkill")->click(); }, OneRecord);
    // The answer is queued beforehand because click() returns only after the button's handler has
    // run, too late to supply one.
    bench(
        "Add a skill", repeats, [&](int) { dialogs.answers.push_back(QStringLiteral("203")); },
        [&](int) { named<QPushButton>(&skills, "B_AddSkill")->click(); }, OneRecord,
        "(a number in use)");
    // A number only the last row uses: the search reads the whole column.
    bench(
        "Add a skill, number of the last row", repeats,
        [&](int i) {
            // last() is evaluated in each pass because added skills can lengthen the table. The
            // number changes too, 7000000 then 7000001, so a row left by an earlier pass cannot
            // match first.
            ws.history.change(ws.skills, QStringLiteral("Update skill"), ws.skills.table().last(),
                              {{4, QByteArray::number(7000000 + i)}});
            dialogs.answers.push_back(QString::number(7000000 + i));
        },
        [&](int) { named<QPushButton>(&skills, "B_AddSkill")->click(); }, OneRecord,
        "(the whole column searched)");
    bench(
        "Add a skill, unknown number (message 23)", repeats,
        [&](int) { dialogs.answers.push_back(QStringLiteral("no such skill")); },
        [&](int) { named<QPushButton>(&skills, "B_AddSkill")->click(); }, OneRecord);
    std::printf("rows now %d; error boxes %d\n", ws.skills.table().last() + 1, dialogs.errors);
    // Only error boxes fail the run; the messages the steps provoke on purpose are counted apart.
    return dialogs.errors == 0 ? 0 : 1;
}
