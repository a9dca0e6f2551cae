#pragma once

#include <functional>

class Database;
class RecordListModel;

// How a record list follows its database by itself, entry by entry, from its announcements.
struct ListFollowing {
    // Every record has an entry (the Monsters and Items lists): a load fills the list.
    // Otherwise the page chooses the rows, and an appended record gets an entry when `takes`
    // says so.
    bool everyRecord = true;
    // The column an appended record's entry is labelled from; the label stays its own.
    int appendedLabelColumn = 0;
    std::function<bool(int row)> takes;
};

// Hears a database's announcements and tells its list what they change, for as long as the
// list lives.
class ListFollower {
public:
    ListFollower(RecordListModel& list, Database& db, ListFollowing following);

private:
    void followLoad();
    void followAppend(int row);
    void followEncoding();

    RecordListModel& m_list;
    Database& m_db;
    ListFollowing m_following;
};
