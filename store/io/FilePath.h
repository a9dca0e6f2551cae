#pragma once

#include <QByteArray>
#include <QString>

// A file's path as the operating system spells it: bytes, handed to the system unchanged, so a
// name that is not UTF-8 (Shift-JIS, Windows-1252, a byte 0xFF) still opens. Only the screen
// decodes it. On Windows, whose names are UTF-16, the bytes are the name in UTF-8 (bytes that are
// not UTF-8, from an older settings file, are read in the ANSI code page).
class FilePath {
public:
    FilePath() = default;
    static FilePath fromNative(QByteArray bytes) {
        FilePath p;
        p.m_native = std::move(bytes);
        return p;
    }
    // Text typed by the user or returned by a file dialog, encoded as Qt encodes file names.
    static FilePath fromUser(const QString& text);
    // Like fromUser, but text that still equals what `shown` displays keeps shown's bytes: a
    // dialog confirmed without a change gives back the very file it was shown.
    static FilePath fromUser(const QString& text, const FilePath& shown);

    const QByteArray& native() const { return m_native; }
    // The path as Qt's file classes take it.
    QString forQt() const;
    // For the screen: UTF-8 when the bytes are valid UTF-8, else read as Windows-1252.
    QString display() const;
    bool isEmpty() const { return m_native.isEmpty(); }

    friend bool operator==(const FilePath&, const FilePath&) = default;

private:
    QByteArray m_native;
};
