/*
 * Carries out the load, unload and save commands, and puts the needed questions to the user before
 * a file or the records in the editor are replaced. A command picks its database, often the one
 * whose page is in front, checks that it applies, and hands over to open, save or saveCopy. A load
 * settles a leftover backup and a doubtful kind first, then reads, then reports what the reader
 * found; a save passes its checks before it writes. A false from one of these checks makes the
 * caller stop before the step it guards. Errors are not caught by the functions here, so they end
 * the whole command.
 */
#include "settings/DbCommands.h"

#include "store/database/ConflictSet.h"
#include "store/database/Database.h"
#include "store/format/KindGuess.h"
#include "store/io/FileIo.h"
#include "store/io/RuntimeErrors.h"

#include <QFileInfo>

#include <algorithm>
#include <array>

namespace {

// A path exists when it names an existing file that is not a folder.
bool exists(const FilePath& path) {
    return FileIo::exists(path);
}

// "All default" loads and "All" unloads in the order of the pages, which puts the monsters before
// the kinds that need them (the table of kinds is built only so).
std::array<DbKind, KindCount> loadOrder() {
    // Each kind goes into the slot of its page number, so the page numbers must be distinct and
    // run from 0 to KindCount - 1; a gap would leave a slot holding the zero value of DbKind.
    std::array<DbKind, KindCount> order{};
    for (const KindInfo& info : DbKinds)
        order[size_t(info.page)] = info.kind;
    return order;
}

// The feedback's view of the work's progress.
Progress progressOf(WorkFeedback& work) {
    // The lambda holds a reference, so the WorkFeedback must live until the load or save has
    // returned; the callers keep it in a local for that. The result of update is passed back to
    // whoever reports the progress.
    return [&work](qint64 done, qint64 total) { return work.update(done, total); };
}

QString fileNameOf(const FilePath& path) {
    return QFileInfo(path.display()).fileName();
}

// "3 records are in conflict", and the blocks of comment lines.
QString inConflict(int records, int lines, const QString& still = {}) {
    // The word in still brings its own trailing space, because the pattern has none after it: 3
    // records, 1 block and "still " give "3 records are still in conflict, and 1 block of comment
    // lines". Without blocks the second part is left out.
    QString text = records == 1
                       ? QStringLiteral("1 record is %1in conflict").arg(still)
                       : QStringLiteral("%1 records are %2in conflict").arg(records).arg(still);
    if (lines > 0)
        text += lines == 1 ? QStringLiteral(", and 1 block of comment lines")
                           : QStringLiteral(", and %1 blocks of comment lines").arg(lines);
    return text;
}

} // namespace

// The page in front is looked up on each call, so a command calls this once and keeps the
// reference: the database it checked is then the one it acts on.
Database& DbCommands::current() const {
    return m_ctx.ws.db(m_ctx.kindInFront());
}

void DbCommands::open(Database& db) {
    // The backup comes first because restoring it replaces the file's contents, and the guess at
    // the kind must look at the bytes that will be loaded.
    if (!settleBackup(db) || !mayLoadAsItsKind(db))
        return;
    const Message message = corruptLineMessage(db.kind());
    // A wrong file can hold thousands of corrupted lines: the box offers to stop reporting them.
    const std::unique_ptr<WorkFeedback> work =
        m_ctx.dialogs.startWork(QStringLiteral("Loading %1").arg(fileNameOf(db.path())));
    const ReadResult read = db.load(
        [this, message, &db](qint64 fileLine) {
            return m_ctx.dialogs.messageOrStop(
                m_ctx.corruptLineText(message, fileLine, fileNameOf(db.path())),
                QStringLiteral("Stop these messages"));
        },
        progressOf(*work));
    // Lines passed over after the user stopped the boxes still get counted and summed up here. The
    // count is filled in first, then path and name in one arg call, so a "%3" within the path is
    // not taken for a placeholder.
    if (read.unreported > 0) {
        m_ctx.dialogs.message(
            QStringLiteral("%1 more lines of %2 were corrupted in the same way and were not "
                           "reported one by one. \"tarnwick-db check %3 FILE\" lists them all.")
                .arg(read.unreported)
                .arg(db.path().display(), QLatin1String(db.info().cliName)));
    }
    reportReading(db, read);
    reportConflicts(db);
}

