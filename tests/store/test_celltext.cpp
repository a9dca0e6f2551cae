/*
 * Checks how cell bytes become text and go back to bytes. Decoding takes bytes as UTF-8 where they
 * are valid UTF-8 and as Windows-1252 otherwise; storing edited text keeps the encoding of the
 * original bytes as long as it can hold the new text. The last test builds a matcher from typed
 * text and runs both of its stages, the row signature and the cell comparison, on each stored
 * form.
 */
#include "store/index/RowSignatures.h"
#include "store/query/CellMatcher.h"
#include "store/text/CellText.h"

#include <QTest>

class TestCellText : public QObject {
    Q_OBJECT
private slots:
    void decodes_data() {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("text");
        QTest::newRow("ascii") << QByteArray("Mossling") << QStringLiteral("Mossling");
        QTest::newRow("utf8") << QByteArray("K\xc3\xb6nig") << QStringLiteral("K\u00f6nig");
        QTest::newRow("cp1252") << QByteArray("K\xf6nig \x80")
                                << QStringLiteral("K\u00f6nig \u20ac");
        // Windows-1252 gives 0x81 no character. It decodes to the code point of the same number,
        // so the byte can still be written back.
        QTest::newRow("undefined byte") << QByteArray("\x81") << QStringLiteral("\u0081");
    }
    void decodes() {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, text);
        QCOMPARE(decodeCell(bytes), text);
    }

    void everyByteRoundTripsThroughWindows1252() {
        QByteArray all;
        for (int b = 1; b < 256; ++b)
            all.append(char(b));
        // In this sequence 0x80 follows 0x7f, a continuation byte with no lead byte before it, so
        // the whole is not valid UTF-8.
        QCOMPARE(encodingOf(all), TextEncoding::Windows1252);
        QCOMPARE(storedCell(all, decodeCell(all)), all);
        QCOMPARE(*encodeCell(decodeCell(all), TextEncoding::Windows1252), all);
    }

    void storesEditedText_data() {
        QTest::addColumn<QByteArray>("original");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QByteArray>("stored");
        QTest::newRow("unchanged cp1252")
            << QByteArray("\xe9t\xe9") << QStringLiteral("\u00e9t\u00e9")
            << QByteArray("\xe9t\xe9");
        QTest::newRow("edited cp1252 stays cp1252")
            << QByteArray("\xe9t\xe9") << QStringLiteral("\u00e9t\u00e9!")
            << QByteArray("\xe9t\xe9!");
        // U+4E2D has no Windows-1252 byte, so the cell changes to UTF-8 and takes three bytes.
        QTest::newRow("cp1252 cannot hold it")
            << QByteArray("\xe9") << QStringLiteral("\u4e2d") << QByteArray("\xe4\xb8\xad");
        QTest::newRow("utf8 edited") << QByteArray("\xc3\xa9") << QStringLiteral("\u00e9\u00e9")
                                     << QByteArray("\xc3\xa9\xc3\xa9");
        // Empty bytes show no encoding to keep, so the new text is stored as UTF-8.
        QTest::newRow("empty gets utf8")
            << QByteArray() << QStringLiteral("\u00e9") << QByteArray("\xc3\xa9");
    }
    void storesEditedText() {
        QFETCH(QByteArray, original);
        QFETCH(QString, text);
        QFETCH(QByteArray, stored);
        QCOMPARE(storedCell(original, text), stored);
    }

    // A search for typed text finds a cell stored as UTF-8 and one stored as Windows-1252, both
    // past the signature check and by the cell itself; other bytes neither.
    void matcherFindsEitherStoredForm_data() {
        QTest::addColumn<QByteArray>("cell");
        QTest::addColumn<bool>("found");
        QTest::newRow("utf8") << QByteArray("Caf\xc3\xa9") << true;
        QTest::newRow("cp1252") << QByteArray("Caf\xe9") << true;
        QTest::newRow("other") << QByteArray("Cafe") << false;
    }
    void matcherFindsEitherStoredForm() {
        QFETCH(QByteArray, cell);
        QFETCH(bool, found);
        const CellMatcher matcher(QStringLiteral("Caf\u00e9"));
        // A row's signature joins the bits of its cells; the second cell makes sure that foreign
        // bits do not hide the match.
        const quint64 signature = RowSignatures::bitsOf(cell) | RowSignatures::bitsOf("3001");
        // For "Cafe" it is enough that one stage refuses, since the signature only says that a
        // match is possible.
        QCOMPARE(matcher.mayMatchAny(signature) && matcher.matches(cell), found);
    }
};

QTEST_APPLESS_MAIN(TestCellText)
#include "test_celltext.moc"
