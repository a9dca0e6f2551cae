#include "ScriptedDialogs.h"
#include "shell/Messages.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <functional>

#include <climits>

// The numbered messages, shown through showError. The composed texts read the row behind the last
// row of their own table, the line its reader holds when it meets a corrupted one, so each table
// of the fixture holds something different.
class TestMessageCatalogue : public QObject {
    Q_OBJECT

    // Reads a file of these lines and then one with too many fields, calling whileHeld each time
    // the reader reports a corrupted line (the last time, it holds that one).
    static void read(Database& db, const QString& path, const QByteArray& lines,
                     const QByteArray& corrupted, const std::function<void()>& whileHeld) {
        QFile file(path);
        const QByteArray contents = lines + corrupted + QByteArray(60, ',') + "\r\n";
        QVERIFY(file.open(QIODevice::WriteOnly) && file.write(contents) == contents.size());
        file.close();
        db.setPath(FilePath::fromUser(path));
        db.load([&](qint64) {
            whileHeld();
            return false;
        });
    }

private slots:
    void showsText_data() {
        QTest::addColumn<int>("number");
        QTest::addColumn<QString>("text");
        const QString missing =
            QStringLiteral("Sorry... WTF have you done? This error DOES NOT EXIST!!!");
        const QString corrupted = QStringLiteral("Sorry, looks like this line is corrupted.\r\r");

        QTest::newRow("1") << 1 << QStringLiteral("Sorry, this function is not implemented yet.");
        QTest::newRow("2") << 2 << QStringLiteral("Sorry, monster database is already loaded.");
        QTest::newRow("3") << 3 << QStringLiteral("Sorry, item database is already loaded.");
        QTest::newRow("4") << 4
                           << QStringLiteral("Sorry, it seems that your settings are corrupted. "
                                             "Please restart this program.");
        QTest::newRow("11") << 11 << QStringLiteral("Sorry, default file does not exist.");
        QTest::newRow("13") << 13
                            << QStringLiteral("Sorry, monster skill database is already loaded.");
        QTest::newRow("14 asked by nothing")
            << 14 << QStringLiteral("Sorry, you have to enter BOTH account ID and account name.");
        QTest::newRow("20") << 20
                            << QStringLiteral(
                                   "Please note that editing this value may be dangerous.");
        QTest::newRow("24")
            << 24
            << QStringLiteral("Sorry, load monster skill database first. And buy me a beer too.");
        QTest::newRow("25 in one paragraph")
            << 25
            << QStringLiteral(
                   "Sorry, I am just too tired with apologizing already. Use your head, what do "
                   "you want to sort anyway? Load the goddamnit monster skill database first, "
                   "you maggot.");
        for (int n : {0, -1, 12, 15, 16, 26, INT_MIN, INT_MAX})
            QTest::newRow(qPrintable(QStringLiteral("%1 has no entry").arg(n))) << n << missing;

        QTest::newRow("19 monster table, row 4")
            << 19 << corrupted + QStringLiteral("Line number: 4\r977, ABC, Abc,...");
        QTest::newRow("17 item table, first record, empty fields")
            << 17 << corrupted + QStringLiteral("Line number: 0\r, , ,...");
        QTest::newRow("18 skill table, bytes decoded")
            << 18 << corrupted + QStringLiteral("Line number: 2\r\u00e9t\u00e9, 1002, a b,...");
    }
    void showsText() {
        QFETCH(int, number);
        QFETCH(QString, text);
        QTemporaryDir dir;
        Workspace ws;
        ScriptedDialogs dialogs;
        Messages messages(dialogs, ws);
        const auto showIfCorruptOf = [&](DbKind kind) {
            return [&, kind] {
                if (corruptLineMessage(kind) == Message(number))
                    messages.showError(Message(number));
            };
        };

        // Each reader shows its message at its own corrupted line; the item table is not loaded.
        read(ws.skills, dir.filePath(QStringLiteral("skill_db.txt")), "1\r\n2\r\n",
             "\xe9t\xe9,1002,a b,tail", showIfCorruptOf(DbKind::Skill));
        read(ws.mobs, dir.filePath(QStringLiteral("mob_db.txt")), "1\r\n2\r\n3\r\n4\r\n",
             "977,ABC,Abc,tail", showIfCorruptOf(DbKind::Mob));
        if (dialogs.shown.isEmpty())
            messages.showError(Message(number));

        QCOMPARE(dialogs.shown.size(), 1);
        QCOMPARE(dialogs.shown[0].kind, ScriptedDialogs::Kind::Message);
        QCOMPARE(dialogs.shown[0].text, text);
    }

    // Every kind of the table has its two messages composed, from its own noun and its own
    // table, and neither number is taken by a message of the catalogue's own.
    void composesEveryKindsMessages_data() {
        QTest::addColumn<int>("kind");
        for (const KindInfo& info : DbKinds)
            QTest::newRow(info.cliName) << int(info.kind);
    }
    void composesEveryKindsMessages() {
        QFETCH(int, kind);
        const KindInfo& info = kindInfo(DbKind(kind));
        QTemporaryDir dir;
        Workspace ws;
        QByteArrayList fields;
        // The last two in braces, as the scripts of a kind that has them must be to end the line.
        for (int c = 1; c < info.columns(); ++c) {
            const QByteArray field = QByteArray(info.cliName) + QByteArray::number(c);
            fields.append(c + 2 >= info.columns() ? '{' + field + '}' : field);
        }
        ScriptedDialogs dialogs;
        const Messages messages(dialogs, ws);
        QString composed;
        read(ws.db(info.kind), dir.filePath(QLatin1String(info.fileName)), "0\r\n",
             fields.join(','), [&] {
                 composed = messages.text(corruptLineMessage(info.kind), LineInFile{7, "x.txt"});
             });

        QCOMPARE(
            messages.text(alreadyLoadedMessage(info.kind)),
            QStringLiteral("Sorry, %1 database is already loaded.").arg(QLatin1String(info.noun)));
        const QString name = QLatin1String(info.cliName);
        QCOMPARE(composed,
                 QStringLiteral("Sorry, looks like this line is corrupted.\r\rLine number: 7 of "
                                "x.txt (record 1)\r") +
                     name + QStringLiteral("1, ") + name + QStringLiteral("2, ") + name +
                     QStringLiteral("3,..."));
        // A kind's number that the catalogue gave a text of its own would hide that text.
        QVERIFY(!hasFixedText(alreadyLoadedMessage(info.kind)));
        QVERIFY(!hasFixedText(corruptLineMessage(info.kind)));
    }
};

QTEST_GUILESS_MAIN(TestMessageCatalogue)
#include "test_messagecatalogue.moc"
