/*
 * Turns typed text into native path bytes and back, keeping the shown path's bytes when its text
 * is unedited.
 */
#include "store/FilePath.h"

#include "store/CellText.h"

#include <QFile>

FilePath FilePath::fromUser(const QString& text) {
    return fromNative(QFile::encodeName(text));
}

FilePath FilePath::fromUser(const QString& text, const FilePath& shown) {
    return text == shown.display() ? shown : fromUser(text);
}

QString FilePath::display() const {
    return decodeCell(m_native);
}
