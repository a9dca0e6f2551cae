#pragma once

#include "store/Database.h"
#include "store/EditHistory.h"

#include <QByteArray>
#include <QString>

#include <array>

// The program's data for the whole run: the three databases, the history of their changes and
// the strings of the settings file (the default paths are the databases' own).
struct Workspace {
    Workspace();
    Workspace(const Workspace&) = delete;
    Workspace& operator=(const Workspace&) = delete;

    Database mobs{DbKind::Mob};
    Database items{DbKind::Item};
    Database skills{DbKind::Skill};
    EditHistory history;

    FilePath CfgPath;
    QString CfgMarker;
    // The marker line as last read: when its text did not change it is written back byte for
    // byte.
    QByteArray CfgMarkerBytes;

    Database& db(DbKind kind);
    const Database& db(DbKind kind) const;
    std::array<Database*, 3> all() { return {&mobs, &items, &skills}; }
    bool anyModified() const;
};
