#include "tools/LoadedDb.h"

#include "forms/KindSchemas.h"
#include "store/RecordLines.h"

#include <QFile>

#include <cstring>

LoadedDb loadDb(DbKind kind, const char* path, bool emptyForNull) {
    LoadedDb db{kind, QByteArray(path), std::make_unique<TMatrix>(formatOf(kind).columns), {}, {}};
    if (emptyForNull && std::strcmp(path, "/dev/null") == 0)
        return db;
    const FilePath name = FilePath::fromNative(QByteArray(path));
    TMatrix& table = *db.table;
    LoadDb(kind, table, name, [&](qint64) {
        db.corruptRows.push_back(table.last() + 1);
        return true;
    });
    db.lines = RecordLines::ofFile(name);
    return db;
}

QByteArray recordTitle(const LoadedDb& db, int row) {
    const DiffKey key = diffKeyOf(db.kind);
    const TMatrix::RowView cells = db.table->rowView(row);
    QByteArray title = cells.cell(key.first).toByteArray();
    if (key.second)
        title += '/' + cells.cell(key.second).toByteArray();
    return title + ' ' + cells.cell(2).toByteArray();
}
