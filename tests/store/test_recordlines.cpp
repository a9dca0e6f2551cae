// The file line of each record, found by a second pass over the bytes the reader read.
#include "store/format/DbFiles.h"
#include "store/format/RecordLines.h"
#include "store/io/RuntimeErrors.h"
#include "store/table/TMatrix.h"

#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>

class TestRecordLines : public QObject {
    Q_OBJECT

private slots:
    void linesOfRecords_data() {
        QTest::addColumn<QByteArray>("contents");
        QTest::addColumn<QList<qint64>>("lines");
        QTest::newRow("empty") << QByteArray() << QList<qint64>{};
        QTest::newRow("empty lines and comments skipped")
            << QByteArray("//c\r\n\r\na\r\n\nb") << QList<qint64>{3, 5};
        QTest::newRow("a lone CR is dropped, not a line end")
            << QByteArray("a\rb\n\r\n\r\r\n\r//c\nd") << QList<qint64>{1, 5};
        QTest::newRow("byte 26 inside a line ends the line only")
            << QByteArray("a\x1a\n\nb\x1a,c\nd") << QList<qint64>{1, 3, 4};
        QTest::newRow("byte 26 at a line's start ends the text")
            << QByteArray("a\n\r\x1a\nb\n") << QList<qint64>{1};
        QTest::newRow("one slash and an indented comment are records")
            << QByteArray("/\n //x\n/\x1a/\n") << QList<qint64>{1, 2, 3};
    }
    void linesOfRecords() {
        QFETCH(QByteArray, contents);
        QFETCH(QList<qint64>, lines);
        const std::vector<qint64> found = RecordLines::of(contents);
        QCOMPARE(QList<qint64>(found.begin(), found.end()), lines);
    }

    // Random bytes rich in line breaks, CRs, byte 26 and slashes, fed in random pieces: the pass
    // finds as many records as the reader, and the lines the reader reports for corrupted lines.
    void agreesWithTheReader() {
        QRandomGenerator rng(13);
        // Every other round is rich in commas, so that lines have too many fields.
        const QByteArray alphabets[] = {QByteArray("\n\r\x1a/,,a{} "),
                                        QByteArray("\n\r\x1a/,,,,,,,,,,,,,,,,,,,,,,,,,,,,,,}{a")};
        int corruptLines = 0;
        for (int round = 0; round < 1000; ++round) {
            const QByteArray& alphabet = alphabets[round % 2];
            QByteArray bytes;
            const int n = int(rng.bounded(round % 2 ? 400 : 60));
            for (int i = 0; i < n; ++i)
                bytes += alphabet[rng.bounded(int(alphabet.size()))];
            const DbKind kind = DbKind(rng.bounded(3));
            TMatrix t(kindInfo(kind).columns());
            QList<QPair<int, qint64>> corrupt;
            const ReadResult read = ReadDb(kind, t, bytes, [&](qint64 line) {
                corrupt << qMakePair(t.last() + 1, line);
                return true;
            });

            RecordLines pass(read.crLineEnds);
            for (qsizetype at = 0; at < bytes.size();) {
                const qsizetype piece = qMin(bytes.size() - at, qsizetype(rng.bounded(1, 8)));
                pass.feed(QByteArrayView(bytes).sliced(at, piece));
                at += piece;
            }
            pass.finish();
            QCOMPARE(qsizetype(pass.lines().size()), qsizetype(t.last() + 1));
            for (const auto& [row, line] : corrupt)
                QCOMPARE(lineOfRecord(pass.lines(), row), line);
            corruptLines += int(corrupt.size());
        }
        QVERIFY(corruptLines > 150);
    }

    void readsFiles() {
        QTemporaryDir dir;
        const QString path = dir.filePath("m.txt");
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        // Records on lines 1 and 1,500,002: the second lies beyond the first read piece.
        f.write("a\n" + QByteArray(1500000, '\n') + "b");
        f.close();
        const std::vector<qint64> lines = RecordLines::ofFile(FilePath::fromUser(path));
        QCOMPARE(QList<qint64>(lines.begin(), lines.end()), (QList<qint64>{1, 1500002}));
        QVERIFY_THROWS_EXCEPTION(EInOutError,
                                 RecordLines::ofFile(FilePath::fromUser(dir.filePath("none.txt"))));
    }
};

QTEST_GUILESS_MAIN(TestRecordLines)
#include "test_recordlines.moc"
