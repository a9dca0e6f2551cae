/*
 * Ties the three databases to one shared edit history and answers questions by kind or for all
 * three at once.
 */
#include "store/Workspace.h"

Workspace::Workspace() {
    // Loading or unloading a database forgets the history of its changes.
    for (Database* d : all()) {
        for (auto signal : {&Database::loaded, &Database::reset})
            QObject::connect(d, signal, &history, [this, d] { history.forget(*d); });
    }
}

Database& Workspace::db(DbKind kind) {
    switch (kind) {
    case DbKind::Mob:
        return mobs;
    case DbKind::Item:
        return items;
    case DbKind::Skill:
        return skills;
    }
    Q_UNREACHABLE();
}

const Database& Workspace::db(DbKind kind) const {
    // The cast only lets both overloads share one switch; the result is const again for the
    // caller.
    return const_cast<Workspace*>(this)->db(kind);
}

bool Workspace::anyModified() const {
    return mobs.isModified() || items.isModified() || skills.isModified();
}
