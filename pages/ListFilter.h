#pragma once

#include "store/RecordFilter.h"

#include <QObject>

#include <functional>
#include <memory>
#include <vector>

class Database;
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
};
