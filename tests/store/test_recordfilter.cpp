// The filter of the record lists: its words and field tests as a table of queries and the
// sample monsters they match, and the errors of queries that cannot be read.
#include "store/KindFields.h"
#include "store/DbFiles.h"
#include "store/RecordFilter.h"
#include "store/TMatrix.h"

#include <QTest>

namespace {

// The IDs of the sample monsters a query matches, in file order.
QStringList matching(const TMatrix& table, const RecordFilter& filter) {
    QStringList ids;
    for (int r = 0; r <= table.last(); ++r) {
        if (filter.matches(table, r))
            ids.append(QString::fromLatin1(table.cell(r, 1).toByteArray()));
    }
    return ids;
}

} // namespace

class TestRecordFilter : public QObject {
    Q_OBJECT

    TMatrix samples{kindInfo(DbKind::Mob).columns()};
    const std::vector<FilterField> fields = filterFields(DbKind::Mob);

private slots:
    void initTestCase() {
        LoadDb(DbKind::Mob, samples, FilePath::fromUser(SAMPLES_DIR "/mob_db.txt"));
    }

    void queriesMatchTheirRecords_data() {
        QTest::addColumn<QString>("query");
        QTest::addColumn<QStringList>("ids");
        QTest::newRow("a word, any case, in any field") << "rudmar" << QStringList{"3002"};
        QTest::newRow("a word inside names") << "TLE" << QStringList{"3003", "3031", "3039"};
        QTest::newRow("two words must both occur") << "wisp lo" << QStringList{"3017"};
        QTest::newRow("number above") << "Level>95" << QStringList{"3008", "3011", "3023", "3032"};
        QTest::newRow("number at most, caption any case")
            << "level<=3" << QStringList{"3013", "3015", "3018"};
        QTest::newRow("caption with spaces")
            << "Job_Expierience<110" << QStringList{"3002", "3013", "3015", "3018", "3033", "3040"};
        QTest::newRow("equal, numbers as numbers") << "HP=0591" << QStringList{"3013"};
        QTest::newRow("not equal") << "ID!=3001 Level<3" << QStringList{"3015", "3018"};
        QTest::newRow("contains") << "Name~bogb" << QStringList{"3033"};
        QTest::newRow("text equal ignoring case") << "DB_Name=sulmar" << QStringList{"3011"};
        QTest::newRow("a drop slot by its label")
            << "First_drop_item=5056 Level>30" << QStringList{"3004"};
        QTest::newRow("quotes keep spaces") << "\"fen thi\"" << QStringList{};
        QTest::newRow("nothing typed") << "  " << QStringList();
    }
    void queriesMatchTheirRecords() {
        QFETCH(QString, query);
        QFETCH(QStringList, ids);
        const RecordFilter filter(query, fields);
        QVERIFY2(filter.error().isEmpty(), qPrintable(filter.error()));
        if (query.trimmed().isEmpty()) {
            QVERIFY(filter.isEmpty());
            QCOMPARE(matching(samples, filter).size(), samples.last() + 1);
            return;
        }
        QCOMPARE(matching(samples, filter), ids);
    }

    void unreadableQueriesSaySoAndFilterNothing_data() {
        QTest::addColumn<QString>("query");
        QTest::addColumn<QString>("error");
        QTest::newRow("no such field")
            << "Lvl>3"
            << "No field is called \"Lvl\". Expected a field's caption with _ for its "
               "spaces, as in Job_Expierience>1000.";
        QTest::newRow("no caption") << ">3"
                                    << "Expected a field's caption before \">3\", as in "
                                       "Level>10.";
        QTest::newRow("no value") << "rud Level>="
                                  << "Expected a value after \"Level>=\".";
        QTest::newRow("a lone !") << "Level!3"
                                  << "Expected one of = != < <= > >= ~ after "
                                     "\"Level\".";
    }
    void unreadableQueriesSaySoAndFilterNothing() {
        QFETCH(QString, query);
        QFETCH(QString, error);
        const RecordFilter filter(query, fields);
        QCOMPARE(filter.error(), error);
        QVERIFY(filter.isEmpty());
        QCOMPARE(matching(samples, filter).size(), samples.last() + 1);
    }

    // In a Shift-JIS table an ASCII letter can be the second byte of a character: the filter
    // reads the text, as shown, and does not take such a byte for the letter.
    void legacyTextIsMatchedAsShown() {
        TMatrix t(18);
        // "ポーション" and "ソ", whose second bytes are "|" and "\\" in ASCII.
        ReadDb(DbKind::Skill, t,
               "1,\x83|\x81[\x83V\x83\x87\x83\x93,x\r\n2,\x83\\,y\r\n3,a|b,z\r\n");
        t.setEncoding(TextEncoding::ShiftJis);
        const std::vector<FilterField> skillFields = filterFields(DbKind::Skill);
        QCOMPARE(matching(t, RecordFilter(QStringLiteral("|"), skillFields)), QStringList{"3"});
        QCOMPARE(matching(t, RecordFilter(QStringLiteral("\u30b7\u30e7"), skillFields)),
                 QStringList{"1"});
        QCOMPARE(matching(t, RecordFilter(QStringLiteral("Monster_name~\u30bd"), skillFields)),
                 QStringList{"2"});
    }
};

QTEST_APPLESS_MAIN(TestRecordFilter)
#include "test_recordfilter.moc"
