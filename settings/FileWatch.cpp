/*
 * Keeps the watched files and the change marks in step with the loaded databases, and offers a
 * reload when a file changed under unmodified records. Database signals and the file watcher lead
 * to follow, which updates the watcher and the marks; check asks the questions and then calls
 * follow again.
 */
#include "settings/FileWatch.h"

#include "settings/DbCommands.h"
#include "store/database/Database.h"

#include <QFile>

FileWatch::FileWatch(CommandContext& ctx, DbCommands& commands, std::function<bool()> mayAsk,
                     QObject* parent)
    : QObject(parent), m_ctx(ctx), m_commands(commands), m_mayAsk(std::move(mayAsk)) {
    for (Database* db : m_ctx.ws.all()) {
        connect(db, &Database::loaded, this, [this] { follow(); });
        connect(db, &Database::reset, this, [this] { follow(); });
        // A save makes the file the database's own again.
        connect(db, &Database::modifiedChanged, this, [this, db] { setMark(*db); });
    }
    connect(&m_watcher, &QFileSystemWatcher::fileChanged, this, [this] {
        // A file replaced by a rename is no longer watched: watch the new one.
        follow();
        emit fileChanged();
    });
}

void FileWatch::check() {
    if (m_checking || !m_mayAsk())
        return;
    // A question can shift the focus or let a file signal in, and either may call check again; the
    // flag turns such a nested call away. The destructor of Done clears it even when a reload
    // throws.
    m_checking = true;
    struct Done {
        bool& flag;
        ~Done() { flag = false; }
    } done{m_checking};
    for (Database* db : m_ctx.ws.all()) {
        if (db->isLoaded() && !db->isModified() && db->diskState() == Database::DiskState::Changed)
            offerReload(*db);
    }
    follow();
}

void FileWatch::offerReload(Database& db) {
    const std::optional<FileIo::FileIdentity> now = FileIo::identityOf(db.path());
    const size_t k = size_t(db.kind());
    // An identity equal to the kept one was already answered with Keep; a further change gives a
    // different identity and asks again.
    if (now == m_kept[k])
        return; // asked about this very change already
    const int answer =
        m_ctx.dialogs.ask(QStringLiteral("%1 was changed by another program. Load it again?")
                              .arg(db.path().display()),
                          {QStringLiteral("Reload"), QStringLiteral("Keep")});
    if (answer != 0) {
        m_kept[k] = now;
        return;
    }
    m_kept[k].reset();
    db.unload();
    m_commands.open(db);
}

void FileWatch::follow() {
    QStringList wanted;
    for (Database* db : m_ctx.ws.all()) {
        if (db->isLoaded() && FileIo::exists(db->path()))
            wanted.append(db->path().forQt());
        setMark(*db);
    }
    // This list is a copy, so paths can be removed from the watcher while looping over it.
    const QStringList watched = m_watcher.files();
    for (const QString& path : watched) {
        if (!wanted.contains(path))
            m_watcher.removePath(path);
    }
    for (const QString& path : wanted) {
        if (!watched.contains(path))
            m_watcher.addPath(path);
    }
}

void FileWatch::setMark(const Database& db) {
    const bool changed = db.isLoaded() && db.changedOnDisk();
    bool& marked = m_marked[size_t(db.kind())];
    if (changed == marked)
        return;
    // Stored before the signal, so a slot that calls isMarked sees the new state.
    marked = changed;
    emit markChanged(db.kind(), changed);
}
