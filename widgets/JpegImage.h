#pragma once

#include <QByteArrayView>
#include <QImage>
#include <QString>

// Decodes a JPEG picture held in memory with libjpeg. Colour and grey pictures come out as
// RGB888; anything libjpeg refuses gives a null image and, when asked for, libjpeg's reason.
class JpegImage {
public:
    static QImage decode(QByteArrayView data, QString* error = nullptr);
};
