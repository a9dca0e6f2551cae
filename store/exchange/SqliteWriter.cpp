#include "store/exchange/SqliteWriter.h"

#include "store/exchange/BatchPipe.h"
#include "store/exchange/CellUtf8.h"
#include "store/exchange/ExchangeFields.h"
#include "store/exchange/ExportSource.h"
#include "store/index/SideBySide.h"
#include "store/io/FileIo.h"
#include "store/io/RuntimeErrors.h"
#include "store/table/TMatrix.h"

#include <sqlite3.h>

#include <algorithm>
#include <cstring>
#include <limits>
#include <memory>

namespace {

// Large pages make the build of a big table much faster and its file a little larger; a small
// table keeps SQLite's usual pages, or its file would be mostly empty pages.
constexpr int LargePageSize = 65536;
constexpr size_t LargeTableRows = 50000;
constexpr QByteArrayView Magic("SQLite format 3\0", 16);
// Bytes 18 and 19 of the header: 2 for a database in write-ahead-log mode, 1 otherwise.
constexpr int VersionBytes = 18;

QString sqliteText(sqlite3* db) {
    return QStringLiteral("SQLite: %1").arg(QString::fromUtf8(sqlite3_errmsg(db)));
}

void check(sqlite3* db, int code) {
    if (code != SQLITE_OK && code != SQLITE_DONE && code != SQLITE_ROW)
        throw RuntimeError(sqliteText(db));
}

QByteArray quoted(QByteArrayView name) {
    return '"' + name.toByteArray().replace("\"", "\"\"") + '"';
}

// Another program's unfinished work beside the file: its bytes alone are not the database.
void refuseCompanions(const FilePath& path) {
    const struct {
        const char* suffix;
        const char* what;
    } companions[] = {{"-wal", "changes in its write-ahead log"},
                      {"-journal", "an unfinished transaction in its journal"}};
    for (const auto& c : companions) {
        const FilePath companion = FilePath::fromNative(path.native() + c.suffix);
        if (FileIo::regularFileSize(companion) > 0)
            throw RuntimeError(QStringLiteral("The database has %1 (%2). Open it once in sqlite3 "
                                              "and close it, then export again")
                                   .arg(QLatin1String(c.what), companion.display()));
    }
}

// A database held in memory for as long as the object lives.
class MemoryDatabase {
public:
    // bytes: an SQLite file's contents, or empty for a new database.
    explicit MemoryDatabase(QByteArrayView bytes) {
        try {
            open(bytes);
        } catch (...) {
            sqlite3_close_v2(m_db);
            throw;
        }
    }
    ~MemoryDatabase() { sqlite3_close_v2(m_db); }
    MemoryDatabase(const MemoryDatabase&) = delete;
    MemoryDatabase& operator=(const MemoryDatabase&) = delete;

    sqlite3* handle() const { return m_db; }
    void run(const QByteArray& sql) const {
        check(m_db, sqlite3_exec(m_db, sql, nullptr, nullptr, nullptr));
    }
    bool holdsTable(const QByteArray& name) const {
        sqlite3_stmt* statement = nullptr;
        check(m_db, sqlite3_prepare_v2(m_db,
                                       "SELECT 1 FROM sqlite_master WHERE type = 'table' AND "
                                       "name = ?",
                                       -1, &statement, nullptr));
        sqlite3_bind_text(statement, 1, name.constData(), int(name.size()), SQLITE_STATIC);
        const int code = sqlite3_step(statement);
        sqlite3_finalize(statement);
        check(m_db, code);
        return code == SQLITE_ROW;
    }
    // The database's bytes, valid while it lives.
    QByteArrayView bytes() const {
        sqlite3_int64 size = 0;
        unsigned char* data = sqlite3_serialize(m_db, "main", &size, SQLITE_SERIALIZE_NOCOPY);
        if (!data)
            throw RuntimeError(sqliteText(m_db));
        if (m_walMode && size > VersionBytes + 1)
            data[VersionBytes] = data[VersionBytes + 1] = 2;
        return QByteArrayView(reinterpret_cast<const char*>(data), qsizetype(size));
    }

private:
    void open(QByteArrayView bytes) {
        if (sqlite3_open_v2(":memory:", &m_db,
                            SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX,
                            nullptr) != SQLITE_OK)
            throw RuntimeError(m_db ? sqliteText(m_db) : QStringLiteral("SQLite: out of memory"));
        const sqlite3_int64 size = bytes.size();
        auto* data =
            static_cast<unsigned char*>(sqlite3_malloc64(quint64(std::max<qint64>(size, 1))));
        if (!data)
            throw std::bad_alloc();
        if (size > 0)
            std::memcpy(data, bytes.data(), size_t(size));
        // A database in write-ahead-log mode is read as one in the old mode, which is what a
        // database in memory can be; the mark is put back in the bytes written.
        if (size > VersionBytes + 1 && data[VersionBytes] == 2 && data[VersionBytes + 1] == 2) {
            data[VersionBytes] = data[VersionBytes + 1] = 1;
            m_walMode = true;
        }
        check(m_db,
              sqlite3_deserialize(m_db, "main", data, size, std::max<qint64>(size, 1),
                                  SQLITE_DESERIALIZE_RESIZEABLE | SQLITE_DESERIALIZE_FREEONCLOSE));
        sqlite3_int64 limit = std::numeric_limits<sqlite3_int64>::max();
        sqlite3_file_control(m_db, "main", SQLITE_FCNTL_SIZE_LIMIT, &limit);
    }

