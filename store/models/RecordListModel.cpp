/*
 * Keeps a record list's entries in step with its table, its filter and the record on screen, and
 * announces each change to the views. m_members says which rows belong to the list, m_filter which
 * of them show, m_order where they stand and m_labels what they read. Without a filter, entries
 * are placed directly; with one, refilter starts m_pass, whose slices come back through
 * appendFound. Later changes arrive row by row through the follower, and while a pass runs most of
 * them restart it.
 */
#include "store/models/RecordListModel.h"

#include "store/table/TMatrix.h"

#include <algorithm>
#include <numeric>

RecordListModel::RecordListModel(const TMatrix& table, int labelColumn, QObject* parent)
    : QAbstractListModel(parent), m_labels(table, labelColumn), m_entries(table), m_order(m_labels),
      m_members(table), m_pass(
                            m_filter, [this](const std::vector<int>& rows) { appendFound(rows); },
                            [this] { emit passFinished(); }),
      m_typeAhead(m_labels), m_readBack(m_labels, m_entries) {}

RecordListModel::~RecordListModel() = default;

void RecordListModel::follow(Database& db, Following following) {
    // Read before following is moved into the follower.
    m_members.setEveryRecord(following.everyRecord);
    m_follower = std::make_unique<ListFollower>(*this, db, std::move(following));
}

int RecordListModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : count();
}

QVariant RecordListModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= count())
        return {};
    if (role == Qt::DisplayRole || role == Qt::AccessibleTextRole)
        return text(index.row());
    const int row = m_entries.rowAt(index.row());
    if (role == RowRole)
        return row;
    const bool outside = row == pinned() && pinnedOutside();
    if (role == OutsideFilterRole)
        return outside;
    if (role == Qt::ToolTipRole && outside)
        return QStringLiteral("The record shown. The filter does not match it: it stays in the "
                              "list until you show another record or change the filter.");
    return {};
}

void RecordListModel::clear() {
    m_members.clear();
    m_filter.unpin();
    // Cancelled before the entries go, so that no later slice appends rows to the emptied list.
    m_pass.cancel();
    beginResetModel();
    m_entries.clear();
    // Type-ahead hears of each row whose own label went, since that row now reads its table label
    // again.
    for (int row : m_labels.dropAll())
        m_typeAhead.relabelled(row);
    endResetModel();
}

void RecordListModel::resort() {
    m_order.invalidate();
    m_typeAhead.invalidate();
    clear();
}

void RecordListModel::fill(int last) {
    if (last < 0)
        return;
    // Under a filter the rows come from m_members, not from last.
    if (filtering() && m_entries.empty()) {
        refilter();
        return;
    }
    if (!m_entries.empty()) {
        // Adding to a list that already holds entries: one by one, each at its place.
        for (int row = 0; row <= last; ++row)
            add(m_labels.table().cell(row, m_labels.column()), row);
        return;
    }
    if (m_sorted) {
        placeEntries(m_order.tableRowsUpTo(last));
        return;
    }
    std::vector<int> rows(size_t(last) + 1);
    std::iota(rows.begin(), rows.end(), 0);
    placeEntries(rows);
}

void RecordListModel::appendRows(std::span<const int> rows) {
    if (rows.empty())
        return;
    // Chosen before the filter is looked at, because refilter takes its rows from m_members.
    m_members.choose(rows);
    if (filtering()) {
        refilter();
        return;
    }
    // Qt wants the last position inclusive: three rows added to five entries are announced as 5 to
    // 7.
    beginInsertRows({}, count(), count() + int(rows.size()) - 1);
    m_entries.append(rows);
    endInsertRows();
}

int RecordListModel::add(QByteArrayView label, int row) {
    // The label goes in first, because the sort key and so the entry's place depend on it.
    setLabel(row, label);
    if (!m_members.everyRecord())
        m_members.choose(row);
    if (filtering()) {
        followFilter(row);
        // The row may have no entry here, when the filter hides it or the restarted pass has not
        // reached it yet.
        return positionOf(row);
    }
    const int position = m_sorted ? m_order.placeOf(m_entries.rows(), row) : count();
    insertEntry(row, position);
    return position;
}

// --- The filter ---

void RecordListModel::setKeep(Keep keep) {
    m_filter.setKeep(std::move(keep));
    refilter();
}

void RecordListModel::refilter() {
    // The reset is closed before the pass starts, because start runs its first slice at once and
    // that slice announces insertions of its own.
    beginResetModel();
    m_entries.clear();
    m_pass.cancel();
    endResetModel();
    std::vector<int> rows = m_members.rows(sortOrder());
    if (filtering())
        m_pass.start(std::move(rows));
    else
        placeEntries(rows);
}

