// What the Items page keeps of a large monster table (the drop index, the names' index and the
// sorted monster choices) is built beside while the page is hidden. Whatever happens before the
// build is taken over, the dropped-by list and the choices show the table as it is.
#include "PageTestKit.h"

#include "pages/ItemPage.h"
#include "store/format/MonsterSchema.h"
#include "store/models/TextListModel.h"

#include <QComboBox>
#include <QSignalSpy>

using namespace PageTestKit;
using DbFixtures::item;
using DbFixtures::mob;

namespace {

// Past the size from which the page builds beside.
constexpr int Many = 70'000;

const QList<QByteArray> Items = {
    item("501", "Red_Berry", "Red Berry"),
    item("502", "Iron_Nail", "Iron Nail"),
};

// Monster k is M<k>, with six digits; every `every`-th drops `dropped` in a slot that moves
// along the eleven.
QList<QByteArray> manyMonsters(const QByteArray& dropped, int every) {
    QList<QByteArray> lines;
    lines.reserve(Many);
    for (int k = 0; k < Many; ++k) {
        const QByteArray db = "M" + QByteArray::number(k).rightJustified(6, '0');
        QMap<int, QByteArray> cells;
        if (k % every == 0)
            cells.insert(MonsterItemColumns[size_t(k / every) % MonsterItemColumns.size()],
                         dropped);
        lines.append(mob(QByteArray::number(100'000 + k), db, "Name " + db, cells));
    }
    return lines;
}

} // namespace

class TestMonsterLookups : public QObject {
    Q_OBJECT

    std::unique_ptr<AppHarness> app;
    ItemPage* page = nullptr;
    QComboBox* choices = nullptr;

    Database& mobs() { return app->form().workspace().mobs; }

    QStringList droppedBy() {
        QStringList result;
        TextListModel* model = page->droppedByModel();
        for (int p = 0; p < model->count(); ++p)
            result.append(model->data(model->index(p), Qt::DisplayRole).toString());
        return result;
    }
    // The monsters that drop the item, found by a look at every cell.
    QStringList dropsOf(const QByteArray& id) {
        const TMatrix& table = mobs().table();
        QStringList result;
        for (int r = 0; r <= table.last(); ++r) {
            for (int column : MonsterItemColumns) {
                if (table.cell(r, column) == id) {
                    result.append(QString::fromUtf8(table.cell(r, 3).toByteArray() + " (" +
                                                    table.cell(r, 2).toByteArray() + ")"));
                    break;
                }
            }
        }
        return result;
    }
    // Loads the monsters with the Monsters page in front, the Items page showing item 501.
    void loadManyMonsters(const QList<QByteArray>& lines, const QString& name) {
        loadMonsters(*app, lines, name);
        QVERIFY(mobs().busyBeside());
    }
    void waitForTheBuild() {
        QSignalSpy built(&mobs(), &Database::builtBeside);
        QVERIFY(built.wait(20'000));
    }

private slots:
    void init() {
        app = std::make_unique<AppHarness>();
        QVERIFY(app->start());
        loadItems(*app, Items);
        page = app->find<ItemPage>(QStringLiteral("TabSheet2"));
        choices = app->find<QComboBox>(QStringLiteral("C_Mob"));
    }
    void cleanup() {
        QVERIFY2(app->dialogs().unscripted.isEmpty(),
                 qPrintable(app->dialogs().unscripted.join(", ")));
        app.reset();
    }

    // The hidden page lists the monsters once the build has ended; shown before that, it waits
    // for the build.
    void theListsComeWhenBuiltOrWhenShown_data() {
        QTest::addColumn<bool>("showAtOnce");
        QTest::newRow("built while hidden") << false;
        QTest::newRow("shown at once") << true;
    }
    void theListsComeWhenBuiltOrWhenShown() {
        QFETCH(bool, showAtOnce);
        loadManyMonsters(manyMonsters("501", 997), QStringLiteral("mob_db.txt"));
        if (showAtOnce)
            showPage(*app, 2);
        else
            waitForTheBuild();
        QVERIFY(!mobs().busyBeside());
        QCOMPARE(droppedBy().size(), Many / 997 + 1);
        QCOMPARE(droppedBy(), dropsOf("501"));
        QCOMPARE(choices->count(), Many);
        QCOMPARE(choices->itemText(0), QStringLiteral("M000000"));
        QCOMPARE(choices->itemText(Many - 1), QStringLiteral("M069999"));
    }

    // Changes right after the load, before the build was taken over: each waits for it, and the
    // lists show the changed table.
    void changesBeforeTheBuildEndedShow() {
        loadManyMonsters(manyMonsters("501", 997), QStringLiteral("mob_db.txt"));
        EditHistory& history = app->form().workspace().history;
        history.change(mobs(), QStringLiteral("Bench"), 5, {{32, "501"}, {2, "AAA"}});
        QVERIFY(!mobs().busyBeside());
        history.change(mobs(), QStringLiteral("Bench"), 997, {{MonsterItemColumns[1], "0"}});
        history.append(mobs(), QStringLiteral("Add"), {{1, "999999"}, {2, "ZZZ"}, {54, "501"}});
        const QStringList expected = dropsOf("501");
        QCOMPARE(expected.size(), Many / 997 + 2); // one more, one less, one added
        QVERIFY(expected.contains(QStringLiteral("Name M000005 (AAA)")));
        QVERIFY(!expected.contains(QStringLiteral("Name M000997 (M000997)")));
        QCOMPARE(droppedBy(), expected);
        QCOMPARE(choices->count(), Many + 1);
        QCOMPARE(choices->itemText(0), QStringLiteral("AAA"));
        QCOMPARE(choices->itemText(Many), QStringLiteral("ZZZ"));
        showPage(*app, 2);
        QCOMPARE(droppedBy(), expected);
    }

    // Unloads and new loads while a table's build runs: the lists show the table loaded last.
    void aNewLoadWhileBuildingShowsTheNewTable() {
        loadManyMonsters(manyMonsters("501", 997), QStringLiteral("first_mob_db.txt"));
        app->trigger(QStringLiteral("his1"));
        QVERIFY(!mobs().isLoaded());
        QCOMPARE(droppedBy(), QStringList());
        QCOMPARE(choices->count(), 0);
        loadManyMonsters(manyMonsters("502", 1009), QStringLiteral("second_mob_db.txt"));
        app->trigger(QStringLiteral("his1"));
        loadManyMonsters(manyMonsters("501", 1013), QStringLiteral("third_mob_db.txt"));
        waitForTheBuild();
        QCOMPARE(droppedBy().size(), Many / 1013 + 1);
        QCOMPARE(droppedBy(), dropsOf("501"));
        QCOMPARE(choices->count(), Many);
    }
};

QTEST_MAIN(TestMonsterLookups)
#include "test_monsterlookups.moc"
