// Encodings: the guess from a file's bytes, and cells shown and stored through a table's encoding.
#include "store/format/DbFiles.h"
#include "store/query/CellMatcher.h"
#include "store/table/TMatrix.h"
#include "store/text/CellText.h"
#include "store/text/TextEncoding.h"

#include <QFile>
#include <QStringDecoder>
#include <QStringEncoder>
#include <QTest>

class TestTextEncoding : public QObject {
    Q_OBJECT

private slots:
    // Every codec is there in this Qt build (it takes them from ICU).
    void codecsExist() {
#ifdef Q_OS_WIN
        QSKIP("Qt for Windows is built without ICU here: the system's code pages convert, which "
              "the tests below go through");
#endif
        for (TextEncoding e : AllTextEncodings) {
            if (const char* name = codecName(e)) {
                QVERIFY2(QStringDecoder(name).isValid(), name);
                QVERIFY2(QStringEncoder(name).isValid(), name);
            }
        }
    }

    // Files made with iconv (encodings/make-samples.sh): names as server files hold them, with
    // the symbols that make simple scores take Japanese for Chinese. A few short names can be
    // read several ways: they show as Windows-1252 until the user chooses.
    void detectsTheEncoding_data() {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<int>("encoding");
        QTest::newRow("ASCII") << QByteArray("1001,Mossling,5\n") << int(TextEncoding::Utf8);
        QTest::newRow("UTF-8") << QByteArray("1001,K\xC3\xB6nig,\xE3\x83\x9D\n")
                               << int(TextEncoding::Utf8);
        const struct {
            const char* file;
            TextEncoding encoding;
        } samples[] = {
            {"ja-symbols", TextEncoding::ShiftJis},
            {"ja-one-symbol", TextEncoding::ShiftJis},
            {"ja-skills", TextEncoding::ShiftJis},
            {"korean", TextEncoding::EucKr},
            {"chinese-simplified", TextEncoding::Gb18030},
            {"chinese-traditional", TextEncoding::Big5},
            {"western", TextEncoding::Windows1252},
            {"mixed", TextEncoding::Windows1252},
            {"short-japanese", TextEncoding::Windows1252},
            {"short-korean", TextEncoding::Windows1252},
            {"short-chinese", TextEncoding::Windows1252},
            {"short-western", TextEncoding::Windows1252},
        };
        for (const auto& sample : samples) {
            QFile file(QStringLiteral(ENCODING_SAMPLES "/%1.txt").arg(QLatin1String(sample.file)));
            QVERIFY2(file.open(QIODevice::ReadOnly), sample.file);
            QTest::newRow(sample.file) << file.readAll() << int(sample.encoding);
        }
        // Bytes no encoding offered reads without error: the fallback, never a failure.
        QTest::newRow("bytes no East Asian text has")
            << QByteArray("1,\xA9 2024 \xB1 5\n2,\xFF\xFE\xFD\n") << int(TextEncoding::Windows1252);
    }
    void detectsTheEncoding() {
        QFETCH(QByteArray, bytes);
        QFETCH(int, encoding);
        QCOMPARE(int(detectEncoding(bytes)), encoding);
        // The reader sets it on the table.
        TMatrix t(18);
        ReadDb(DbKind::Skill, t, bytes);
        QCOMPARE(int(t.encoding()), encoding);
    }

    void decodesAndStoresInTheTableEncoding_data() {
        QTest::addColumn<int>("encoding");
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("text");
        QTest::newRow("Shift-JIS")
            << int(TextEncoding::ShiftJis) << QByteArray("\x83|\x81[\x83V\x83\x87\x83\x93")
            << QStringLiteral("\u30DD\u30FC\u30B7\u30E7\u30F3");
        QTest::newRow("EUC-KR") << int(TextEncoding::EucKr) << QByteArray("\xC6\xF7\xBC\xC7")
                                << QStringLiteral("\uD3EC\uC158");
        QTest::newRow("GB18030") << int(TextEncoding::Gb18030) << QByteArray("\xD2\xA9\xCB\xAE")
                                 << QStringLiteral("\u836F\u6C34");
        QTest::newRow("Big5") << int(TextEncoding::Big5) << QByteArray("\xC3\xC4\xA4\xF4")
                              << QStringLiteral("\u85E5\u6C34");
        QTest::newRow("Windows-1252") << int(TextEncoding::Windows1252) << QByteArray("K\xF6nig")
                                      << QStringLiteral("K\u00F6nig");
    }
    void decodesAndStoresInTheTableEncoding() {
        QFETCH(int, encoding);
        QFETCH(QByteArray, bytes);
        QFETCH(QString, text);
        const TextEncoding e = TextEncoding(encoding);
        QCOMPARE(decodeCell(bytes, e), text);
        // Unchanged text keeps the cell's bytes; changed text goes into the table's encoding.
        QCOMPARE(storedCell(bytes, text, e), std::optional<QByteArray>(bytes));
        QCOMPARE(storedCell(QByteArray(), text, e), std::optional<QByteArray>(bytes));
        QCOMPARE(storedCell("x", text + "1", e), std::optional<QByteArray>(bytes + "1"));
        const CellMatcher matcher(text, e);
        QVERIFY(matcher.matches(bytes));
        QVERIFY(!matcher.matches(text.toUtf8()) || !isWholeTable(e));
    }

    // A character the table's encoding cannot hold is refused; cells that read one by one fall
    // back to UTF-8 as before.
    void refusesWhatTheEncodingCannotHold() {
        const QString euro = QStringLiteral("5\u20AC");
        // (Windows' code page 949 has the euro sign, which EUC-KR lacks; neither has Thai.)
        QCOMPARE(storedCell("x", QStringLiteral("5\u0E01"), TextEncoding::EucKr), std::nullopt);
        QCOMPARE(storedCell("x", QStringLiteral("\uD3EC"), TextEncoding::ShiftJis), std::nullopt);
        QCOMPARE(storedCell("x", QStringLiteral("\u4E2D"), TextEncoding::Windows1252),
                 std::optional<QByteArray>("\xE4\xB8\xAD"));
        QCOMPARE(storedCell("x", euro, TextEncoding::Windows1252),
                 std::optional<QByteArray>("5\x80"));
        // Windows-1252 bytes that would read back as UTF-8 are stored as UTF-8 instead.
        QCOMPARE(storedCell("x", QStringLiteral("\u00C3\u00A9"), TextEncoding::Windows1252),
                 std::optional<QByteArray>("\xC3\x83\xC2\xA9"));
    }

    // Reading and writing an East Asian file with no edit gives back its bytes.
    void legacyFilesComeBackIdentical() {
        const QByteArray file = "// \x83\x81\x83\x82\r\n1,\x83|\x81[\x83V\x83\x87\x83\x93,\x8C\x95"
                                "\x8Em,,,,,,,,,,,,,,\r\n";
        TMatrix t(18);
        ReadDb(DbKind::Skill, t, file);
        QCOMPARE(t.encoding(), TextEncoding::ShiftJis);
        QCOMPARE(WriteDb(DbKind::Skill, t), file);
        t.setEncoding(TextEncoding::Big5); // the user's choice changes no byte
        QCOMPARE(WriteDb(DbKind::Skill, t), file);
    }
};

QTEST_APPLESS_MAIN(TestTextEncoding)
#include "test_textencoding.moc"