// The rows a slice of the pass found go at the end of the list.
void RecordListModel::appendFound(const std::vector<int>& rows) {
    // Appending keeps the list in order because the pass looks at the rows in the list's order.
    beginInsertRows({}, count(), count() + int(rows.size()) - 1);
    m_entries.append(rows);
    endInsertRows();
}

// Returns true only when the row had an entry and keeps it, so that the caller still has to redraw
// or move it. On false there is nothing left to do: the entry was removed or inserted here, the
// pass was restarted, or the row stays hidden.
bool RecordListModel::followFilter(int row) {
    if (passing()) {
        refilter(); // the slices start again over the rows as they are now
        return false;
    }
    const int position = positionOf(row);
    const bool keep = m_filter.keeps(row);
    if (position >= 0 && !keep) {
        removeEntry(position);
        return false;
    }
    if (position < 0 && keep) {
        insertEntry(row, placeOf(row));
        return false;
    }
    return position >= 0;
}

int RecordListModel::placeOf(int row) const {
    // In the list's order: sorted, or the rows' own order.
    const std::vector<int>& rows = m_entries.rows();
    // Both searches need the entries in order already. Unsorted, that means ascending row numbers:
    // among rows 2, 5 and 9, row 6 goes to position 2.
    return m_sorted ? m_order.placeOf(rows, row)
                    : int(std::lower_bound(rows.begin(), rows.end(), row) - rows.begin());
}

// --- The record on screen ---

void RecordListModel::pin(int row) {
    // A row the list does not hold counts as no pinned record.
    if (!lists(row))
        row = -1;
    // Both values are read before m_filter.pin, which replaces the row and sets the hold to true.
    const int before = pinned();
    const bool held = m_filter.pinHeld();
    m_filter.pin(row);
    if (!filtering())
        return;
    // The record shown before loses its exemption, so its entry goes unless the filter matches it
    // by itself.
    if (before >= 0 && before != row) {
        const int position = positionOf(before);
        if (position >= 0 && !m_filter.matches(before))
            removeEntry(position);
    }
    // The slices running place the record they hold already (it is among the rows they keep).
    if (row < 0 || positionOf(row) >= 0 || (row == before && held && passing()))
        return;
    // Placed among the entries of a whole pass, so that the slices add none after it that go
    // before it.
    finishPass();
    // Asked again, because the rest of the pass may have placed the row: the filter now lets it
    // through.
    if (positionOf(row) < 0)
        insertEntry(row, placeOf(row));
}

bool RecordListModel::pinnedOutside() const {
    const int row = pinned();
    return filtering() && row >= 0 && positionOf(row) >= 0 && !m_filter.matches(row);
}

// --- Labels of the entries' own ---

void RecordListModel::setLabel(int row, QByteArrayView label) {
    m_labels.setOwn(row, label);
    m_typeAhead.relabelled(row);
}

void RecordListModel::relabelRemoved(int position) {
    // The entry stays where it stands, though its key now comes from the new label; removalChanged
    // and dropOwnLabels find its place again once that label is dropped.
    setLabel(m_entries.rows().at(size_t(position)), RemovedLabel);
    entryChanged(position);
}

void RecordListModel::keepLabelOf(int row) {
    // Copies the text the entry reads now, so that a later change of the cell does not show. A
    // label the row already owns is left alone.
    if (!m_labels.hasOwn(row))
        setLabel(row, m_labels.labelOf(row).toByteArray());
}

void RecordListModel::keepLabel(int row, QByteArrayView label) {
    setLabel(row, label);
    if (const int position = positionOf(row); position >= 0)
        entryChanged(position);
}

void RecordListModel::dropOwnLabels() {
    const QList<int> rows = m_labels.dropAll();
    if (rows.isEmpty())
        return;
    for (int row : rows)
        m_typeAhead.relabelled(row);
    // In an unsorted list labels do not decide places, so redrawing the entries is enough.
    if (!m_sorted) {
        for (int row : rows) {
            if (const int position = positionOf(row); position >= 0)
                entryChanged(position);
        }
        return;
    }
    // The few entries go back to their places among the others, which are all in place.
    std::vector<int> listed;
    for (int row : rows) {
        if (positionOf(row) >= 0)
            listed.push_back(row);
    }
    std::sort(listed.begin(), listed.end());
    // The relabelled rows are taken out first, since placeOf searches by halves and needs the
    // remaining entries in order. With entries 4, 1, 7, 2 and row 7 relabelled, 4, 1, 2 remain and
    // 7 is placed among them by its table label.
    std::vector<int> order = m_entries.rows();
    std::erase_if(order,
                  [&](int row) { return std::binary_search(listed.begin(), listed.end(), row); });
    for (int row : listed)
        order.insert(order.begin() + m_order.placeOf(order, row), row);
    changeLayout(std::move(order));
}

