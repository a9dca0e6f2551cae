#pragma once

#include "settings/CommandContext.h"

#include <vector>

class Database;

// The Load, Unload and Save menus. Most act on the database of the page in front.
class DbCommands {
public:
    explicit DbCommands(CommandContext& ctx) : m_ctx(ctx) {}

    void ab3Click();
    void ab1Click();
    void All1Click();
    void his1Click();
    void All3Click();
    void T1Click();
    void ab2Click();
    void All2Click();

    // Reads one database from its default path; its page fills its list when told it loaded.
    // Long work shows its progress and can be cancelled, which leaves the database not loaded.
    void open(Database& db);
    // Writes the database to its default path, showing the progress of a long save; a cancelled
    // save leaves the old file as it was. A table whose records did not come from that file asks
    // before it replaces a file of records: false when the user said Cancel.
    bool save(Database& db);
    // Writes the database to another file as a copy (Save -> File as..).
    void saveCopy(Database& db, const FilePath& path);
    // Before databases are dropped (Unload, closing the window): when any of them has unsaved
    // changes, asks whether to save them first. False: the user cancelled, or a save failed.
    bool mayDrop(const std::vector<Database*>& dbs);

private:
    Database& current() const;
    // Shows the open dialog; on a chosen file sets the database's path to it and returns true.
    bool chooseFile(Database& db);
    // Asks before a save would replace records of a file that the table was not read from.
    bool mayReplace(Database& db);

    CommandContext& m_ctx;
};
