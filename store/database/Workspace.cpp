/*
 * Wires every database to the one shared edit history and answers for all of them together.
 */
#include "store/database/Workspace.h"

#include <algorithm>

Workspace::Workspace() {
    // Loading or unloading a database forgets the history of its changes.
    for (Database* d : all()) {
        // With history as context object, Qt ends these connections when it is destroyed, which
        // member order puts before the databases.
        for (auto signal : {&Database::loaded, &Database::reset})
            QObject::connect(d, signal, &history, [this, d] { history.forget(*d); });
    }
}

std::array<Database*, KindCount> Workspace::all() {
    std::array<Database*, KindCount> databases;
    for (std::size_t k = 0; k < KindCount; ++k)
        databases[k] = &m_databases[k];
    return databases;
}

bool Workspace::anyModified() const {
    return std::any_of(m_databases.begin(), m_databases.end(),
                       [](const Database& d) { return d.isModified(); });
}
