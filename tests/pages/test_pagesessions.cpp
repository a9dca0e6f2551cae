// Whole editing sessions through the main window against a simple model: random commands on the
// Monsters and Items pages (their buttons and boxes, filters typed and cleared, a table cell,
// Replace and Change selected, undo and redo, loads, unloads and saves), compared after every
// command with the records, the saved bytes, what the lists, counters and boxes show and the
// boxes shown. A difference names the seed and the command that repeat it; bench/page_soak runs
// the long sessions.
#include "PageSession.h"

#include <QTest>

class TestPageSessions : public QObject {
    Q_OBJECT

private slots:
    void sessionsMatchTheModel_data() {
        QTest::addColumn<quint32>("seed");
        for (quint32 seed = 1; seed <= 6; ++seed)
            QTest::addRow("seed %u", seed) << seed;
    }
    void sessionsMatchTheModel() {
        QFETCH(quint32, seed);
        PageSession session(seed, {});
        for (int command = 1; command <= 150; ++command) {
            const QString difference = session.step();
            if (!difference.isEmpty()) {
                const QStringList& log = session.log();
                QFAIL(qPrintable(QStringLiteral("seed %1, command %2: %3\nthe last commands:\n%4")
                                     .arg(seed)
                                     .arg(command)
                                     .arg(difference, log.mid(log.size() - 12).join('\n'))));
            }
        }
    }
};

QTEST_MAIN(TestPageSessions)
#include "test_pagesessions.moc"