// Problems are listed even when the set has no blocks. After that, no blocks ends the report,
// blocks with nothing open get a plain message, and open conflicts get a question.
void DbCommands::reportConflicts(const Database& db) {
    const ConflictSet* set = db.conflicts();
    if (!set)
        return;
    if (!set->problems().empty()) {
        QStringList lines{db.path().display()};
        for (const ConflictProblem& p : set->problems())
            lines.append(QStringLiteral("Line %1: %2").arg(p.line).arg(p.text));
        m_ctx.dialogs.message(lines.join(QLatin1Char('\r')));
    }
    if (set->blocks() == 0)
        return;
    if (!set->anyOpen()) {
        m_ctx.dialogs.message(QStringLiteral("%1 held the conflicts of a merge, and all of them "
                                             "merge field by field. Save writes the file without "
                                             "their markers.")
                                  .arg(db.path().display()));
        return;
    }
    const QString text =
        QStringLiteral("%1 holds the conflicts of a merge: %2. Choose what to keep in View -> "
                       "Conflicts; the file is not saved while a conflict is open.")
            .arg(db.path().display(), inConflict(set->openRecords(), set->openLines()));
    // The answer is the index of the button, so 0 is "Show conflicts". The context may leave
    // showConflicts empty, and calling an empty std::function throws, hence the second test.
    if (m_ctx.dialogs.ask(text, {QStringLiteral("Show conflicts"), QStringLiteral("Later")}) == 0 &&
        m_ctx.showConflicts)
        m_ctx.showConflicts(db.kind());
}

// Both save and saveCopy pass through here, so an open conflict keeps the records from being
// written in place and as a copy alike. No conflict set, or one with nothing open, passes without
// a message.
bool DbCommands::mayWriteConflicts(const Database& db) {
    const ConflictSet* set = db.conflicts();
    if (!set || !set->anyOpen())
        return true;
    m_ctx.dialogs.message(
        QStringLiteral("%1 is not saved: %2. Choose what to keep in View -> "
                       "Conflicts first.")
            .arg(db.path().display(),
                 inConflict(set->openRecords(), set->openLines(), QStringLiteral("still "))));
    return false;
}

bool DbCommands::settleBackup(Database& db) {
    const std::optional<FileIo::Backup> backup = FileIo::backupOf(db.path());
    if (!backup)
        return true;
    if (!backup->trusted()) {
        // Another user may have put it there: it is neither restored nor removed.
        return m_ctx.dialogs.ask(
                   QStringLiteral("%1 has a backup that Tarnwick does not trust: %2, owned by "
                                  "%3. %4, so it is never restored. Ignore the backup and load "
                                  "the file as it is?")
                       .arg(db.path().display(), backup->path.display(), backup->owner,
                            backup->distrust),
                   {QStringLiteral("Ignore backup"), QStringLiteral("Cancel")}) == 0;
    }
    const int answer = m_ctx.dialogs.ask(
        QStringLiteral("%1 has a backup from a save that did not finish, so the file may be "
                       "incomplete. Restore the file from the backup (%2)?")
            .arg(db.path().display(), backup->path.display()),
        {QStringLiteral("Restore"), QStringLiteral("Delete backup"), QStringLiteral("Cancel")});
    if (answer == 0)
        onFile(db.path(), [&] { FileIo::restoreBackup(db.path()); });
    else if (answer == 1)
        onFile(backup->path, [&] { FileIo::removeBackup(db.path()); });
    // Restore (0) and Delete backup (1) both let the load go on; Cancel (2) stops it. A new button
    // has to keep this order or change the test.
    return answer < 2;
}

