/*
 * Turns text into a path's stored bytes and back, through Qt's file name encoding or, on Windows,
 * UTF-8.
 */
#include "store/io/FilePath.h"

#include "store/text/CellText.h"

#include <QFile>

FilePath FilePath::fromUser(const QString& text) {
#ifdef Q_OS_WIN
    // Qt would encode in the ANSI code page, which cannot hold every name.
    return fromNative(text.toUtf8());
#else
    return fromNative(QFile::encodeName(text));
#endif
}

QString FilePath::forQt() const {
#ifdef Q_OS_WIN
    return QByteArrayView(m_native).isValidUtf8() ? QString::fromUtf8(m_native)
                                                  : QString::fromLocal8Bit(m_native);
#else
    return QFile::decodeName(m_native);
#endif
}

FilePath FilePath::fromUser(const QString& text, const FilePath& shown) {
    // Display need not be reversible: a lone byte 0xE9 shows as é, which UTF-8 encodes as two
    // bytes, naming another file.
    return text == shown.display() ? shown : fromUser(text);
}

QString FilePath::display() const {
    return decodeCell(m_native);
}