    sqlite3* m_db = nullptr;
    bool m_walMode = false;
};

// The database now at path in memory: a new one where there is no file or an empty one, with
// pages for a table of that many rows.
std::unique_ptr<MemoryDatabase> openAt(const FilePath& path, size_t rows = 0) {
    if (FileIo::regularFileSize(path) <= 0) {
        auto db = std::make_unique<MemoryDatabase>(QByteArrayView());
        if (rows >= LargeTableRows)
            db->run("PRAGMA page_size = " + QByteArray::number(LargePageSize));
        return db;
    }
    const FileIo::FileBuffer file = FileIo::readFile(path, 0, 0);
    const QByteArrayView bytes(file.data.get(), file.size);
    if (!bytes.startsWith(Magic))
        throw RuntimeError(QStringLiteral("The file is not an SQLite database, so no table can "
                                          "be added to it"));
    refuseCompanions(path);
    auto db = std::make_unique<MemoryDatabase>(bytes);
    try {
        db->run("SELECT count(*) FROM sqlite_master");
    } catch (const RuntimeError& e) {
        throw RuntimeError(
            QStringLiteral("The file is not a readable SQLite database (%1)").arg(e.text()));
    }
    return db;
}

// Whether the kind's key can be the table's primary key: every record's key is whole numbers
// (SQLite compares other text with numbers by their value, so "7", "007" and "7.0" would
// collide), and no two records share it.
bool keysAreUnique(const ExportSource& source) {
    const std::vector<int> key = ExchangeFields::keyColumns(source.kind);
    std::vector<std::pair<qint64, qint64>> keys;
    keys.reserve(source.rows.size());
    bool ascending = true;
    for (const int row : source.rows) {
        const TMatrix::RowView cells = source.table->rowView(row, key.back());
        qint64 first = 0;
        qint64 second = 0;
        if (!ExchangeFields::readWholeNumber(cells.cell(key[0]), first) ||
            (key.size() > 1 && !ExchangeFields::readWholeNumber(cells.cell(key[1]), second)))
            return false;
        keys.emplace_back(first, second);
        ascending = ascending && (keys.size() == 1 || keys[keys.size() - 2] < keys.back());
    }
    // IDs usually stand in ascending order, which needs no sort to tell.
    if (ascending)
        return true;
    std::sort(keys.begin(), keys.end());
    return std::adjacent_find(keys.begin(), keys.end()) == keys.end();
}

// The key's columns when the export holds them all; else none.
std::vector<int> exportedKey(const ExportSource& source) {
    const std::vector<int> key = ExchangeFields::keyColumns(source.kind);
    for (const int column : key) {
        if (std::find(source.columns.begin(), source.columns.end(), column) == source.columns.end())
            return {};
    }
    return key;
}

QByteArray keyList(const ExportSource& source, const std::vector<int>& key) {
    QByteArray list;
    for (const int column : key)
        list += (list.isEmpty() ? "" : ", ") + quoted(ExchangeFields::sqlName(source.kind, column));
    return list;
}

QByteArray createTable(const ExportSource& source, const std::vector<int>& primaryKey) {
    QByteArray sql = "CREATE TABLE " + quoted(SqliteWriter::tableName(source.kind)) + " (";
    for (const int column : source.columns) {
        sql += quoted(ExchangeFields::sqlName(source.kind, column));
        sql += ExchangeFields::isNumberColumn(source.kind, column) ? " INTEGER, " : " TEXT, ";
    }
    sql += "\"line\" INTEGER, \"row\" INTEGER";
    if (!primaryKey.empty())
        sql += ", PRIMARY KEY (" + keyList(source, primaryKey) + ")";
    return sql + ")";
}

// A field's value made ready to bind: NULL, a number, or text, which is the cell's own bytes
// when they are plain ASCII and else their UTF-8 decoded into the batch.
struct ReadyValue {
    enum Kind : quint8 { Null, Number, CellText, DecodedText };
    Kind kind = Null;
    qint64 number = 0;
    QByteArrayView text;
};

// Records made ready to insert: their values, a record's after another's.
struct ValueBatch {
    std::vector<ReadyValue> values;
    std::vector<int> rows;
    std::vector<QByteArray> decoded; // the text the DecodedText values show
};

constexpr size_t BatchRows = 4096;

// Makes the records' values ready: the cells split, numbers read, text decoded. It only reads
// the table, so it runs beside the inserts.
class ValueMaker {
public:
    explicit ValueMaker(const ExportSource& source) : m_source(source) {
        for (const int column : source.columns)
            m_numbers.push_back(ExchangeFields::isNumberColumn(source.kind, column) ? 1 : 0);
    }

