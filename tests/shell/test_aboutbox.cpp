/*
 * Checks the About window's fixed look, then opens it from the main window's menu and closes it in
 * three ways, and tests its clickable label and the JPEG decoder by themselves. Tests that need
 * the main window build their own App, so no window state passes from one to the next. A slot
 * ending in _data fills a table of rows; Qt Test then runs the slot of the same name once per row,
 * and QFETCH reads the columns by name and type.
 */
#include "AppHarness.h"
#include "shell/AboutBox.h"
#include "widgets/ClickLabel.h"
#include "widgets/JpegImage.h"

#include <QFile>
#include <QLabel>
#include <QMenuBar>
#include <QSignalSpy>
#include <QTest>

// The About window over the real main window: its look, and the open/close cycle that disables
// and enables the main window.
class TestAboutBox : public QObject {
    Q_OBJECT

    struct App {
        // Members are built in this order and destroyed in reverse: about takes a pointer to the
        // harness's form, so harness must come first and outlive it.
        AppHarness harness;
        AboutBox about{&harness.form()};
        App() {
            harness.form().setAboutBox(&about);
            // QVERIFY would only return from this constructor and let the test run on with an
            // application that had not started; qFatal ends the run.
            if (!harness.start())
                qFatal("start-up failed");
        }
    };

    enum class Closing { Cya, CloseButton, Escape };

    // Performs one way of closing and checks nothing itself. The caller looks at the windows
    // straight afterwards without waiting, so the closing must be complete when this returns.
    static void closeBy(AboutBox& about, Closing how) {
        switch (how) {
        case Closing::Cya:
            // The label is found by its object name, "OK", although the text it shows is "Cya".
            // With no position given, the click lands in its centre.
            QTest::mouseClick(about.findChild<ClickLabel*>(QStringLiteral("OK")), Qt::LeftButton);
            break;
        case Closing::CloseButton:
            about.close(); // what the title bar's close button asks for
            break;
        case Closing::Escape:
            QTest::keyClick(&about, Qt::Key_Escape);
            break;
        }
    }

private slots:
    void looksAsDesigned() {
        App app;
        AboutBox& about = app.about;
        QVERIFY(!about.isVisible());
        QCOMPARE(about.windowTitle(), QStringLiteral("About"));
        QVERIFY(about.windowFlags().testFlag(Qt::Tool));
        QCOMPARE(about.size(), QSize(371, 236));
        QCOMPARE(about.minimumSize(), about.maximumSize()); // not resizable
        QCOMPARE(about.palette().color(QPalette::Window), QColor(Qt::black));

        // Finds a label by object name. It returns a pointer, so QVERIFY, which does a plain
        // return, cannot be used inside it; a missing label ends the run instead.
        auto text = [&](const char* name) {
            auto* label = about.findChild<QLabel*>(QLatin1String(name));
            if (!label)
                qFatal("no label %s", name);
            return label;
        };
        for (const char* name : {"ProductName", "Version", "Copyright", "Comments", "OK"})
            QCOMPARE(text(name)->palette().color(QPalette::WindowText), QColor(Qt::white));
        QCOMPARE(text("ProductName")->text(), QStringLiteral("Tarnwick"));
        QCOMPARE(text("Version")->text(), QStringLiteral("Beta 7"));
        QVERIFY(!text("Copyright")->text().isEmpty());
        QLabel* comments = text("Comments");
        QVERIFY(!comments->text().isEmpty());
        QVERIFY(comments->font().bold());
        QVERIFY(comments->wordWrap());

        auto* ok = about.findChild<ClickLabel*>(QStringLiteral("OK"));
        QVERIFY(ok);
        QCOMPARE(ok->text(), QStringLiteral("Cya"));
        QCOMPARE(ok->alignment(), Qt::AlignCenter);
        QCOMPARE(ok->frameShadow(), QFrame::Sunken);

        // The logo: a 200 x 200 colour picture.
        QLabel* logo = text("Logo");
        const QImage picture = logo->pixmap().toImage();
        QCOMPARE(picture.size(), QSize(200, 200));
        QCOMPARE(logo->size(), QSize(200, 200));
        // Samples every tenth pixel both ways, 20 x 20 = 400 points, of which more than 100 must
        // be coloured. A picture decoded to greys has equal channels and would count 0.
        int coloured = 0;
        for (int y = 0; y < 200; y += 10) {
            for (int x = 0; x < 200; x += 10) {
                const QColor c = picture.pixelColor(x, y);
                // Only neighbouring channels are compared: (200, 150, 140) counts because red and
                // green differ by 50, while (120, 100, 80) does not, with two differences of 20.
                coloured += qAbs(c.red() - c.green()) > 30 || qAbs(c.green() - c.blue()) > 30;
            }
        }
        QVERIFY2(coloured > 100, qPrintable(QString::number(coloured)));
    }

