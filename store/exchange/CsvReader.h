#pragma once

#include <QByteArrayView>
#include <QString>
#include <QtGlobal>

#include <vector>

// Reads comma-separated values as spreadsheets write them (RFC 4180 and what Excel and
// LibreOffice make of it): values separated by commas; a value in double quotes may hold
// commas, line breaks and quotes, the latter doubled; lines end in CR LF, LF or CR alone, the
// last one perhaps in nothing; a UTF-8 byte order mark at the start is passed over.
//
// The bytes are read in place: a quoted value with doubled quotes is rewritten where it stands,
// so the values are views into the buffer, with no copy of the file.
class CsvReader {
public:
    CsvReader(char* data, qsizetype size);

    enum class Status { Row, End, Error };
    // Reads the next row. Row: values() holds it (views valid for the reader's life);
    // Error: error() says why, and the reader stays there.
    Status next();
    const std::vector<QByteArrayView>& values() const { return m_values; }
    // The line the row last read starts on, from 1.
    qint64 line() const { return m_rowLine; }
    // True when that row was one line without quotes: its values stand one after another with
    // a comma between each two.
    bool plain() const { return m_plain; }
    // Bytes read so far, and of how many.
    qint64 done() const { return qint64(m_pos - m_begin); }
    qint64 total() const { return qint64(m_end - m_begin); }
    const QString& error() const { return m_error; }

private:
    // The row when it is a line without quotes, which splits at its commas alone; false when it
    // is not, and nothing was read.
    bool plainLine();
    bool quotedValue();
    bool plainValue();
    // Passes a line end at m_pos (CR LF, LF or CR); false when none stands there.
    bool passLineEnd();
    Status fail(const QString& why);

    char* m_begin;
    char* m_pos;
    char* m_end;
    qint64 m_line = 1;
    qint64 m_rowLine = 1;
    bool m_plain = false;
    bool m_lineFeeds = true;           // false once no LF is left to end a line
    const char* m_slowUntil = nullptr; // the rows up to here are read value by value
    std::vector<QByteArrayView> m_values;
    QString m_error;
};
