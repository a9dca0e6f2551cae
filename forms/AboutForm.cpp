/*
 * Builds the About dialog from fixed pixel positions, with no layouts. setupUi colours the window
 * first, then places the bevelled panel in it and puts the logo, the texts and the click label on
 * that panel. The panel must have its geometry before the text column is measured, because the
 * column's width is taken from it.
 */
#include "forms/AboutForm.h"

#include "widgets/ClickLabel.h"
#include "widgets/JpegImage.h"

#include <QDialog>
#include <QFile>
#include <QLabel>
#include <QPainter>
#include <QPixmap>
#include <qdrawutil.h>

namespace {

constexpr int ClientWidth = 371;
constexpr int ClientHeight = 236;
constexpr int Margin = 6;

// A panel with a lowered outer and a raised inner bevel.
class BevelPanel : public QFrame {
public:
    explicit BevelPanel(QWidget* parent) : QFrame(parent) {}

protected:
    // Each bevel is one pixel wide, so the second is drawn one pixel further in; on the same
    // rectangle it would cover the first. No fill is painted, so the window's black shows through.
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        qDrawShadePanel(&p, rect(), palette(), true, 1);
        qDrawShadePanel(&p, rect().adjusted(1, 1, -1, -1), palette(), false, 1);
    }
};

// A resource that can't be opened gives a null pixmap; setupUi tests for that and then leaves the
// logo label empty at 200 by 200.
QPixmap logoPicture() {
    QFile file(QStringLiteral(":/about/logo.jpg"));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QPixmap::fromImage(JpegImage::decode(file.readAll()));
}

QLabel* label(QWidget* parent, const char* name, const QString& text, const QRect& geometry) {
    auto* l = new QLabel(text, parent);
    l->setObjectName(QLatin1String(name));
    l->setGeometry(geometry);
    return l;
}

} // namespace

void AboutForm::setupUi(QDialog* window) {
    window->setWindowTitle(QStringLiteral("About"));
    window->setFixedSize(ClientWidth, ClientHeight);

    // White text on black; the bevels in the usual highlight and shadow.
    QPalette pal = window->palette();
    pal.setColor(QPalette::Window, Qt::black);
    pal.setColor(QPalette::WindowText, Qt::white);
    pal.setColor(QPalette::Light, Qt::white);
    pal.setColor(QPalette::Dark, QColor(128, 128, 128));
    window->setPalette(pal);
    window->setAutoFillBackground(true);

    panel = new BevelPanel(window);
    panel->setObjectName(QStringLiteral("Panel1"));
    panel->setGeometry(Margin, Margin, ClientWidth - 2 * Margin, ClientHeight - 2 * Margin);

    // The logo sizes itself to its picture.
    logo = label(panel, "Logo", QString(), QRect(8, 8, 200, 200));
    const QPixmap picture = logoPicture();
    if (!picture.isNull()) {
        logo->setPixmap(picture);
        logo->resize(picture.size());
    }

    const int x = 218;
    // The panel is 371 - 2 * 6 = 359 wide, so w is 359 - 218 - 8 = 133, which keeps 8 pixels free
    // at the right edge.
    const int w = panel->width() - x - 8;
    productName = label(panel, "ProductName", QStringLiteral("Tarnwick"), QRect(x, 12, w, 26));
    QFont big = productName->font();
    big.setPointSizeF(big.pointSizeF() * 1.6);
    big.setBold(true);
    productName->setFont(big);
    version = label(panel, "Version", QStringLiteral("Beta 7"), QRect(x, 40, w, 18));
    copyright = label(panel, "Copyright", QStringLiteral("Written by the Tarnwick authors"),
                      QRect(x, 62, w, 34));
    copyright->setWordWrap(true);
    comments =
        label(panel, "Comments",
              QStringLiteral("Made by Tarn & Wick, server keepers tired of editing by hand."),
              QRect(x, 100, w, 76));
    QFont bold = comments->font();
    bold.setBold(true);
    comments->setFont(bold);
    comments->setWordWrap(true);
    comments->setAlignment(Qt::AlignLeft | Qt::AlignTop);

    closeLabel = new ClickLabel(QStringLiteral("Cya"), panel, Qt::AlignCenter);
    closeLabel->setObjectName(QStringLiteral("OK"));
    // Centred in the text column: 218 + (133 - 64) / 2 = 252.
    closeLabel->setGeometry(x + (w - 64) / 2, 184, 64, 22);
}
