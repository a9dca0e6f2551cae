// Draws the About window's logo and writes it as a JPEG with libjpeg:
//   make_logo OUT.jpg
// The picture is ours: mountains round a tarn, a candle wick burning on its shore, and the
// name below. Run it offscreen (QT_QPA_PLATFORM=offscreen) and commit the picture it writes.

#include <QGuiApplication>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>

#include <cstdio>

#include <jpeglib.h>

namespace {

// Paints back to front on one 200 by 200 image: each later shape covers what lies under it, so the
// order of the blocks matters. The text at the end needs a live QGuiApplication, which main
// creates first.
QImage draw() {
    // Three bytes per pixel in the order red, green, blue: the layout writeJpeg declares to
    // libjpeg, so its rows go out unconverted.
    QImage img(200, 200, QImage::Format_RGB888);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);

    // The gradient ends at y 120, the shoreline. The fill still covers the whole image, because a
    // new QImage starts with undefined pixels.
    QLinearGradient sky(0, 0, 0, 120);
    sky.setColorAt(0, QColor(18, 14, 52));
    sky.setColorAt(0.6, QColor(92, 38, 110));
    sky.setColorAt(1, QColor(230, 120, 70));
    p.fillRect(img.rect(), sky);

    // Stars.
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(255, 250, 220));
    const int stars[][2] = {{14, 12}, {40, 30}, {71, 9}, {118, 22}, {150, 8}, {181, 33}, {98, 41}};
    for (const auto& s : stars)
        p.drawEllipse(QPointF(s[0], s[1]), 1.2, 1.2);

    // Mountains, far and near.
    QPainterPath far;
    far.moveTo(0, 112);
    far.lineTo(38, 58);
    far.lineTo(64, 84);
    far.lineTo(104, 40);
    far.lineTo(146, 90);
    far.lineTo(172, 66);
    far.lineTo(200, 96);
    far.lineTo(200, 120);
    far.lineTo(0, 120);
    p.fillPath(far, QColor(58, 44, 96));
    QPainterPath near;
    near.moveTo(0, 120);
    near.lineTo(26, 94);
    near.lineTo(58, 118);
    near.lineTo(132, 120);
    near.lineTo(168, 88);
    near.lineTo(200, 114);
    // Reaches two pixels below the shoreline; the water, painted later from y 120, covers the
    // overlap.
    near.lineTo(200, 122);
    near.lineTo(0, 122);
    p.fillPath(near, QColor(30, 24, 60));
    // Snow on the highest peak.
    QPainterPath snow;
    snow.moveTo(104, 40);
    snow.lineTo(94, 52);
    snow.lineTo(102, 49);
    snow.lineTo(108, 55);
    snow.lineTo(115, 53);
    snow.closeSubpath();
    p.fillPath(snow, QColor(236, 232, 255));

    // The tarn, with the sky in it.
    QLinearGradient water(0, 120, 0, 160);
    water.setColorAt(0, QColor(200, 110, 80));
    water.setColorAt(1, QColor(20, 40, 90));
    p.fillRect(QRectF(0, 120, 200, 40), water);
    p.setPen(QPen(QColor(255, 210, 160, 140), 1));
    // Each streak is lower, further right and longer: the first runs from x 30 to 80 at y 128, the
    // last from 66 to 136 at y 152, still inside the water.
    for (int i = 0; i < 5; ++i)
        p.drawLine(QPointF(30 + i * 9, 128 + i * 6), QPointF(80 + i * 14, 128 + i * 6));

    // The candle and its flame.
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(240, 228, 200));
    p.drawRect(QRectF(150, 112, 12, 30));
    p.setPen(QPen(Qt::black, 1.5));
    p.drawLine(QPointF(156, 112), QPointF(156, 106));
    QRadialGradient glow(QPointF(156, 100), 22);
    glow.setColorAt(0, QColor(255, 220, 120, 200));
    // Alpha 0 at the rim lets the glow fade out without a visible edge.
    glow.setColorAt(1, QColor(255, 160, 60, 0));
    p.setPen(Qt::NoPen);
    p.setBrush(glow);
    p.drawEllipse(QPointF(156, 100), 22, 22);
    QPainterPath flame;
    flame.moveTo(156, 90);
    flame.quadTo(163, 101, 156, 107);
    flame.quadTo(149, 101, 156, 90);
    p.fillPath(flame, QColor(255, 236, 150));

    // Ground and name.
    p.fillRect(QRectF(0, 160, 200, 40), QColor(12, 10, 24));
    QFont font(QStringLiteral("DejaVu Serif"));
    // A size in pixels keeps the name's height independent of the screen's DPI.
    font.setPixelSize(28);
    font.setBold(true);
    p.setFont(font);
    p.setPen(QColor(250, 200, 90));
    p.drawText(QRectF(0, 160, 200, 40), Qt::AlignCenter, QStringLiteral("Tarnwick"));
    p.end();
    return img;
}

// Expects an RGB888 image. Returns false if the file cannot be opened or closed.
bool writeJpeg(const QImage& img, const char* path) {
    FILE* out = std::fopen(path, "wb");
    if (!out)
        return false;
    jpeg_compress_struct cinfo{};
    jpeg_error_mgr err{};
    cinfo.err = jpeg_std_error(&err); // a libjpeg error ends this tool with a message
    jpeg_create_compress(&cinfo);
    jpeg_stdio_dest(&cinfo, out);
    cinfo.image_width = JDIMENSION(img.width());
    cinfo.image_height = JDIMENSION(img.height());
    cinfo.input_components = 3;
    cinfo.in_color_space = JCS_RGB;
    // Needs in_color_space set beforehand, and resets the quality, so jpeg_set_quality must
    // follow.
    jpeg_set_defaults(&cinfo);
    jpeg_set_quality(&cinfo, 90, TRUE);
    jpeg_start_compress(&cinfo, TRUE);
    // jpeg_write_scanlines advances next_scanline, which ends the loop.
    while (cinfo.next_scanline < cinfo.image_height) {
        JSAMPROW row = const_cast<uchar*>(img.constScanLine(int(cinfo.next_scanline)));
        jpeg_write_scanlines(&cinfo, &row, 1);
    }
    jpeg_finish_compress(&cinfo);
    jpeg_destroy_compress(&cinfo);
    // Closing flushes buffered bytes, so a full disk may show only here.
    return std::fclose(out) == 0;
}

} // namespace

int main(int argc, char** argv) {
    // Qt removes the options it knows from argc, so the check below counts only what is left.
    QGuiApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_logo OUT.jpg\n");
        return 2;
    }
    if (!writeJpeg(draw(), argv[1])) {
        std::perror(argv[1]);
        return 1;
    }
    return 0;
}
