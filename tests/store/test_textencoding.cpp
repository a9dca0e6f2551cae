// Encodings: the guess from a file's bytes, and cells shown and stored through a table's encoding.
#include "store/CellText.h"
#include "store/DbFiles.h"
#include "store/TMatrix.h"
#include "store/TextEncoding.h"

#include <QStringDecoder>
#include <QStringEncoder>
#include <QTest>

class TestTextEncoding : public QObject {
    Q_OBJECT

private slots:
    // Every codec is there in this Qt build (it takes them from ICU).
    void codecsExist() {
        for (TextEncoding e : AllTextEncodings) {
            if (const char* name = codecName(e)) {
                QVERIFY2(QStringDecoder(name).isValid(), name);
                QVERIFY2(QStringEncoder(name).isValid(), name);
            }
        }
    }

    // Short samples of names as real files hold them: one record line each.
    void detectsTheEncoding_data() {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<int>("encoding");
        QTest::newRow("ASCII") << QByteArray("1001,Mossling,5\n") << int(TextEncoding::Utf8);
        QTest::newRow("UTF-8") << QByteArray("1001,K\xC3\xB6nig,\xE3\x83\x9D\n")
                               << int(TextEncoding::Utf8);
        QTest::newRow("Shift-JIS names")
            << QByteArray("1001,\x83|\x81[\x83V\x83\x87\x83\x93,\x8C\x95\x8Em,\x83X\x83\x89\x83"
                          "C\x83\x80,\x90\xD4\x82\xA2\x96\xF2,5\n")
            << int(TextEncoding::ShiftJis);
        QTest::newRow("Shift-JIS katakana only")
            << QByteArray("1001,\x83|\x83\x8A\x83\x93,\x83\x8B\x83i\x83"
                          "e\x83"
                          "B\x83"
                          "b\x83N,5\n")
            << int(TextEncoding::ShiftJis);
        QTest::newRow("EUC-KR names")
            << QByteArray("1001,\xC6\xF7\xBC\xC7,\xB0\xCB\xBB\xE7,\xBD\xBD\xB6\xF3\xC0\xD3,"
                          "\xBB\xA1\xB0\xA3 \xB9\xB0\xBE\xE0,5\n")
            << int(TextEncoding::EucKr);
        QTest::newRow("EUC-KR one word")
            << QByteArray("1001,\xC6\xF7\xB8\xB5,5\n") << int(TextEncoding::EucKr);
        QTest::newRow("GBK names")
            << QByteArray("1001,\xD2\xA9\xCB\xAE,\xBD\xA3\xCA\xBF,\xCA\xB7\xC0\xB3\xC4\xB7,"
                          "\xBA\xEC\xC9\xAB\xD2\xA9\xCB\xAE,5\n")
            << int(TextEncoding::Gb18030);
        // Its bytes are also two Hangul syllables: the tie goes to EUC-KR (the user overrides).
        QTest::newRow("GBK word that is Hangul too")
            << QByteArray("1001,\xB2\xA8\xC0\xFB,5\n") << int(TextEncoding::EucKr);
        QTest::newRow("GBK one word")
            << QByteArray("1001,\xD6\xD0\xCE\xC4,5\n") << int(TextEncoding::Gb18030);
        QTest::newRow("Big5 names")
            << QByteArray("1001,\xC3\xC4\xA4\xF4,\xBC"
                          "C\xA4h,\xA5v\xB5\xDC\xA9i,\xAC\xF5\xA6\xE2\xC3\xC4\xA4\xF4,5\n")
            << int(TextEncoding::Big5);
        QTest::newRow("Big5 one word")
            << QByteArray("1001,\xAAi\xA7Q\xA4\xFD,5\n") << int(TextEncoding::Big5);
        QTest::newRow("Windows-1252 names") << QByteArray("1001,\xC9p\xE9"
                                                          "e,K\xF6nig,Fa\xE7"
                                                          "ade,\x8Cuvre,5\n")
                                            << int(TextEncoding::Windows1252);
        QTest::newRow("Windows-1252 one letter")
            << QByteArray("1001,caf\xE9,5\n") << int(TextEncoding::Windows1252);
        // UTF-8 lines beside Windows-1252 ones: the cells show right one by one.
        QTest::newRow("mixing UTF-8 and Windows-1252")
            << QByteArray("1,K\xC3\xB6nig\n2,K\xF6nig\n3,x\n") << int(TextEncoding::Windows1252);
        QTest::newRow("mixing UTF-8 and Shift-JIS")
            << QByteArray("1,\xE3\x83\x9D\xE3\x83\xAA\xE3\x83\xB3\n2,\x83|\x83\x8A\x83\x93\n")
            << int(TextEncoding::Windows1252);
        QTest::newRow("symbols no East Asian text has")
            << QByteArray("1,\xA9 2024 \xB1 5\n") << int(TextEncoding::Windows1252);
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
        QCOMPARE(storedCell("x", euro, TextEncoding::EucKr), std::nullopt);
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