    // The records source.rows[first ..], as many as a batch holds.
    void fill(ValueBatch& batch, size_t first) const {
        const TMatrix& table = *m_source.table;
        const size_t last = std::min(first + BatchRows, m_source.rows.size());
        const size_t width = m_source.columns.size();
        batch.rows.assign(m_source.rows.begin() + qsizetype(first),
                          m_source.rows.begin() + qsizetype(last));
        batch.values.resize(batch.rows.size() * width);
        batch.decoded.clear();
        ReadyValue* out = batch.values.data();
        for (const int row : batch.rows) {
            const TMatrix::RowView cells = table.rowView(row);
            for (size_t i = 0; i < width; ++i)
                *out++ = valueOf(cells.cell(m_source.columns[i]), m_numbers[i] != 0, batch);
        }
    }

private:
    ReadyValue valueOf(QByteArrayView cell, bool number, ValueBatch& batch) const {
        ReadyValue v;
        if (number && cell.isEmpty())
            return v;
        if (number && ExchangeFields::readWholeNumber(cell, v.number)) {
            v.kind = ReadyValue::Number;
            return v;
        }
        if (isAsciiBytes(cell)) {
            v.kind = ReadyValue::CellText;
            v.text = cell;
            return v;
        }
        batch.decoded.push_back(decodeCell(cell, m_source.table->encoding()).toUtf8());
        v.kind = ReadyValue::DecodedText;
        v.text = batch.decoded.back();
        return v;
    }

    const ExportSource& m_source;
    std::vector<char> m_numbers; // by field: 1 for a number field
};

// Inserts records through one prepared statement.
class Inserter {
public:
    Inserter(sqlite3* db, const ExportSource& source) : m_db(db), m_source(source) {
        QByteArray sql =
            "INSERT INTO " + quoted(SqliteWriter::tableName(source.kind)) + " VALUES (";
        for (size_t i = 0; i < source.columns.size() + 2; ++i)
            sql += i == 0 ? "?" : ", ?";
        sql += ")";
        check(db, sqlite3_prepare_v3(db, sql.constData(), int(sql.size()),
                                     SQLITE_PREPARE_PERSISTENT, &m_statement, nullptr));
        m_bound.resize(source.columns.size());
    }
    ~Inserter() { sqlite3_finalize(m_statement); }
    Inserter(const Inserter&) = delete;
    Inserter& operator=(const Inserter&) = delete;

