#pragma once

#include "store/index/SortedRowOrder.h"

#include <QAbstractListModel>
#include <QByteArray>
#include <QHash>

#include <functional>
#include <span>
#include <vector>

class Database;
class TMatrix;

// The entries of a record list: each is a label, a comma and a row number of the table, and the
// row after the first comma is how the list finds its record. Labels are read from the table on
// demand (no text is kept per entry), except for the few entries that carry a label of their own:
// an added record's, a removed record's "#REMOVED", or one kept after its cell changed.
//
// In sorted mode the entries stand in case-insensitive order of their whole text.
//
// A label column of the table never holds a comma (the reader splits lines at commas, and edits
// that would store one are refused), so only an entry's own label can hide its row number.
class RecordListModel : public QAbstractListModel {
    Q_OBJECT
public:
    static constexpr QByteArrayView RemovedLabel = "#REMOVED";
    // The role that gives an entry's row, for views that need no text.
    static constexpr int RowRole = Qt::UserRole + 1;
    // True for the entry of the record on screen that the filter does not match.
    static constexpr int OutsideFilterRole = Qt::UserRole + 2;

    RecordListModel(const TMatrix& table, int labelColumn, QObject* parent = nullptr);

    // How a list follows its database by itself, entry by entry, from its announcements.
    struct Following {
        // Every record has an entry (the Monsters and Items lists): a load fills the list.
        // Otherwise the page chooses the rows, and an appended record gets an entry when
        // `takes` says so.
        bool everyRecord = true;
        // The column an appended record's entry is labelled from; the label stays its own.
        int appendedLabelColumn = 0;
        std::function<bool(int row)> takes;
    };
    void follow(Database& db, Following following);

    // A filter: only the entries of the rows keep() accepts are shown, in the list's order
    // (nothing: every entry). Setting one fills the list anew in slices while events run, so
    // typing goes on; a new filter cancels the slices of the last one. From then on the filter
    // follows every change: a record edited so that it no longer matches leaves the list.
    using Keep = std::function<bool(int row)>;
    void setKeep(Keep keep);
    bool filtering() const { return bool(m_keep); }
    // True while slices of a filter are still to run.
    bool passing() const { return m_passAt < m_pass.size(); }
    // Runs the rest of the slices at once.
    void finishPass();
    // At most this many rows a slice (0: as many as a few milliseconds allow). Tests hold a
    // pass open with it, as a long list does.
    void setRowsPerSlice(int rows) { m_rowsPerSlice = rows; }
    // The entries the list would show without a filter.
    int unfilteredCount() const;
    // The first of them, -1 when there is none.
    int firstUnfilteredRow() const;
    // True when the list has an entry for row without a filter.
    bool lists(int row) const;

    // The record on screen. Under a filter its entry stays in the list, marked as outside the
    // filter, when a change takes it out of the filter, and comes back so marked when it is
    // pinned while the filter hides it; it leaves once another record is pinned, or when a
    // filter is typed that does not match it. -1 (or a row the list does not hold): none.
    void pin(int row);
    int pinned() const { return m_pinned; }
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

    int count() const { return int(m_rows.size()); }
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
    QString text(int position) const;
    // The row named by the entry at position (-1: none selected, whose row text is empty).
    // Throws EConvertError when the text after the first comma is not an integer.
    int rowOf(int position) const;
    // The position of the entry of row, visiting positions 0..lastPosition in order as a scan
    // would: an entry on the way whose row text is no integer throws EConvertError, a position
    // past the end throws EListError. Returns -1 when no visited entry names the row.
    int ListPosOfRow(int row, int lastPosition) const;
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
    int positionOf(int row) const;

    // Type-ahead: the first entry whose text begins with typed, ignoring case; -1 for none.
    int findPrefix(const QString& typed) const;
    // Brings what type-ahead reads up to date (done by the first search otherwise).
    void prepareTypeAhead() const;

signals:
    // A filter's slices have all run.
    void passFinished();

private:
    void followEncoding(const Database& db);
    // The rows the list holds without a filter, in its order.
    std::vector<int> unfilteredRows() const;
    // Empties the shown entries and queues the unfiltered rows for the filter's slices.
    void refilter();
    void runSlice();
    // A changed row joins or leaves the filtered list; false while slices still run.
    bool followFilter(int row);
    // Whether a filtered list holds row: the filter matches it, or it is the record on screen.
    bool keeps(int row);
    // Where row's entry goes among the entries shown, in the list's order.
    int placeOf(int row) const;
    void resetEntries();
    void removeEntry(int position);
    // Orders the entries by their keys.
    void reorder();
    template <class F> void changeLayout(F&& reorderRows);
    void insertEntry(int row, int position);
    QByteArrayView labelOf(int row) const;
    QByteArray keyOf(int row) const;
    void appendKey(QByteArray& key, int row) const;
    int sortedInsertionPoint(int row, int skipPosition = -1) const;
    bool startsWithFolded(int row, QByteArrayView folded) const;
    void setLabel(int row, QByteArrayView label);
    void placeEntries(const std::vector<int>& rows);
    void ensurePositionIndex(int row);
    int firstCommaPosition() const;
    quint32 headOf(int row) const;
    void noteHead(int row);

    // Type-ahead reads the first four folded bytes of each entry from here, built on the first
    // search after a fill: a search then touches a few bytes per entry, not the table.
    static constexpr quint32 NotAscii = 0xFFFFFFFF;
    mutable std::vector<quint32> m_heads; // by row
    mutable bool m_headsValid = false;
    mutable quint64 m_headsGeneration = 0;
    mutable qsizetype m_headsJournal = 0;

    const TMatrix& m_table;
    int m_labelColumn;
    bool m_sorted = false;
    Following m_following;
    Keep m_keep;
    std::vector<int> m_chosen; // a list of chosen rows: the rows given, in order
    std::vector<int> m_pass;   // the rows the filter's slices look at, in order
    size_t m_passAt = 0;       // the next of them
    int m_rowsPerSlice = 0;
    int m_pinned = -1;       // the record on screen
    bool m_pinHolds = false; // its entry stays while the filter does not match it
    class QTimer* m_passTimer = nullptr;
    std::vector<int> m_rows;     // position -> row
    std::vector<int> m_position; // row -> position, -1 when the row has no entry
    QHash<int, QByteArray> m_ownLabels;
    std::vector<int> m_commaRows; // rows whose label holds a comma: their row text is no integer
    SortedRowOrder m_order;
};
