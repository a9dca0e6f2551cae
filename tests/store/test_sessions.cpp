// Whole editing sessions against a simple model: random commands across the three databases
// (loads, unloads, edits, undo and redo, saves that succeed, fail or are cancelled, encodings,
// other default files), compared after every command. A difference names the seed that repeats
// it; bench/session_soak runs the long sessions.
#include "RandomSession.h"

#include <QTemporaryDir>
#include <QTest>

class TestSessions : public QObject {
    Q_OBJECT

private slots:
    void sessionsMatchTheModel_data() {
        QTest::addColumn<quint32>("seed");
        for (quint32 seed = 1; seed <= 25; ++seed)
            QTest::addRow("seed %u", seed) << seed;
    }
    void sessionsMatchTheModel() {
        QFETCH(quint32, seed);
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        RandomSession session(seed, dir.path());
        for (int command = 1; command <= 400; ++command) {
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

QTEST_GUILESS_MAIN(TestSessions)
#include "test_sessions.moc"
