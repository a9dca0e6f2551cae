/*
 * Writes an export as one JSON object, a head about the source and then the array of records, to a
 * file or a byte array. Both ways share writeRecords, and put alone tells the two targets apart.
 * Member names are escaped once up front; a cell then goes out as its own bytes when it is an
 * exact number, and through cellUtf8 and putString otherwise. A cancelled write throws before
 * commit is reached.
 */
#include "store/exchange/JsonWriter.h"

#include "store/exchange/CellUtf8.h"
#include "store/exchange/ExchangeFields.h"
#include "store/exchange/ExportSource.h"
#include "store/io/FileIo.h"
#include "store/io/RuntimeErrors.h"
#include "store/table/TMatrix.h"

namespace {

constexpr int ReportEvery = 16384;
constexpr char Hex[] = "0123456789abcdef";

template <class Out> void put(Out& out, QByteArrayView bytes) {
    if constexpr (std::is_same_v<Out, QByteArray>)
        out.append(bytes);
    else
        out.write(bytes.data(), bytes.size());
}

template <class Out> void putString(Out& out, QByteArrayView utf8) {
    put(out, "\"");
    qsizetype start = 0;
    for (qsizetype i = 0; i < utf8.size(); ++i) {
        const uchar c = uchar(utf8[i]);
        // Bytes from 0x80 up pass as they are, which keeps UTF-8 sequences whole. Since start
        // marks the first byte not yet written, a stretch without escapes goes out in one call.
        if (c >= 0x20 && c != '"' && c != '\\')
            continue;
        put(out, utf8.sliced(start, i - start));
        if (c == '"' || c == '\\') {
            const char escaped[2] = {'\\', char(c)};
            put(out, QByteArrayView(escaped, 2));
        } else {
            // Control bytes are below 0x20, so two hex digits after the 00 are enough: a tab, 9,
            // ends in 0009.
            const char escaped[6] = {'\\', 'u', '0', '0', Hex[c >> 4], Hex[c & 15]};
            put(out, QByteArrayView(escaped, 6));
        }
        start = i + 1;
    }
    put(out, utf8.sliced(start));
    put(out, "\"");
}

// The member names once, quoted and followed by a colon: `"DB Name":`.
std::vector<QByteArray> memberNames(const ExportSource& source) {
    std::vector<QByteArray> names;
    for (const int column : source.columns) {
        QByteArray name;
        putString(name, ExchangeFields::caption(source.kind, column).toUtf8());
        names.push_back(name + ':');
    }
    return names;
}

template <class Out> void putHead(Out& out, const ExportSource& source) {
    put(out, "{\"file\":");
    putString(out, source.fileName.toUtf8());
    put(out, ",\"kind\":");
    putString(out, QByteArrayView(kindInfo(source.kind).cliName));
    put(out, ",\"encoding\":");
    putString(out, displayName(source.table->encoding()).toUtf8());
    if (!source.query.isEmpty()) {
        put(out, ",\"query\":");
        putString(out, source.query.toUtf8());
    }
    put(out, ",\"records\":[");
}

template <class Out>
void writeRecords(const ExportSource& source, Out& out, const Progress& progress) {
    putHead(out, source);
    const std::vector<QByteArray> names = memberNames(source);
    // Runs parallel to source.columns, as names does, so one index serves all three.
    std::vector<bool> numbers;
    for (const int column : source.columns)
        numbers.push_back(ExchangeFields::isNumberColumn(source.kind, column));
    const TMatrix& table = *source.table;
    const TextEncoding encoding = table.encoding();
    const qint64 total = qint64(source.rows.size());
    QByteArray scratch;
    for (qint64 done = 0; done < total; ++done) {
        // Also asked before the first record, when done is 0; the head has been put out by then.
        if (progress && done % ReportEvery == 0 && !progress(done, total))
            throw OperationCancelled();
        // The comma goes before each record but the first, so none trails after the last, and an
        // export without records still closes as a valid empty array.
        put(out, done == 0 ? "\n{" : ",\n{");
        const TMatrix::RowView cells = table.rowView(source.rows[size_t(done)]);
        for (size_t i = 0; i < source.columns.size(); ++i) {
            if (i > 0)
                put(out, ",");
            put(out, names[i]);
            const QByteArrayView cell = cells.cell(source.columns[i]);
            // An empty cell or "007" in a number field fails the test and becomes a string.
            if (numbers[i] && ExchangeFields::isJsonNumber(cell))
                put(out, cell);
            else
                putString(out, cellUtf8(cell, encoding, scratch));
        }
        put(out, "}");
    }
    put(out, "\n]}\n");
    // A refusal after the last record still cancels: write() then does not commit.
    if (progress && !progress(total, total))
        throw OperationCancelled();
}

} // namespace

namespace JsonWriter {

void write(const ExportSource& source, const FilePath& path, const Progress& progress) {
    FileIo::SafeWriter out(path);
    writeRecords(source, out, progress);
    out.commit();
}

QByteArray toBytes(const ExportSource& source) {
    QByteArray out;
    // The empty progress tests false, so nothing is reported and nothing can cancel.
    writeRecords(source, out, {});
    return out;
}

void appendString(QByteArray& out, QByteArrayView utf8) {
    putString(out, utf8);
}

} // namespace JsonWriter