bool DbCommands::mayLoadAsItsKind(Database& db) {
    // The guess sees at most the first KindGuess::HeadBytes bytes, not the whole file. No better
    // kind means no question.
    const QByteArray head =
        onFile(db.path(), [&] { return FileIo::readHead(db.path(), KindGuess::HeadBytes); });
    const std::optional<DbKind> other = KindGuess::betterKind(db.kind(), head);
    if (!other)
        return true;
    const QString noun = QLatin1String(kindInfo(*other).noun);
    // Only the letter i is tested: a kind whose noun starts with another vowel would get "a". The
    // question below forms the plural by adding s to the noun, so "item" becomes "items".
    const QString article =
        noun.startsWith(QLatin1Char('i')) ? QStringLiteral("an") : QStringLiteral("a");
    const QString text = QStringLiteral("This looks like %1 %2 file. Load it as %3s anyway?")
                             .arg(article, noun, QLatin1String(db.info().noun));
    return m_ctx.dialogs.ask(text, {QStringLiteral("Load"), QStringLiteral("Cancel")}) == 0;
}

// The notes are gathered first and shown in one box under the file's path; when there are none, no
// box opens.
void DbCommands::reportReading(const Database& db, const ReadResult& read) {
    QStringList notes;
    // Cut lines with nothing after the Ctrl+Z lost no text and are not counted. With three that
    // did, the first is described by its line and byte count, and the note adds "2 more lines".
    const qsizetype cut = std::count_if(read.cutLines.begin(), read.cutLines.end(),
                                        [](const CutLine& c) { return c.bytesAfter > 0; });
    if (cut > 0) {
        const auto first = std::find_if(read.cutLines.begin(), read.cutLines.end(),
                                        [](const CutLine& c) { return c.bytesAfter > 0; });
        QString note = QStringLiteral("The text of line %1 ends at a Ctrl+Z byte; the %2 bytes "
                                      "after it on that line are kept unread.")
                           .arg(first->fileLine)
                           .arg(first->bytesAfter);
        if (cut > 1)
            note += QStringLiteral(" %1 more lines hold a Ctrl+Z byte too.").arg(cut - 1);
        notes.append(note);
    }
    if (read.textEndHoldsData) {
        notes.append(QStringLiteral("The file's text ends at a Ctrl+Z byte on line %1; the %2 "
                                    "bytes after it are kept unread.")
                         .arg(read.textEndLine)
                         .arg(read.textEndBytes));
    }
    if (read.crLineEnds) {
        notes.append(QStringLiteral("The lines of this file end in CR alone, as old Mac programs "
                                    "wrote them. They were read as lines; a save ends them with "
                                    "CR LF."));
    }
    if (!notes.isEmpty())
        m_ctx.dialogs.message(db.path().display() + QLatin1Char('\r') +
                              notes.join(QLatin1Char('\r')));
}

bool DbCommands::mayOverwrite(Database& db) {
    switch (db.diskState()) {
    case Database::DiskState::Same:
        return true;
    case Database::DiskState::Gone:
        m_ctx.dialogs.message(QStringLiteral("%1 was deleted by another program since it was "
                                             "loaded. Saving creates it again.")
                                  .arg(db.path().display()));
        return true;
    // Same and Gone have returned true by now, so the code after the switch handles Changed alone:
    // first a path that has become a link, then any other change.
    case Database::DiskState::Changed:
        break;
    }
    // Through a link, the save writes to the file at its end, which may be anybody's.
    if (const std::optional<FilePath> target = db.newLinkTarget()) {
        const QString text =
            QStringLiteral("%1 was changed by another program since it was loaded: it is now a "
                           "link to %2. Overwrite %2 with the editor's records?")
                .arg(db.path().display(), target->display());
        return m_ctx.dialogs.ask(text, {QStringLiteral("Overwrite"), QStringLiteral("Cancel")}) ==
               0;
    }
    return m_ctx.dialogs.ask(QStringLiteral("%1 was changed by another program since it was "
                                            "loaded. Overwrite it with the editor's records?")
                                 .arg(db.path().display()),
                             {QStringLiteral("Overwrite"), QStringLiteral("Cancel")}) == 0;
}

