#pragma once

#include "settings/CommandContext.h"
#include "store/format/DbFiles.h"

#include <vector>

class Database;

// The Load, Unload and Save menus. Most act on the database of the page in front.
class DbCommands {
public:
    explicit DbCommands(CommandContext& ctx) : m_ctx(ctx) {}

    void onLoadFile();
    void onLoadDefault();
    void onLoadAllDefaults();
    void onUnloadThis();
    void onUnloadAll();
    void onSaveFile();
    void onSaveFileAs();
    void onSaveAll();

    // Reads one database from its default path; its page fills its list when told it loaded.
    // Long work shows its progress and can be cancelled, which leaves the database not loaded.
    // A file with a backup of a save that did not finish, or one that looks like a file of
    // another kind, is asked about first; what the reader had to say of the file is said after.
    void open(Database& db);
    // Writes the database to its default path, showing the progress of a long save; a cancelled
    // save leaves the old file as it was. False when the user chose not to replace a file of
    // records the table was not read from, or to overwrite a file another program changed.
    bool save(Database& db);
    // Writes the database to another file as a copy (Save -> File as..).
    void saveCopy(Database& db, const FilePath& path);
    // Before databases are dropped (Unload, closing the window): when any of them has unsaved
    // changes, asks whether to save them first. False: the user cancelled, or a save failed.
    bool mayDrop(const std::vector<Database*>& dbs);

private:
    Database& current() const;
    // Before a save over the database's own file: true when that file is still the one it read
    // or wrote, or the user agrees to overwrite another program's change; a deleted file is
    // written again after saying so.
    bool mayOverwrite(Database& db);
    // Before a load: a backup left by a save that did not finish is restored or deleted, as the
    // user chooses. False: the user cancelled the load.
    bool settleBackup(Database& db);
    // Before a load: false when the file looks like a file of another kind and the user does not
    // want it loaded anyway.
    bool mayLoadAsItsKind(Database& db);
    // After a load: the end of the text at a Ctrl+Z, lines it cut, and lines that end in CR.
    void reportReading(const Database& db, const ReadResult& read);
    // After a load of a file that held a merge's conflicts: how many records are in conflict,
    // with the window that resolves them offered, and the markers that made no conflict.
    void reportConflicts(const Database& db);
    // Before a save: false, after saying so, while a conflict of a merge is open.
    bool mayWriteConflicts(const Database& db);
    // Shows the open dialog; on a chosen file sets the database's path to it and returns true.
    bool chooseFile(Database& db);
    // Asks before a save would replace records of a file that the table was not read from.
    bool mayReplace(Database& db);

    CommandContext& m_ctx;
};
