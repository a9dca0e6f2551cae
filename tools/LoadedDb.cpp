/*
 * Loads a database file for a subcommand and turns down one whose first bytes fit another kind
 * better. Two file-level options, the forced kind and the encoding, have to be set before loadDb
 * runs, since it consults both. A load goes from the kind check through the backup warning and the
 * read to the index of file lines, and the encoding option is applied last. recordTitle then
 * decodes with whatever encoding the table ended up with.
 */
#include "tools/LoadedDb.h"

#include "store/format/KindFields.h"
#include "store/format/KindGuess.h"
#include "store/format/RecordLines.h"
#include "store/io/FileIo.h"
#include "store/io/RuntimeErrors.h"

#include <cstdio>
#include <cstring>

namespace {
std::optional<TextEncoding> g_nameEncoding;
bool g_kindForced = false;

// "a monster database", "an item database".
QString databaseNoun(DbKind kind) {
    const QString noun = QLatin1String(kindInfo(kind).noun);
    const bool vowel = QStringLiteral("aeiou").contains(noun.front());
    return (vowel ? QStringLiteral("an ") : QStringLiteral("a ")) + noun +
           QStringLiteral(" database");
}
} // namespace

void setNameEncoding(std::optional<TextEncoding> encoding) {
    g_nameEncoding = encoding;
}

std::optional<TextEncoding> nameEncoding() {
    return g_nameEncoding;
}

void setKindForced(bool forced) {
    g_kindForced = forced;
}

void refuseOtherKind(DbKind kind, const FilePath& path) {
    if (g_kindForced)
        return;
    // Reached only without --force-kind, so a forced kind spends no extra read on the file's head.
    const QByteArray head =
        onFile(path, [&] { return FileIo::readHead(path, KindGuess::HeadBytes); });
    const std::optional<DbKind> other = KindGuess::betterKind(kind, head);
    if (!other)
        return;
    // The text names the file itself, first, so the error carries no path of its own.
    throw RuntimeError(QStringLiteral("%1 looks like %2, not %3; --force-kind reads it as given")
                           .arg(path.display(), databaseNoun(*other), databaseNoun(kind)));
}

void warnOfBackup(const FilePath& path) {
    const std::optional<FileIo::Backup> backup = FileIo::backupOf(path);
    if (!backup)
        return;
    std::fflush(stdout);
    if (backup->trusted()) {
        std::fprintf(stderr,
                     "tarnwick-db: %s: a save of this file did not finish, so it may be "
                     "incomplete; its old bytes are in %s.\n",
                     path.display().toUtf8().constData(),
                     backup->path.display().toUtf8().constData());
    } else {
        std::fprintf(stderr,
                     "tarnwick-db: %s: it has a backup that is not trusted: %s, owned by %s. %s, "
                     "so it is ignored.\n",
                     path.display().toUtf8().constData(),
                     backup->path.display().toUtf8().constData(),
                     backup->owner.toUtf8().constData(), backup->distrust.toUtf8().constData());
    }
}

LoadedDb loadDb(DbKind kind, const char* path, bool emptyForNull, FileAccess access) {
    // The values go in by position, in the order LoadedDb declares its members.
    LoadedDb db{kind, QByteArray(path), std::make_unique<TMatrix>(kindInfo(kind).columns()), {}, {},
                {}};
    // This return comes before the read and the encoding option, so the lines and corrupt rows
    // stay empty.
    if (emptyForNull && std::strcmp(path, "/dev/null") == 0)
        return db;
    const FilePath name = FilePath::fromNative(QByteArray(path));
    refuseOtherKind(kind, name);
    TMatrix& table = *db.table;
    onFile(name, [&] {
        warnOfBackup(name);
        db.read = LoadDb(
            kind, table, name,
            [&](qint64) {
                // last() is the index of the last row held, so the row being read is noted as the
                // next one: with rows 0 to 4 in the table, 5 is stored.
                db.corruptRows.push_back(table.last() + 1);
                return true;
            },
            {}, access);
        // Needs the line-end result in db.read, so it has to follow LoadDb.
        db.lines = RecordLines::ofFile(name, db.read.crLineEnds);
    });
    if (g_nameEncoding)
        table.setEncoding(*g_nameEncoding);
    return db;
}

QByteArray recordTitle(const LoadedDb& db, int row) {
    const DiffKey key = kindInfo(db.kind).diffKey;
    const TMatrix::RowView cells = db.table->rowView(row);
    QByteArray title = cells.cell(key.first).toByteArray();
    // Column numbers start at 1, so 0 as the second key column means the kind has a single key.
    if (key.second)
        title += '/' + cells.cell(key.second).toByteArray();
    return db.text(title + ' ' + cells.cell(2).toByteArray());
}
