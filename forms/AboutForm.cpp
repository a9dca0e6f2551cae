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
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        qDrawShadePanel(&p, rect(), palette(), true, 1);
        qDrawShadePanel(&p, rect().adjusted(1, 1, -1, -1), palette(), false, 1);
    }
};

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

    Panel1 = new BevelPanel(window);
    Panel1->setObjectName(QStringLiteral("Panel1"));
    Panel1->setGeometry(Margin, Margin, ClientWidth - 2 * Margin, ClientHeight - 2 * Margin);

    // The logo sizes itself to its picture.
    Logo = label(Panel1, "Logo", QString(), QRect(8, 8, 200, 200));
    const QPixmap picture = logoPicture();
    if (!picture.isNull()) {
        Logo->setPixmap(picture);
        Logo->resize(picture.size());
    }

    const int x = 218;
    const int w = Panel1->width() - x - 8;
    ProductName = label(Panel1, "ProductName", QStringLiteral("Tarnwick"), QRect(x, 12, w, 26));
    QFont big = ProductName->font();
    big.setPointSizeF(big.pointSizeF() * 1.6);
    big.setBold(true);
    ProductName->setFont(big);
    Version = label(Panel1, "Version", QStringLiteral("Beta 7"), QRect(x, 40, w, 18));
    Copyright = label(Panel1, "Copyright", QStringLiteral("Written by the Tarnwick authors"),
                      QRect(x, 62, w, 34));
    Copyright->setWordWrap(true);
    Comments =
        label(Panel1, "Comments",
              QStringLiteral("Made by Tarn & Wick, server keepers tired of editing by hand."),
              QRect(x, 100, w, 76));
    QFont bold = Comments->font();
    bold.setBold(true);
    Comments->setFont(bold);
    Comments->setWordWrap(true);
    Comments->setAlignment(Qt::AlignLeft | Qt::AlignTop);

    OK = new ClickLabel(QStringLiteral("Cya"), Panel1, Qt::AlignCenter);
    OK->setObjectName(QStringLiteral("OK"));
    OK->setGeometry(x + (w - 64) / 2, 184, 64, 22);
}