    // The batch's record k.
    void insert(const ValueBatch& batch, size_t k) {
        const int count = int(m_source.columns.size());
        const ReadyValue* values = batch.values.data() + k * size_t(count);
        for (int i = 0; i < count; ++i)
            bind(i, values[i]);
        const int row = batch.rows[k];
        if (const qint64 line = m_source.lineOf(row))
            sqlite3_bind_int64(m_statement, count + 1, line);
        else
            sqlite3_bind_null(m_statement, count + 1);
        sqlite3_bind_int64(m_statement, count + 2, row);
        const int code = sqlite3_step(m_statement);
        sqlite3_reset(m_statement);
        check(m_db, code);
    }

private:
    // A statement keeps its values from one record to the next: a value the one above held
    // needs no new bind (zeros, empty drop slots, the same ranges). Text of the table's own
    // bytes stays where it is; decoded text lives in a batch that goes round, so SQLite copies
    // it.
    void bind(int i, const ReadyValue& v) {
        ReadyValue& was = m_bound[size_t(i)];
        const bool same = m_anyBound && was.kind == v.kind &&
                          (v.kind == ReadyValue::Null ||
                           (v.kind == ReadyValue::Number && was.number == v.number) ||
                           (v.kind == ReadyValue::CellText && sameCell(was.text, v.text)));
        if (same)
            return;
        was = v;
        const int parameter = i + 1;
        switch (v.kind) {
        case ReadyValue::Null:
            sqlite3_bind_null(m_statement, parameter);
            break;
        case ReadyValue::Number:
            sqlite3_bind_int64(m_statement, parameter, v.number);
            break;
        case ReadyValue::CellText:
            sqlite3_bind_text(m_statement, parameter, v.text.data(), int(v.text.size()),
                              SQLITE_STATIC);
            break;
        case ReadyValue::DecodedText:
            sqlite3_bind_text(m_statement, parameter, v.text.data(), int(v.text.size()),
                              SQLITE_TRANSIENT);
            break;
        }
        if (i + 1 == int(m_bound.size()))
            m_anyBound = true;
    }

    sqlite3* m_db;
    const ExportSource& m_source;
    sqlite3_stmt* m_statement = nullptr;
    std::vector<ReadyValue> m_bound; // by field: the value bound
    bool m_anyBound = false;
};

// The values are made ready on a thread of their own while SQLite takes them here: SQLite's
// own work is most of an export's, and this way little is added to it.
void insertRecords(const MemoryDatabase& db, const ExportSource& source, const Progress& progress) {
    BatchPipe<ValueBatch> pipe(3);
    const ValueMaker maker(source);
    Inserter inserter(db.handle(), source);
    const qint64 total = qint64(source.rows.size());
    runSideBySide(
        [&] {
            try {
                for (size_t first = 0; first < source.rows.size(); first += BatchRows) {
                    ValueBatch* batch = pipe.toFill();
                    if (!batch)
                        break;
                    maker.fill(*batch, first);
                    pipe.filled(batch);
                }
            } catch (...) {
                pipe.end();
                throw;
            }
            pipe.end();
        },
        [&] {
            try {
                qint64 done = 0;
                while (ValueBatch* batch = pipe.toUse()) {
                    if (progress && !progress(done, total))
                        throw OperationCancelled();
                    for (size_t k = 0; k < batch->rows.size(); ++k)
                        inserter.insert(*batch, k);
                    done += qint64(batch->rows.size());
                    pipe.used(batch);
                }
            } catch (...) {
                pipe.stop();
                throw;
            }
        });
}

} // namespace

namespace SqliteWriter {

QByteArray tableName(DbKind kind) {
    return kindInfo(kind).cliName;
}

bool holdsTable(const FilePath& path, DbKind kind) {
    if (FileIo::regularFileSize(path) <= 0)
        return false;
    return openAt(path)->holdsTable(tableName(kind));
}

void write(const ExportSource& source, const FilePath& path, bool replaceTable,
           const Progress& progress) {
    const std::unique_ptr<MemoryDatabase> db = openAt(path, source.rows.size());
    const QByteArray table = tableName(source.kind);
    if (db->holdsTable(table) && !replaceTable)
        throw RuntimeError(QStringLiteral("The database holds a table named \"%1\" already")
                               .arg(QString::fromUtf8(table)));
    // Nothing reaches the file before the whole database is built, so no journal is needed.
    db->run("PRAGMA journal_mode = OFF");
    db->run("PRAGMA synchronous = OFF");
    db->run("BEGIN");
    db->run("DROP TABLE IF EXISTS " + quoted(table));
    const std::vector<int> key = exportedKey(source);
    const bool unique = !key.empty() && keysAreUnique(source);
    db->run(createTable(source, unique ? key : std::vector<int>()));
    insertRecords(*db, source, progress);
    if (!key.empty() && !unique)
        db->run("CREATE INDEX " + quoted(table + "_key") + " ON " + quoted(table) + " (" +
                keyList(source, key) + ")");
    db->run("COMMIT");
    const qint64 total = qint64(source.rows.size());
    if (progress && !progress(total, total))
        throw OperationCancelled();
    const QByteArrayView bytes = db->bytes();
    FileIo::SafeWriter out(path);
    out.write(bytes.data(), bytes.size());
    out.commit();
}

} // namespace SqliteWriter
