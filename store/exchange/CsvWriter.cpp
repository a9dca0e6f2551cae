#include "store/exchange/CsvWriter.h"

#include "store/RuntimeErrors.h"
#include "store/TMatrix.h"
#include "store/exchange/CellUtf8.h"
#include "store/exchange/ExchangeFields.h"
#include "store/exchange/ExportSource.h"

#include <array>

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
    QByteArray scratch;
    for (qint64 done = 0; done < total; ++done) {
        if (progress && done % ReportEvery == 0 && !progress(done, total))
            throw OperationCancelled();
        const TMatrix::RowView cells = table.rowView(source.rows[size_t(done)]);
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
