// The floor under `tarnwick-db export ... --format sqlite`: how fast SQLite itself takes the
// records, with nothing of Tarnwick in the timed part. The file is read and its values made
// ready first (numbers parsed, text as it stands); then, timed, the same table as the export
// makes (same columns and types, the same primary key, the same pages) is filled through one
// prepared statement in one transaction, in a database in memory, as the export builds it.
// "with the file" adds the write of the database's bytes to a file and its sync.
//   sqlite_floor mob|item|skill FILE OUT RUNS     prints "insert S" and "insert+file S" (best)
#include "store/exchange/ExchangeFields.h"
#include "store/format/DbFiles.h"
#include "store/io/FileIo.h"
#include "store/table/TMatrix.h"

#include <QElapsedTimer>

#include <sqlite3.h>

#include <cstdio>
#include <cstring>
#include <limits>
#include <vector>

namespace {

// One value, ready to bind.
struct Value {
    enum Kind : quint8 { Null, Number, Text } kind = Null;
    qint64 number = 0;
    QByteArrayView text;
};

void check(sqlite3* db, int code) {
    if (code != SQLITE_OK && code != SQLITE_DONE && code != SQLITE_ROW) {
        std::fprintf(stderr, "sqlite_floor: %s\n", sqlite3_errmsg(db));
        std::exit(2);
    }
}

QByteArray schema(DbKind kind, const std::vector<int>& columns) {
    QByteArray sql = "CREATE TABLE t (";
    for (const int c : columns)
        sql += '"' + ExchangeFields::sqlName(kind, c) + "\" " +
               (ExchangeFields::isNumberColumn(kind, c) ? "INTEGER, " : "TEXT, ");
    sql += "line INTEGER, row INTEGER";
    QByteArray key;
    for (const int c : ExchangeFields::keyColumns(kind))
        key += (key.isEmpty() ? "\"" : ", \"") + ExchangeFields::sqlName(kind, c) + '"';
    return sql + ", PRIMARY KEY (" + key + "))";
}

// Fills a database in memory with the values; with a file, writes it there. Seconds taken.
double fill(DbKind kind, const std::vector<int>& columns, const std::vector<Value>& values,
            size_t rows, const FilePath* file) {
    QElapsedTimer timer;
    timer.start();
    sqlite3* db = nullptr;
    check(db, sqlite3_open_v2(":memory:", &db,
                              SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX,
                              nullptr));
    auto* empty = static_cast<unsigned char*>(sqlite3_malloc64(1));
    check(db, sqlite3_deserialize(db, "main", empty, 0, 1,
                                  SQLITE_DESERIALIZE_RESIZEABLE | SQLITE_DESERIALIZE_FREEONCLOSE));
    sqlite3_int64 limit = std::numeric_limits<sqlite3_int64>::max();
    sqlite3_file_control(db, "main", SQLITE_FCNTL_SIZE_LIMIT, &limit);
    const QByteArray setup = "PRAGMA page_size = 65536; PRAGMA journal_mode = OFF; "
                             "PRAGMA synchronous = OFF; BEGIN; " +
                             schema(kind, columns);
    check(db, sqlite3_exec(db, setup.constData(), nullptr, nullptr, nullptr));
    QByteArray insert = "INSERT INTO t VALUES (?";
    for (size_t i = 1; i < columns.size() + 2; ++i)
        insert += ", ?";
    insert += ")";
    sqlite3_stmt* statement = nullptr;
    check(db, sqlite3_prepare_v3(db, insert.constData(), -1, SQLITE_PREPARE_PERSISTENT, &statement,
                                 nullptr));
    const size_t width = columns.size();
    for (size_t r = 0; r < rows; ++r) {
        for (size_t i = 0; i < width; ++i) {
            const Value& v = values[r * width + i];
            const int p = int(i) + 1;
            if (v.kind == Value::Number)
                sqlite3_bind_int64(statement, p, v.number);
            else if (v.kind == Value::Text)
                sqlite3_bind_text(statement, p, v.text.data(), int(v.text.size()), SQLITE_STATIC);
            else
                sqlite3_bind_null(statement, p);
        }
        sqlite3_bind_int64(statement, int(width) + 1, qint64(r) + 1);
        sqlite3_bind_int64(statement, int(width) + 2, qint64(r));
        check(db, sqlite3_step(statement));
        sqlite3_reset(statement);
    }
    sqlite3_finalize(statement);
    check(db, sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr));
    if (file) {
        sqlite3_int64 size = 0;
        const unsigned char* bytes = sqlite3_serialize(db, "main", &size, SQLITE_SERIALIZE_NOCOPY);
        FileIo::SafeWriter out(*file);
        out.write(reinterpret_cast<const char*>(bytes), qsizetype(size));
        out.commit();
    }
    const double seconds = double(timer.nsecsElapsed()) / 1e9;
    sqlite3_close(db);
    return seconds;
}

} // namespace

int main(int argc, char** argv) {
    const std::optional<DbKind> kind = argc == 5 ? kindNamed(argv[1]) : std::nullopt;
    if (!kind) {
        std::fputs("usage: sqlite_floor mob|item|skill FILE OUT RUNS\n", stderr);
        return 2;
    }
    TMatrix table(kindInfo(*kind).columns());
    LoadDb(*kind, table, FilePath::fromNative(argv[2]));
    const std::vector<int> columns = ExchangeFields::allColumns(*kind);
    std::vector<Value> values;
    values.reserve(size_t(table.last() + 1) * columns.size());
    for (int row = 0; row <= table.last(); ++row) {
        const TMatrix::RowView cells = table.rowView(row);
        for (const int c : columns) {
            Value v;
            const QByteArrayView cell = cells.cell(c);
            if (ExchangeFields::isNumberColumn(*kind, c) && cell.isEmpty())
                v.kind = Value::Null;
            else if (ExchangeFields::isNumberColumn(*kind, c) &&
                     ExchangeFields::readWholeNumber(cell, v.number))
                v.kind = Value::Number;
            else
                v = {Value::Text, 0, cell};
            values.push_back(v);
        }
    }
    const FilePath out = FilePath::fromNative(argv[3]);
    const int runs = std::max(1, std::atoi(argv[4]));
    double insert = 1e9;
    double withFile = 1e9;
    for (int i = 0; i < runs; ++i) {
        insert = std::min(insert, fill(*kind, columns, values, size_t(table.last() + 1), nullptr));
        withFile = std::min(withFile, fill(*kind, columns, values, size_t(table.last() + 1), &out));
    }
    std::printf("insert %.3f\ninsert+file %.3f\n", insert, withFile);
    return 0;
}
