#pragma once

#include "store/database/Database.h"
#include "store/database/EditHistory.h"

#include <QByteArray>
#include <QString>

#include <array>
#include <utility>

// The program's data for the whole run: the three databases, the history of their changes and
// the strings of the settings file (the default paths are the databases' own).
struct Workspace {
    Workspace();
    Workspace(const Workspace&) = delete;
    Workspace& operator=(const Workspace&) = delete;

private:
    template <std::size_t... K>
    static std::array<Database, KindCount> databasesOf(std::index_sequence<K...>) {
        return {{Database(DbKinds[K].kind)...}};
    }
    // One database of each kind, by kind.
    std::array<Database, KindCount> m_databases =
        databasesOf(std::make_index_sequence<KindCount>());

public:
    // The kinds the commands name on their own.
    Database& mobs = db(DbKind::Mob);
    Database& items = db(DbKind::Item);
    Database& skills = db(DbKind::Skill);
    EditHistory history;

    FilePath CfgPath;
    QString CfgMarker;
    // The marker line as last read: when its text did not change it is written back byte for
    // byte.
    QByteArray CfgMarkerBytes;

    Database& db(DbKind kind) { return m_databases[std::size_t(kind)]; }
    const Database& db(DbKind kind) const { return m_databases[std::size_t(kind)]; }
    // Every database, by kind.
    std::array<Database*, KindCount> all();
    bool anyModified() const;
};