// The checks run from left to right and stop at the first false, so an open conflict is reported
// before the user is asked about replacing or overwriting anything. True is reached only when
// db.save returns normally; an error it raises passes through to the caller.
bool DbCommands::save(Database& db) {
    if (!mayWriteConflicts(db) || !mayReplace(db) || !mayOverwrite(db))
        return false;
    const std::unique_ptr<WorkFeedback> work =
        m_ctx.dialogs.startWork(QStringLiteral("Saving %1").arg(fileNameOf(db.path())));
    db.save(progressOf(*work));
    return true;
}

// Only the conflict check applies here: the other two checks of save look at db.path(), while this
// writes to the path it is given.
void DbCommands::saveCopy(Database& db, const FilePath& path) {
    if (!mayWriteConflicts(db))
        return;
    const std::unique_ptr<WorkFeedback> work =
        m_ctx.dialogs.startWork(QStringLiteral("Saving %1").arg(fileNameOf(path)));
    db.saveCopy(path, progressOf(*work));
}

// A table that was not read from its default file (started by an add, or its path changed since)
// would replace whatever records that file holds.
// A table that was not read from its default file (started by an add, or its path changed since)
// would replace whatever records that file holds.
bool DbCommands::mayReplace(Database& db) {
    if (db.recordsAreFrom(db.path()))
        return true;
    // The records on disk are counted only when the table came from elsewhere. If the path now
    // names a file with 40 records and the editor has 25 to write, the question gives both
    // numbers; a count of 0 leaves nothing to replace and asks nothing.
    const qint64 held = onFile(db.path(), [&] { return CountRecords(db.kind(), db.path()); });
    if (held == 0)
        return true;
    const QString text = QStringLiteral("%1 already holds %2 records that are not loaded. Replace "
                                        "them with the %3 records in the editor?")
                             .arg(db.path().display())
                             .arg(held)
                             .arg(db.recordsToWrite());
    return m_ctx.dialogs.confirm(text, QStringLiteral("Replace"));
}

void DbCommands::onLoadDefault() {
    Database& db = current();
    // One message at most is shown, for the first condition that fails. A loaded database is
    // refused rather than read again, so its unsaved changes cannot be lost by this command.
    if (db.isLoaded())
        m_ctx.showError(alreadyLoadedMessage(db.kind()));
    else if (!exists(db.path()))
        m_ctx.showError(Message::NoDefaultFile);
    else if (db.info().needsMonsters && !m_ctx.ws.mobs.isLoaded())
        m_ctx.showError(Message::LoadMonstersFirst);
    else
        open(db);
}

void DbCommands::onLoadFile() {
    Database& db = current();
    // These tests come before the dialog, so the user is not asked to choose a file that would
    // then be refused, and the path stays as it was.
    if (db.info().needsMonsters && !m_ctx.ws.mobs.isLoaded())
        m_ctx.showError(Message::LoadMonstersFirst);
    else if (db.isLoaded())
        m_ctx.showError(alreadyLoadedMessage(db.kind()));
    else if (chooseFile(db))
        open(db);
}

bool DbCommands::chooseFile(Database& db) {
    // All kinds share this one dialog state, so the title and extension are set anew before each
    // use.
    m_ctx.openDialog.title = QString::fromLatin1(db.info().openTitle);
    m_ctx.openDialog.defaultExtension = QStringLiteral("txt");
    const std::optional<QString> chosen = m_ctx.dialogs.openFile(m_ctx.openDialog);
    if (!chosen)
        return false;
    // The path changes before the file is read, so it stays changed even when the read fails.
    db.setPath(FilePath::fromUser(*chosen));
    return true;
}

