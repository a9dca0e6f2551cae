/*
 * Wires a database's signals to a record list. Changes to single rows go straight to the list's
 * own methods; loads, appended rows and encoding changes pass through the follower, which decides
 * by everyRecord what the list should hold.
 */
#include "store/models/ListFollower.h"

#include "store/database/Database.h"
#include "store/models/RecordListModel.h"

ListFollower::ListFollower(RecordListModel& list, Database& db, ListFollowing following)
    : m_list(list), m_db(db), m_following(std::move(following)) {
    using List = RecordListModel;
    // The list is the context object, so Qt drops these connections when it is destroyed.
    QObject::connect(&db, &Database::loaded, &list, [this] { followLoad(); });
    QObject::connect(&db, &Database::reset, &list, &List::clear);
    QObject::connect(&db, &Database::rowChanged, &list, &List::rowChanged);
    QObject::connect(&db, &Database::rowsChanged, &list, &List::rowsChanged);
    QObject::connect(&db, &Database::removalChanged, &list, &List::removalChanged);
    QObject::connect(&db, &Database::rowAppended, &list, [this](int row) { followAppend(row); });
    QObject::connect(&db, &Database::rowDropped, &list, &List::rowDropped);
    QObject::connect(&db, &Database::encodingChanged, &list, [this] { followEncoding(); });
}

void ListFollower::followLoad() {
    // Clearing first lets fill place the rows at once instead of adding them one by one.
    m_list.clear();
    if (m_following.everyRecord)
        m_list.fill(m_db.last());
}

void ListFollower::followAppend(int row) {
    // An empty takes admits no appended row.
    if (m_following.everyRecord || (m_following.takes && m_following.takes(row)))
        m_list.add(m_db.table().cell(row, m_following.appendedLabelColumn), row);
}

// Labels read otherwise in another encoding, and may sort otherwise: the entries are placed
// anew, each showing its table label.
void ListFollower::followEncoding() {
    if (m_following.everyRecord) {
        m_list.resort();
        m_list.fill(m_db.last());
        return;
    }
    // Copied before clear, which empties the chosen rows.
    const std::vector<int> rows = m_list.chosenRows();
    m_list.clear();
    m_list.appendRows(rows);
}