    void disablesMainWindowWhileOpen_data() {
        QTest::addColumn<Closing>("how");
        QTest::newRow("Cya") << Closing::Cya;
        QTest::newRow("close button") << Closing::CloseButton;
        QTest::newRow("Escape") << Closing::Escape;
    }
    void disablesMainWindowWhileOpen() {
        QFETCH(Closing, how);
        App app;
        MainWindow& form = app.harness.form();
        auto* menu = app.harness.find<QMenuBar>(QStringLiteral("Menu"));
        // The second round shows that closing leaves the same window object fit to be opened
        // again, and that the main window is disabled anew.
        for (int round = 1; round <= 2; ++round) {
            app.harness.trigger(QStringLiteral("About1"));
            QVERIFY(app.about.isVisible());
            QVERIFY(!form.isEnabled());
            QVERIFY(!menu->isEnabled()); // clicks and keys on the main window go nowhere
            // Qt disables children together with their parent. If this window were caught by that
            // when the form is disabled, the click on its label would not get through.
            QVERIFY(app.about.isEnabled());
            // Centres are whole pixels, so rounding can put them slightly apart. The sum of both
            // distances may be 2: an offset of (1, 1) passes, (2, 1) fails.
            const QPoint offCentre =
                app.about.frameGeometry().center() - form.frameGeometry().center();
            QVERIFY2(offCentre.manhattanLength() <= 2,
                     qPrintable(QStringLiteral("%1,%2").arg(offCentre.x()).arg(offCentre.y())));

            closeBy(app.about, how);
            QVERIFY2(!app.about.isVisible(), qPrintable(QStringLiteral("round %1").arg(round)));
            QVERIFY(form.isEnabled());
            QVERIFY(menu->isEnabled());
            QVERIFY(form.isVisible());
        }
        QVERIFY(app.harness.dialogs().shown.isEmpty());
    }

    void clickNeedsPressAndReleaseOnTheText() {
        ClickLabel label(QStringLiteral("Cya"), nullptr, Qt::AlignCenter);
        // The size is set by hand because the label is never shown or laid out. At 60 x 20, (5, 5)
        // lies inside and (100, 5) outside.
        label.resize(60, 20);
        QSignalSpy spy(&label, &ClickLabel::clicked);
        QTest::mouseClick(&label, Qt::RightButton);
        QCOMPARE(spy.count(), 0);
        QTest::mousePress(&label, Qt::LeftButton, {}, QPoint(5, 5));
        QTest::mouseRelease(&label, Qt::LeftButton, {}, QPoint(100, 5)); // slid off
        QCOMPARE(spy.count(), 0);
        // The total must be exactly 1: the press that slid off may neither count late nor spoil
        // the next whole click.
        QTest::mouseClick(&label, Qt::LeftButton);
        QCOMPARE(spy.count(), 1);

        // Without the further arguments a label is right-aligned, which is why the centred one
        // above has to ask for it.
        ClickLabel caption(QStringLiteral("ID"));
        QCOMPARE(caption.alignment(), Qt::AlignRight | Qt::AlignVCenter);
        QCOMPARE(caption.frameShadow(), QFrame::Sunken);
    }

    void jpegDecoder_data() {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<bool>("decodes");
        QFile logo(QStringLiteral(":/about/logo.jpg"));
        if (!logo.open(QIODevice::ReadOnly))
            qFatal("the logo is not compiled in");
        const QByteArray jpeg = logo.readAll();
        QTest::newRow("logo") << jpeg << true;
        QTest::newRow("empty") << QByteArray() << false;
        QTest::newRow("not a JPEG") << QByteArray("GIF89a and some more bytes") << false;
        // A file cut off after 200 bytes must be refused, not returned as a partly filled picture.
        QTest::newRow("header only") << jpeg.left(200) << false;
        QByteArray huge = jpeg;
        // 0xff 0xc0 marks the start of a baseline JPEG frame. After it come two bytes of length,
        // one of precision and then the height, high byte first, so sof + 5 is the height's high
        // byte. A height of 200 (0x00c8) becomes 0xffc8, 65480 rows. Writing to huge detaches it
        // from jpeg, so the "logo" row keeps its bytes.
        const qsizetype sof = huge.indexOf("\xff\xc0");
        // indexOf gives -1 when the marker is absent, and the write below would then hit an
        // unrelated byte.
        QVERIFY(sof > 0);
        huge[sof + 5] = char(0xff); // height 0xffxx
        QTest::newRow("absurd size") << huge << false;
    }
    void jpegDecoder() {
        QFETCH(QByteArray, bytes);
        QFETCH(bool, decodes);
        QString error;
        const QImage image = JpegImage::decode(bytes, &error);
        // Image and error exclude each other: a picture comes with an empty error, and a null
        // image must come with a text, even for empty input.
        QCOMPARE(!image.isNull(), decodes);
        QCOMPARE(error.isEmpty(), decodes);
        if (decodes)
            QCOMPARE(image.size(), QSize(200, 200));
    }
};

QTEST_MAIN(TestAboutBox)
#include "test_aboutbox.moc"
