// Real server files in the editor: legacy encodings shown right and overridable, a flood of
// corrupted lines that can be stopped, boxes that cut nothing.
#include "PageTestKit.h"

#include "store/format/DbFiles.h"

#include <QAction>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>

using namespace PageTestKit;
using DbFixtures::mob;

class TestLegacyFiles : public QObject {
    Q_OBJECT

    std::unique_ptr<AppHarness> app;

    void click(const char* name) {
        QTest::mouseClick(app->find<QPushButton>(QLatin1String(name)), Qt::LeftButton);
    }
    CellEdit* edit(const char* name) { return app->find<CellEdit>(QLatin1String(name)); }
    RecordListView* monsters() { return app->find<RecordListView>(QStringLiteral("MonsterList")); }

private slots:
    void init() {
        app = std::make_unique<AppHarness>();
        QVERIFY(app->start());
    }
    void cleanup() { app.reset(); }

    // A Shift-JIS file shows its names as Japanese; Options -> Encoding shows them otherwise
    // without changing a byte; a character the encoding cannot hold is refused.
    void encodingShownAndOverridden() {
        // "Slime" and "Goblin" in katakana, Shift-JIS.
        const QByteArray slime = "\x83X\x83\x89\x83"
                                 "C\x83\x80";
        const QByteArray goblin = "\x83S\x83u\x83\x8A\x83\x93";
        const QString path =
            loadMonsters(*app, {mob("1001", "SLIME", slime), mob("1002", "GOB", goblin)});
        QCOMPARE(entries(monsters()), (QStringList{QStringLiteral("\u30b9\u30e9\u30a4\u30e0,0"),
                                                   QStringLiteral("\u30b4\u30d6\u30ea\u30f3,1")}));
        QCOMPARE(edit("mobName")->text(), QStringLiteral("\u30b9\u30e9\u30a4\u30e0"));

        auto* menu = app->find<QMenu>(QStringLiteral("Encoding1"));
        QVERIFY(menu);
        emit menu->aboutToShow();
        QVERIFY(app->find<QAction>(QStringLiteral("EncodingShiftJIS"))->isChecked());
        app->find<QAction>(QStringLiteral("EncodingWindows1252"))->trigger();
        QCOMPARE(entries(monsters()).first(),
                 QStringLiteral("\u0192X\u0192\u2030\u0192C\u0192\u20ac,0"));
        app->find<QAction>(QStringLiteral("EncodingShiftJIS"))->trigger();
        QCOMPARE(edit("mobName")->text(), QStringLiteral("\u30b9\u30e9\u30a4\u30e0"));

        // Unchanged boxes keep their bytes; changed text goes into Shift-JIS.
        edit("mobName")->setText(QStringLiteral("\u30b9\u30e9\u30a4\u30e0\u30ad\u30f3\u30b0"));
        click("B_UpdateMonster");
        QCOMPARE(app->form().workspace().mobs.table().cell(0, 3),
                 QByteArrayView(slime + "\x83L\x83\x93\x83O"));
        edit("mobName")->setText(QStringLiteral("Sl\u00efme"));
        click("B_UpdateMonster");
        QCOMPARE(app->dialogs().messages(),
                 QStringList{QStringLiteral("The field \"Name\" cannot be stored: it holds a "
                                            "character that the database's encoding cannot hold. "
                                            "Nothing was changed.")});
        app->trigger(QStringLiteral("T1"));
        QCOMPARE(readFile(path),
                 DbFixtures::file({mob("1001", "SLIME", slime + "\x83L\x83\x93\x83O"),
                                   mob("1002", "GOB", goblin)}));
    }

    // Every path that turns typed text into bytes refuses a character the file's encoding
    // cannot hold, naming the field, and stores nothing: Add and Add to drop as Update does.
    void everyPathRefusesWhatTheEncodingCannotHold() {
        const QByteArray slime = "\x83X\x83\x89\x83"
                                 "C\x83\x80";
        loadMonsters(*app, {mob("1001", "SLIME", slime), mob("1002", "GOB", slime)});
        QCOMPARE(app->form().workspace().mobs.encoding(), TextEncoding::ShiftJis);
        const QByteArray before = WriteDb(DbKind::Mob, app->form().workspace().mobs.table());
        app->dialogs().answerPrompt(QStringLiteral("1003"));
        app->dialogs().answerPrompt(QStringLiteral("NEW\u00e9"));
        click("B_AddMonster");
        showPage(*app, 2);
        app->find<QComboBox>(QStringLiteral("C_Mob"))->setEditText(QStringLiteral("SLIME"));
        app->find<QLineEdit>(QStringLiteral("C_Per"))->setText(QStringLiteral("5\u00e9"));
        click("B_AddToDrop");
        const QString refused = QStringLiteral("The field \"%1\" cannot be stored: it holds a "
                                               "character that the database's encoding cannot "
                                               "hold. Nothing was changed.");
        QCOMPARE(app->dialogs().messages(), (QStringList{refused.arg(QStringLiteral("DB Name")),
                                                         refused.arg(QStringLiteral("Drop 1 %"))}));
        QCOMPARE(WriteDb(DbKind::Mob, app->form().workspace().mobs.table()), before);
        QVERIFY(!app->form().workspace().history.canUndo());
    }

    // A wrong file costs two key presses: the box's second button stops the reports, and one
    // message says how many more there were.
    void aFloodOfCorruptedLinesCanBeStopped() {
        QList<QByteArray> lines;
        for (int i = 0; i < 30; ++i)
            lines.append(mob(QByteArray::number(1000 + i), "M" + QByteArray::number(i), "m") +
                         ",extra");
        app->dialogs().stopAfter = 2;
        loadMonsters(*app, lines);
        const QStringList shown = app->dialogs().messages();
        QCOMPARE(shown.size(), 3);
        QVERIFY(shown[0].startsWith(QStringLiteral("Sorry, looks like this line is corrupted.")));
        QCOMPARE(app->dialogs().shown[1].caption, QStringLiteral("Stop these messages"));
        QVERIFY2(shown[2].startsWith(QStringLiteral("28 more lines of ")), qPrintable(shown[2]));
        QVERIFY(shown[2].contains(QStringLiteral("tarnwick-db check mob")));
        QCOMPARE(app->form().workspace().mobs.last(), 29);
        QCOMPARE(app->form().workspace().mobs.corruptRows().size(), size_t(30));
    }

    // No box cuts a field: a script longer than a line edit's usual limit is stored back whole.
    void aLongFieldIsNotCut() {
        const QByteArray name(40000, 'n');
        loadMonsters(*app, {mob("1001", "LONG", name)});
        QCOMPARE(edit("mobName")->text().size(), 40000);
        edit("mobLV")->setText(QStringLiteral("7"));
        click("B_UpdateMonster");
        QCOMPARE(app->form().workspace().mobs.table().cell(0, 3).size(), 40000);
    }
};

QTEST_MAIN(TestLegacyFiles)
#include "test_legacyfiles.moc"
