#include "store/exchange/CsvWriter.h"

#include "store/exchange/CellUtf8.h"
#include "store/exchange/ExchangeFields.h"
#include "store/exchange/ExportSource.h"
#include "store/exchange/RecordRun.h"
#include "store/io/FileIo.h"
#include "store/io/RuntimeErrors.h"
#include "store/table/TMatrix.h"

#include <array>
#include <bit>
#include <cstring>
#include <optional>

namespace {

constexpr QByteArrayView Bom = "\xEF\xBB\xBF";
constexpr QByteArrayView LineEnd = "\r\n";
// Records between two progress reports.
constexpr int ReportEvery = 16384;

// The bytes that make a value need quotes wherever they stand.
constexpr std::array<bool, 256> QuotedBytes = [] {
    std::array<bool, 256> quoted{};
    for (const char c : {',', '"', '\r', '\n'})
        quoted[uchar(c)] = true;
    return quoted;
}();

bool isBlank(char c) {
    return c == ' ' || c == '\t';
}

constexpr quint64 OneInEachByte = 0x0101010101010101ULL;
constexpr quint64 HighBits = 0x8080808080808080ULL;

// The high bit of each byte of w that is c, and no other bit.
inline quint64 bytesOf(quint64 w, char c) {
    const quint64 v = w ^ (OneInEachByte * uchar(c));
    constexpr quint64 Low7 = ~HighBits;
    return ~(((v & Low7) + Low7) | v | Low7);
}

// A record whose fields are all plain ASCII that needs no quotes stands in the table as its CSV
// line already: its fields one after another with a comma between each two. That run of bytes,
// when it is so; else nothing.
std::optional<QByteArrayView> asLine(const TMatrix::RowView& cells, int lastColumn) {
    const std::optional<QByteArrayView> run = recordRun(cells, lastColumn);
    if (!run)
        return std::nullopt;
    const char* const begin = run->data();
    const qsizetype size = run->size();
    // Eight bytes at a time: a million records of 200 bytes make this the export's hot loop.
    int commas = 0;
    quint64 special = 0;
    quint64 blanks = 0;
    qsizetype i = 0;
    for (; i + 8 <= size; i += 8) {
        quint64 w;
        std::memcpy(&w, begin + i, 8);
        special |= (w & HighBits) | bytesOf(w, '"') | bytesOf(w, '\r') | bytesOf(w, '\n');
        blanks |= bytesOf(w, ' ') | bytesOf(w, '\t');
        commas += std::popcount(bytesOf(w, ','));
    }
    for (; i < size; ++i) {
        const uchar b = uchar(begin[i]);
        commas += b == ',';
        special |= (b >= 0x80) | (b == '"') | (b == '\r') | (b == '\n');
        blanks |= (b == ' ') | (b == '\t');
    }
    // Every comma a separator, none inside a field.
    if (special || commas != lastColumn - 1)
        return std::nullopt;
    for (int c = 1; blanks && c <= lastColumn; ++c) {
        const QByteArrayView v = cells.cell(c);
        if (!v.isEmpty() && (isBlank(v.front()) || isBlank(v.back())))
            return std::nullopt;
    }
    return QByteArrayView(begin, size);
}

bool needsQuotes(QByteArrayView value) {
    if (value.isEmpty())
        return false;
    if (isBlank(value.front()) || isBlank(value.back()))
        return true;
    for (const char c : value) {
        if (QuotedBytes[uchar(c)])
            return true;
    }
    return false;
}

// Appends to a QByteArray or a file writer alike.
template <class Out> void put(Out& out, QByteArrayView bytes) {
    if constexpr (std::is_same_v<Out, QByteArray>)
        out.append(bytes);
    else
        out.write(bytes.data(), bytes.size());
}

template <class Out> void putValue(Out& out, QByteArrayView value) {
    if (!needsQuotes(value)) {
        put(out, value);
        return;
    }
    put(out, "\"");
    for (qsizetype start = 0;;) {
        const qsizetype quote = value.indexOf('"', start);
        if (quote < 0) {
            put(out, value.sliced(start));
            break;
        }
        put(out, value.sliced(start, quote + 1 - start));
        put(out, "\"");
        start = quote + 1;
    }
    put(out, "\"");
}

template <class Out>
void writeRecords(const ExportSource& source, Out& out, bool bom, const Progress& progress) {
    if (bom)
        put(out, Bom);
    for (size_t i = 0; i < source.columns.size(); ++i) {
        if (i > 0)
            put(out, ",");
        putValue(out, ExchangeFields::caption(source.kind, source.columns[i]).toUtf8());
    }
    put(out, LineEnd);
    const TMatrix& table = *source.table;
    const TextEncoding encoding = table.encoding();
    const qint64 total = qint64(source.rows.size());
    // Every field in file order: a record may go out as it stands.
    const bool wholeRecords = source.columns == ExchangeFields::allColumns(source.kind);
    const int lastColumn = table.columns() - 1;
    QByteArray scratch;
    for (qint64 done = 0; done < total; ++done) {
        if (progress && done % ReportEvery == 0 && !progress(done, total))
            throw OperationCancelled();
        const TMatrix::RowView cells = table.rowView(source.rows[size_t(done)]);
        if (wholeRecords) {
            if (const std::optional<QByteArrayView> line = asLine(cells, lastColumn)) {
                put(out, *line);
                put(out, LineEnd);
                continue;
            }
        }
        bool first = true;
        for (const int column : source.columns) {
            if (!first)
                put(out, ",");
            first = false;
            putValue(out, cellUtf8(cells.cell(column), encoding, scratch));
        }
        put(out, LineEnd);
    }
    if (progress && !progress(total, total))
        throw OperationCancelled();
}

} // namespace

namespace CsvWriter {

void write(const ExportSource& source, const FilePath& path, bool bom, const Progress& progress) {
    FileIo::SafeWriter out(path);
    writeRecords(source, out, bom, progress);
    out.commit();
}

QByteArray toBytes(const ExportSource& source, bool bom) {
    QByteArray out;
    writeRecords(source, out, bom, {});
    return out;
}

void appendValue(QByteArray& out, QByteArrayView utf8) {
    putValue(out, utf8);
}

} // namespace CsvWriter
