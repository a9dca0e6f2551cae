#include "pages/ListFilter.h"

#include "store/database/Database.h"
#include "store/models/RecordListModel.h"
#include "store/query/FilterMatches.h"
#include "widgets/FilterBar.h"
#include "widgets/RecordListView.h"

ListFilter::ListFilter(FilterBar& bar, RecordListModel& list, RecordListView& view,
                       const Database& db, std::vector<FilterField> fields,
                       std::function<int()> shownRow)
    : QObject(&bar), m_bar(bar), m_list(list), m_view(view), m_db(db), m_fields(std::move(fields)),
      m_shownRow(std::move(shownRow)), m_filter(std::make_shared<RecordFilter>()) {
    connect(&bar, &FilterBar::queryChanged, this, &ListFilter::apply);
    // The count and the selection follow every change of the entries shown.
    auto follow = [this] {
        showCount();
        keepShownSelected();
        if (!m_filter->isEmpty()) // after the list's signal, not inside it
            QMetaObject::invokeMethod(this, &ListFilter::checkStopped, Qt::QueuedConnection);
    };
    connect(&list, &RecordListModel::passFinished, this, &ListFilter::checkStopped);
    connect(&list, &QAbstractItemModel::rowsInserted, this, follow);
    connect(&list, &QAbstractItemModel::rowsRemoved, this, follow);
    connect(&list, &QAbstractItemModel::modelReset, this, follow);
    connect(&list, &QAbstractItemModel::layoutChanged, this, follow);
    // The record shown may leave the filter in place, and the records counted change.
    connect(&list, &QAbstractItemModel::dataChanged, this, [this] { showCount(); });
    connect(&list, &QAbstractItemModel::rowsMoved, this, [this] { showCount(); });
    connect(&db, &Database::rowAppended, this, [this] { showCount(); });
    connect(&db, &Database::rowDropped, this, [this] { showCount(); });
}

void ListFilter::apply(const QString& query) {
    auto filter = std::make_shared<const RecordFilter>(query, m_fields);
    m_filter = filter;
    m_matches.reset();
    if (!filter->error().isEmpty()) {
        // Half-typed: the list shows every entry until the query can be read.
        m_list.setKeep({});
        m_bar.showError(filter->error());
        return;
    }
    if (filter->isEmpty()) {
        m_list.setKeep({});
        m_bar.clearStatus();
        return;
    }
    m_matches = std::make_shared<FilterMatches>(query, filter, m_db.table());
    m_list.setKeep([matches = m_matches](int row) { return matches->matches(row); });
    showCount();
}

// A regular expression stopped on some record matches nothing from there on: rather than a list
// that is silently short, every entry shows and the bar says why, as for a query that cannot be
// read.
void ListFilter::checkStopped() {
    const QString reason = m_filter->stopReason(m_db.table());
    if (reason.isEmpty())
        return;
    m_filter = std::make_shared<RecordFilter>();
    m_matches.reset();
    m_list.setKeep({});
    m_bar.showError(reason);
}

void ListFilter::showCount() {
    if (m_list.filtering())
        m_bar.showCount(m_list.matchingCount(), m_list.unfilteredCount(),
                        m_list.pinnedOutside() ? 1 : 0);
}

void ListFilter::keepShownSelected() {
    if (m_view.selectedPosition() >= 0)
        return;
    const int position = m_list.positionOf(m_shownRow());
    if (position >= 0)
        m_view.selectPosition(position);
}
