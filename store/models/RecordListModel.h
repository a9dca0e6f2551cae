#pragma once

#include "store/models/EntryLabels.h"
#include "store/models/EntryOrder.h"
#include "store/models/EntryPositions.h"
#include "store/models/FilterPass.h"
#include "store/models/FilteredRows.h"
#include "store/models/ListFollower.h"
#include "store/models/ListMembers.h"
#include "store/models/RowReadBack.h"
#include "store/models/TypeAhead.h"

#include <QAbstractListModel>
#include <QByteArray>

#include <functional>
#include <memory>
#include <span>
#include <vector>

class Database;
class TMatrix;

// A record list as its views see it: one entry for each row it holds (ListMembers, at positions
// kept by EntryPositions), reading "label,row" (EntryLabels), in the rows' order or sorted
// (EntryOrder), under a filter found in slices (FilteredRows, FilterPass), with type-ahead
// (TypeAhead), following its database (ListFollower). Code that needs an entry's row asks for
// RowRole or positionOf; the text is for the eye, and for the commands that read the row back
// from it as the old program did (rowOf, ListPosOfRow: RowReadBack).
class RecordListModel : public QAbstractListModel {
    Q_OBJECT
public:
    static constexpr QByteArrayView RemovedLabel = "#REMOVED";
    // The role that gives an entry's row, for views that need no text.
    static constexpr int RowRole = Qt::UserRole + 1;
    // True for the entry of the record on screen that the filter does not match.
    static constexpr int OutsideFilterRole = Qt::UserRole + 2;

    RecordListModel(const TMatrix& table, int labelColumn, QObject* parent = nullptr);
    ~RecordListModel() override;

    using Following = ListFollowing;
    void follow(Database& db, Following following);

    // A filter: only the entries of the rows keep() accepts are shown, in the list's order
    // (nothing: every entry). Setting one fills the list anew in slices while events run, so
    // typing goes on; a new filter cancels the slices of the last one. From then on the filter
    // follows every change: a record edited so that it no longer matches leaves the list.
    using Keep = FilteredRows::Keep;
    void setKeep(Keep keep);
    bool filtering() const { return m_filter.active(); }
    // True while slices of a filter are still to run.
    bool passing() const { return m_pass.running(); }
    // Runs the rest of the slices at once.
    void finishPass() { m_pass.finish(); }
    // At most this many rows a slice (0: as many as a few milliseconds allow). Tests hold a
    // pass open with it, as a long list does.
    void setRowsPerSlice(int rows) { m_pass.setRowsPerSlice(rows); }
    // The entries the list would show without a filter.
    int unfilteredCount() const { return m_members.count(); }
    // The first of them, -1 when there is none.
    int firstUnfilteredRow() const { return m_members.first(sortOrder()); }
    // True when the list has an entry for row without a filter.
    bool lists(int row) const { return m_members.holds(row); }
    // The rows a page chose, in their order (nothing for a list of every record).
    const std::vector<int>& chosenRows() const { return m_members.chosen(); }

    // The record on screen (see FilteredRows). -1 (or a row the list does not hold): none.
    void pin(int row);
    int pinned() const { return m_filter.pinned(); }
    // True when the list shows the pinned record although the filter does not match it.
    bool pinnedOutside() const;
    // The entries the filter matches: every entry but the one shown outside the filter.
    int matchingCount() const { return count() - (pinnedOutside() ? 1 : 0); }

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QModelIndex index(int row, int column = 0,
                      const QModelIndex& parent = QModelIndex()) const override {
        return !parent.isValid() && column == 0 && row >= 0 && row < count() ? createIndex(row, 0)
                                                                             : QModelIndex();
    }
    QVariant data(const QModelIndex& index, int role) const override;

    int count() const { return m_entries.count(); }
    bool sorted() const { return m_sorted; }
    void setSorted(bool sorted) { m_sorted = sorted; }