void DbCommands::onLoadAllDefaults() {
    for (DbKind kind : loadOrder()) {
        Database& db = m_ctx.ws.db(kind);
        // Kinds that do not qualify are skipped without a message. The monsters are tested afresh
        // on each turn: once they load, the kinds that need them can follow in the same run, and
        // if the user cancels their load those kinds are skipped.
        if (exists(db.path()) && (!db.info().needsMonsters || m_ctx.ws.mobs.isLoaded()) &&
            !db.isLoaded())
            open(db);
    }
}

void DbCommands::onUnloadThis() {
    Database& db = current();
    if (mayDrop({&db}))
        db.unload();
}

void DbCommands::onUnloadAll() {
    // The loaded databases are collected first so that one question covers them all, and none is
    // unloaded until mayDrop has agreed.
    std::vector<Database*> loaded;
    for (DbKind kind : loadOrder()) {
        if (m_ctx.ws.db(kind).isLoaded())
            loaded.push_back(&m_ctx.ws.db(kind));
    }
    if (!mayDrop(loaded))
        return;
    for (Database* db : loaded)
        db->unload();
}

void DbCommands::onSaveFile() {
    Database& db = current();
    if (db.isLoaded())
        save(db);
}

void DbCommands::onSaveFileAs() {
    Database& db = current();
    // Conflicts are checked before the dialog opens, which spares the user choosing a file for
    // nothing; saveCopy checks again for its other callers.
    if (!db.isLoaded() || !mayWriteConflicts(db))
        return;
    m_ctx.saveDialog.title = QString::fromLatin1(db.info().saveAsTitle);
    m_ctx.saveDialog.defaultExtension = QStringLiteral("txt");
    if (const std::optional<QString> path = m_ctx.dialogs.saveFile(m_ctx.saveDialog))
        saveCopy(db, FilePath::fromUser(*path));
}

void DbCommands::onSaveAll() {
    // In the order of the kind table: monsters, items, skills.
    for (Database* db : m_ctx.ws.all()) {
        // A file the user chose not to overwrite ends the command, as a failed save does.
        if (db->isLoaded() && !save(*db))
            return;
    }
}

bool DbCommands::mayDrop(const std::vector<Database*>& dbs) {
    std::vector<Database*> modified;
    QStringList nouns;
    for (Database* db : dbs) {
        if (db->isModified()) {
            modified.push_back(db);
            nouns.append(QLatin1String(db->info().noun));
        }
    }
    if (modified.empty())
        return true;
    // Joins all nouns but the last with commas and puts "and" before the last: a, b and c. The
    // front and back calls rely on the list not being empty, which the return above ensures.
    const QString which = nouns.size() == 1
                              ? nouns.front()
                              : nouns.mid(0, nouns.size() - 1).join(QStringLiteral(", ")) +
                                    QStringLiteral(" and ") + nouns.back();
    const QString text =
        QStringLiteral("The %1 %2 unsaved changes. Save them first?")
            .arg(which + (nouns.size() == 1 ? QStringLiteral(" database")
                                            : QStringLiteral(" databases")),
                 nouns.size() == 1 ? QStringLiteral("has") : QStringLiteral("have"));
    // Save writes only the modified databases, one after another. If a later one is refused, the
    // earlier ones stay saved, but false still keeps the caller from dropping any.
    switch (m_ctx.dialogs.askSaveChanges(text)) {
    case SaveChoice::Save:
        // A save that fails raises its error, which ends the command: nothing is dropped. Nor
        // is anything when the user keeps a file of records or another program's change.
        for (Database* db : modified) {
            if (!save(*db))
                return false;
        }
        return true;
    case SaveChoice::Discard:
        return true;
    case SaveChoice::Cancel:
        return false;
    }
    return false;
}
