#pragma once

#include "settings/CommandContext.h"
#include "store/format/DbKinds.h"
#include "store/io/FileIo.h"

#include <QFileSystemWatcher>
#include <QObject>

#include <array>
#include <functional>
#include <optional>

class Database;
class DbCommands;

// Notices when another program changes or deletes the file of a loaded database. A database
// without unsaved changes whose file changed is offered for loading again; one with unsaved
// changes, or whose file is gone, is only marked, and its save asks before it overwrites the file.
// Questions come only while the window has the focus: the window runs check() when it gets the
// focus and when a watched file changes.
class FileWatch : public QObject {
    Q_OBJECT
public:
    // mayAsk: whether a question may be shown now (the window has the focus, no box is open).
    FileWatch(CommandContext& ctx, DbCommands& commands, std::function<bool()> mayAsk,
              QObject* parent = nullptr);

    // Looks at the files now and offers to load the changed ones again. A failed reload raises
    // its error.
    void check();
    bool isMarked(DbKind kind) const { return m_marked[size_t(kind)]; }

signals:
    // The database's file no longer holds what it read or wrote (changed or deleted by another
    // program), or holds it again.
    void markChanged(DbKind kind, bool changed);
    // A watched file changed on disk.
    void fileChanged();

private:
    // Watches the files of the loaded databases and marks the ones that changed.
    void follow();
    void setMark(const Database& db);
    // Offers to load the database again.
    void offerReload(Database& db);

    CommandContext& m_ctx;
    DbCommands& m_commands;
    std::function<bool()> m_mayAsk;
    QFileSystemWatcher m_watcher;
    std::array<bool, KindCount> m_marked{};
    // The file as it was when the user chose to keep the editor's records over it.
    std::array<std::optional<FileIo::FileIdentity>, KindCount> m_kept;
    bool m_checking = false;
};