    // Removes every entry.
    void clear();
    // Forgets the kept order (the cells' encoding changed) and removes every entry.
    void resort();
    // Adds one entry for each row 0..last with its table label, placed by the list's order.
    void fill(int last);
    // Adds entries for these rows, in this order, at the end (for a list that is never sorted).
    void appendRows(std::span<const int> rows);
    // Adds the entry label + "," + row at its place; returns its position.
    int add(QByteArrayView label, int row);

    // The entry's whole text. Throws EListError for a position the list does not have.
    QString text(int position) const { return m_readBack.text(position); }
    // The row named by the entry at position, read from its text as the old program's commands
    // read it (-1: none selected, whose row text is empty). Throws EConvertError when the text
    // after the first comma is not an integer.
    int rowOf(int position) const { return m_readBack.rowOf(position); }
    // The position of the entry of row, visiting positions 0..lastPosition in order as a scan
    // would: an entry on the way whose row text is no integer throws EConvertError, a position
    // past the end throws EListError. Returns -1 when no visited entry names the row.
    int ListPosOfRow(int row, int lastPosition) const {
        return m_readBack.scanFor(row, lastPosition);
    }
    // Replaces the entry at position by "#REMOVED," + its row text, in place.
    void relabelRemoved(int position);
    // The entry of row keeps showing label from now on, whatever its cell becomes.
    void keepLabel(int row, QByteArrayView label);
    // The entry of row keeps showing what it shows now, whatever its cell becomes.
    void keepLabelOf(int row);
    // Following the table: the row's cells changed, so its entry shows its new label and, in
    // sorted mode, moves to its place. An entry with a label of its own keeps it.
    void rowChanged(int row);
    // The cells of many rows changed at once: their entries show their new labels and, in
    // sorted mode, the list takes its order anew.
    void rowsChanged(const QList<int>& rows);
    // The row's removal mark was set (the entry reads "#REMOVED") or cleared (its own label goes).
    void removalChanged(int row, bool removed);
    // The row is gone (an add was undone): its entry, if any, leaves the list.
    void rowDropped(int row);
    // The entries show their table labels again, each at its place, as when the list is filled
    // anew: what an added record's, a removed record's or a kept label showed goes.
    void dropOwnLabels();
    // The position of the row's entry, -1 when it has none.
    int positionOf(int row) const { return m_entries.positionOf(row); }

    // Type-ahead: the first entry whose text begins with typed, ignoring case; -1 for none.
    int findPrefix(const QString& typed) const { return m_typeAhead.find(typed, m_entries.rows()); }
    // Brings what type-ahead reads up to date (done by the first search otherwise).
    void prepareTypeAhead() const { m_typeAhead.prepare(); }

signals:
    // A filter's slices have all run.
    void passFinished();

private:
    const EntryOrder* sortOrder() const { return m_sorted ? &m_order : nullptr; }
    // Empties the shown entries and passes the filter over the list's rows anew.
    void refilter();
    void appendFound(const std::vector<int>& rows);
    // A changed row joins or leaves the filtered list; false while slices still run.
    bool followFilter(int row);
    // Where row's entry goes among the entries shown, in the list's order.
    int placeOf(int row) const;
    void placeEntries(const std::vector<int>& rows);
    void insertEntry(int row, int position);
    void removeEntry(int position);
    void entryChanged(int position);
    void setLabel(int row, QByteArrayView label);
    // Orders the entries by their keys.
    void reorder();
    // The entries take this order as one change of the layout, so a selection stays on its
    // entry.
    void changeLayout(std::vector<int> rows);

    EntryLabels m_labels;
    EntryPositions m_entries;
    EntryOrder m_order;
    bool m_sorted = false;
    ListMembers m_members;
    FilteredRows m_filter;
    FilterPass m_pass;
    TypeAhead m_typeAhead;
    RowReadBack m_readBack;
    std::unique_ptr<ListFollower> m_follower;
};