// --- Following the table ---

void RecordListModel::rowChanged(int row) {
    // Goes on only for an entry that was listed and stays listed; otherwise followFilter has done
    // the work.
    if (filtering() && !followFilter(row))
        return;
    const int position = positionOf(row);
    if (position < 0)
        return;
    m_typeAhead.relabelled(row);
    if (m_sorted) {
        // The entry itself is skipped in the search, because its key has changed and it may no
        // longer stand in order.
        const int place = m_order.placeOf(m_entries.rows(), row, position);
        if (place != position) {
            // Qt counts the destination with the entry still in its old place: moving from 2 to 5
            // passes 6, while moving from 5 to 2 passes 2.
            beginMoveRows({}, position, position, {}, place > position ? place + 1 : place);
            m_entries.move(position, place);
            endMoveRows();
            return;
        }
    }
    entryChanged(position);
}

void RecordListModel::rowsChanged(const QList<int>& rows) {
    // Up to 64 changed rows are followed singly even under a filter; from 65 on, a fresh pass
    // replaces them.
    if (filtering() && rows.size() > 64) {
        refilter();
        return;
    }
    // A few move one by one; many are placed anew in one pass.
    if (rows.size() <= 64) {
        for (int row : rows)
            rowChanged(row);
        return;
    }
    // What type-ahead reads follows the table's journal when it is next asked.
    if (m_sorted)
        reorder();
    else if (count() > 0)
        emit dataChanged(index(0), index(count() - 1));
}

void RecordListModel::removalChanged(int row, bool removed) {
    const int position = positionOf(row);
    if (removed && position < 0 && passing() && lists(row)) {
        // The filter's slices have not placed the entry yet: it reads "#REMOVED" when they do.
        setLabel(row, RemovedLabel);
        return;
    }
    if (position < 0)
        return;
    if (removed) {
        relabelRemoved(position);
        return;
    }
    // Only the label set by a removal is dropped; a row whose own label is another one keeps it.
    if (!m_labels.ownIs(row, RemovedLabel))
        return;
    m_labels.dropOwn(row);
    rowChanged(row);
}

void RecordListModel::rowDropped(int row) {
    const int position = positionOf(row);
    if (row == pinned())
        m_filter.unpin();
    m_labels.dropOwn(row);
    m_members.drop(row);
    // The row has left the chosen members and the pin by now, so the restarted pass works from the
    // updated state.
    if (passing()) {
        refilter();
        return;
    }
    if (position >= 0)
        removeEntry(position);
}

// --- The entries as the views see them change ---

void RecordListModel::placeEntries(const std::vector<int>& rows) {
    beginResetModel();
    m_entries.assign(rows);
    endResetModel();
}

void RecordListModel::insertEntry(int row, int position) {
    beginInsertRows({}, position, position);
    m_entries.insert(position, row);
    endInsertRows();
}

void RecordListModel::removeEntry(int position) {
    beginRemoveRows({}, position, position);
    m_entries.erase(position);
    endRemoveRows();
}

void RecordListModel::entryChanged(int position) {
    const QModelIndex at = index(position);
    emit dataChanged(at, at);
}

// The keys are made on several threads: a million entries take their order anew, or are found in
// order already, in tens of milliseconds.
void RecordListModel::reorder() {
    std::vector<int> rows = m_order.sorted(m_entries.rows());
    // The order is unchanged, but the texts may not be, so the entries are redrawn without a
    // layout change.
    if (rows == m_entries.rows()) {
        if (count() > 0)
            emit dataChanged(index(0), index(count() - 1));
        return;
    }
    changeLayout(std::move(rows));
}

// rows must hold exactly the present entries in another order, because m_entries.reorder does not
// clear the position of a row left out.
void RecordListModel::changeLayout(std::vector<int> rows) {
    emit layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
    // Read after the announcement, since views may create persistent indexes in answer to it.
    const QModelIndexList before = persistentIndexList();
    std::vector<int> rowsBefore;
    rowsBefore.reserve(size_t(before.size()));
    // Positions are about to change, so each index is remembered by its table row. An index at
    // position 3 on row 12 moves to position 0 if row 12 then stands first.
    for (const QModelIndex& at : before)
        rowsBefore.push_back(m_entries.rowAt(at.row()));
    m_entries.reorder(std::move(rows));
    QModelIndexList after;
    after.reserve(before.size());
    for (int row : rowsBefore)
        after.append(index(positionOf(row)));
    changePersistentIndexList(before, after);
    emit layoutChanged({}, QAbstractItemModel::VerticalSortHint);
}
