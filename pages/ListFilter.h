#pragma once

#include "store/query/RecordFilter.h"

#include <QObject>

#include <functional>
#include <memory>
#include <vector>

class Database;
class FilterMatches;
class FilterBar;
class RecordListModel;
class RecordListView;

// Ties a record list's filter bar to the list: what is typed becomes the list's filter, the bar
// says how many entries show or, in red, what is wrong with the query (the list then shows every
// entry, never a silently empty one), and the record shown stays selected whenever its entry is
// among those shown.
class ListFilter : public QObject {
    Q_OBJECT
public:
    ListFilter(FilterBar& bar, RecordListModel& list, RecordListView& view, const Database& db,
               std::vector<FilterField> fields, std::function<int()> shownRow);

    // The filter typed now; it matches every record when nothing (or nothing readable) is typed.
    const RecordFilter& filter() const { return *m_filter; }
    // What the filter in force said of the records so far, for others filtering by the same
    // query; nothing while no filter is in force.
    const std::shared_ptr<FilterMatches>& matches() const { return m_matches; }

private:
    void apply(const QString& query);
    void showCount();
    void keepShownSelected();
    void checkStopped();

    FilterBar& m_bar;
    RecordListModel& m_list;
    RecordListView& m_view;
    const Database& m_db;
    std::vector<FilterField> m_fields;
    std::function<int()> m_shownRow;
    std::shared_ptr<const RecordFilter> m_filter;
    std::shared_ptr<FilterMatches> m_matches;
};
