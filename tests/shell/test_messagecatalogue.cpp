#include "ScriptedDialogs.h"
#include "shell/Messages.h"
#include "store/table/TMatrix.h"

#include <QTest>

#include <climits>

// The numbered messages, shown through showError. The three composed texts read the row behind
// the last row of their own table, so each table of the fixture holds something different.
class TestMessageCatalogue : public QObject {
    Q_OBJECT

    static void fillSpare(TMatrix& table, int last, const QByteArrayList& fields) {
        while (table.last() < last)
            table.append();
        for (int c = 0; c < fields.size(); ++c)
            table.setCell(last + 1, c + 1, fields[c]);
    }

    // A spare row of the kind's table filled with fields that name the kind, so each composed
    // text shows it read its own table.
    static void fillSpares(Workspace& ws) {
        fillSpare(ws.mobs.tableWhileReading(), 3, {"977", "ABC", "Abc", "tail"});
        fillSpare(ws.items.tableWhileReading(), -1, {});
        fillSpare(ws.skills.tableWhileReading(), 1, {"\xe9t\xe9", "1002", "a b", "tail"});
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
        Workspace ws;
        fillSpares(ws);
        ScriptedDialogs dialogs;
        Messages messages(dialogs, ws);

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
        Workspace ws;
        TMatrix& table = ws.db(info.kind).tableWhileReading();
        QByteArrayList fields;
        for (int c = 1; c < info.columns(); ++c)
            fields.append(QByteArray(info.cliName) + QByteArray::number(c));
        fillSpare(table, 0, fields);
        ScriptedDialogs dialogs;
        const Messages messages(dialogs, ws);

        QCOMPARE(
            messages.text(alreadyLoadedMessage(info.kind)),
            QStringLiteral("Sorry, %1 database is already loaded.").arg(QLatin1String(info.noun)));
        const QString name = QLatin1String(info.cliName);
        QCOMPARE(messages.text(corruptLineMessage(info.kind), LineInFile{7, "x.txt"}),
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
