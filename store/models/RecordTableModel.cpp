#include "store/models/RecordTableModel.h"

#include "store/database/Database.h"
#include "store/index/ColumnSort.h"
#include "store/io/FreeMemory.h"
#include "store/table/TMatrix.h"
#include "store/text/CellText.h"

#include <QElapsedTimer>
#include <QTimer>

#include <algorithm>

namespace {
// A slice of a filter's pass looks at records for this long, and stops as soon as the table
// has more rows than a screen shows, so that they are painted at once. While fewer show (the
// matches lie further on in the table's order), the slices after the first run longer: finding
// them is all that is awaited.
constexpr qint64 SliceMs = 8;
constexpr qint64 SearchingSliceMs = 25;
constexpr size_t FirstScreenRows = 200;
// Later rows join the table at most this often: each time the views lay out and paint the table
// anew, which would cost about as much as the slice itself.
constexpr qint64 PlaceMs = 100;
constexpr size_t PrefetchAhead = 16;

void prefetch(const char* at) {
#if defined(__GNUC__)
    __builtin_prefetch(at);
    __builtin_prefetch(at + 64);
#else
    (void)at;
#endif
}
} // namespace

RecordTableModel::RecordTableModel(Database& db, QStringList captions,
                                   std::vector<bool> numberColumns, QObject* parent)
    : QAbstractTableModel(parent), m_db(db), m_captions(std::move(captions)),
      m_numbers(std::move(numberColumns)) {
    follow();
    reload();
}

int RecordTableModel::rowCount(const QModelIndex& parent) const {
    if (parent.isValid())
        return 0;
    return m_keep ? int(m_rows.size()) : int(orderSize());
}

int RecordTableModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : m_db.table().columns() - 1;
}

QVariant RecordTableModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= rowCount() || index.column() >= columnCount())
        return {};
    if (role != Qt::DisplayRole && role != Qt::EditRole && role != Qt::ToolTipRole)
        return {};
    const QByteArrayView cell =
        m_db.table().cell(recordAt(index.row()), fieldColumn(index.column()));
    // A tool tip only where the text is long enough to be cut by its column.
    if (role == Qt::ToolTipRole && cell.size() < 24)
        return {};
    return decodeCell(cell, m_db.encoding());
}

QVariant RecordTableModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (role != Qt::DisplayRole)
        return {};
    if (orientation == Qt::Horizontal)
        return section < m_captions.size() ? m_captions[section] : QString::number(section + 1);
    if (section < 0 || section >= rowCount())
        return {};
    // The record's row, as the lists count them; a removed record says so.
    const int record = recordAt(section);
    return m_db.table().isRemoved(record) ? QStringLiteral("%1 removed").arg(record)
                                          : QString::number(record);
}

Qt::ItemFlags RecordTableModel::flags(const QModelIndex& index) const {
    if (!index.isValid())
        return Qt::NoItemFlags;
    return Qt::ItemIsSelectable | Qt::ItemIsEnabled | Qt::ItemIsEditable;
}

bool RecordTableModel::setData(const QModelIndex& index, const QVariant& value, int role) {
    if (role != Qt::EditRole || !index.isValid() || !m_edit)
        return false;
    // The database announces the change, and the cell follows from there.
    return m_edit(recordAt(index.row()), fieldColumn(index.column()), value.toString());
}

// While a filter's slices run, the rows they placed make way for a pass over the new order (which
// asks the filter again only of the records not yet looked at); otherwise the rows change places
// and the selection stays on its records.
void RecordTableModel::sort(int column, Qt::SortOrder order) {
    const bool reverseOnly = column >= 0 && column == m_sortColumn && order != m_sortOrder &&
                             !m_order.empty() && orderStillHolds();
    m_sortColumn = column;
    m_sortOrder = order;
    auto reorder = [&] {
        if (reverseOnly)
            std::reverse(m_order.begin(), m_order.begin() + qsizetype(m_emptyFrom));
        else
            sortRecords();
    };
    if (passing()) {
        reorder();
        restartPass();
        return;
    }
    emit layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
    const QModelIndexList before = persistentIndexList();
    std::vector<std::pair<int, int>> recordsBefore; // record, column
    recordsBefore.reserve(size_t(before.size()));
    for (const QModelIndex& at : before)
        recordsBefore.emplace_back(recordAt(at.row()), at.column());
    reorder();
    if (m_keep) {
        m_rows.clear();
        for (size_t p = 0; p < orderSize(); ++p) {
            if (const int record = orderAt(p); keeps(record))
                m_rows.push_back(record);
        }
    }
    forgetTableRows();
    QModelIndexList after;
    after.reserve(before.size());
    for (const auto& [record, col] : recordsBefore)
        after.append(index(newRowOf(record, recordsBefore.size()), col));
    changePersistentIndexList(before, after);
    emit layoutChanged({}, QAbstractItemModel::VerticalSortHint);
}

// Numbers first, in their order, then the other text in the lists' order; ties keep the records'
// order, and a reversed sort reverses all of it. Empty cells come last either way, in the
// records' order, as a spreadsheet sorts them.
void RecordTableModel::sortRecords() {
    m_emptyFrom = 0;
    if (m_sortColumn < 0 || m_sortColumn >= columnCount()) {
        m_order = {}; // no sort: file order
        return;
    }
    const int column = fieldColumn(m_sortColumn);
    const bool numbers = size_t(column) < m_numbers.size() && m_numbers[size_t(column)];
    // The new order takes over the memory of the last.
    ColumnOrder sorted = sortByColumn(m_db.table(), column, numbers, std::move(m_order));
    m_order = std::move(sorted.records);
    m_emptyFrom = sorted.emptyFrom;
    if (m_sortOrder == Qt::DescendingOrder)
        std::reverse(m_order.begin(), m_order.begin() + qsizetype(m_emptyFrom));
    const TMatrix& table = m_db.table();
    m_sortedAt = {table.generation(), table.journalSize(), m_records, table.encoding()};
}

// Nothing changed since the records were sorted: clicking the column again only reverses them.
bool RecordTableModel::orderStillHolds() const {
    const TMatrix& table = m_db.table();
    return m_sortedAt.generation == table.generation() &&
           m_sortedAt.journalSize == table.journalSize() && m_sortedAt.records == m_records &&
           m_sortedAt.encoding == table.encoding();
}

// --- The filter ---

void RecordTableModel::setKeep(Keep keep) {
    m_keep = std::move(keep);
    if (m_keep) {
        m_looked.assign(size_t(m_records), false);
        m_kept.assign(size_t(m_records), false);
    } else {
        m_looked = {};
        m_kept = {};
    }
    restartPass();
}

void RecordTableModel::restartPass() {
    if (m_passTimer)
        m_passTimer->stop();
    beginResetModel();
    m_rows = {};
    // Room for every record, taken once: rows added slice by slice would otherwise move the
    // vector into ever larger blocks and leave the heap the old ones. Pages never written to
    // cost nothing.
    if (m_keep)
        m_rows.reserve(orderSize());
    m_found.clear();
    m_placed.invalidate();
    m_passAt = 0;
    forgetTableRows();
    endResetModel();
    if (m_keep)
        runSlice(); // the first screen at once
}

// Looks at records in the table's order for a few milliseconds and adds the ones kept at the end
// of the table.
void RecordTableModel::runSlice() {
    QElapsedTimer clock;
    clock.start();
    const bool first = m_passAt == 0;
    const bool searching = m_rows.size() < FirstScreenRows;
    const qint64 budget = searching && !first ? SearchingSliceMs : SliceMs;
    const size_t end = orderSize();
    const TMatrix& table = m_db.table();
    while (m_passAt < end) {
        // A sorted table visits the records all over memory: the text of one a few places ahead
        // is on its way while this one is looked at.
        if (!m_order.empty() && m_passAt + PrefetchAhead < end) {
            const int ahead = m_order[m_passAt + PrefetchAhead];
            if (size_t(ahead) >= m_looked.size() || !m_looked[size_t(ahead)])
                prefetch(table.cellsText(ahead).data());
        }
        const int record = orderAt(m_passAt++);
        if (keeps(record))
            m_found.push_back(record);
        if ((m_passAt & 255) == 0 &&
            (clock.elapsed() >= budget ||
             (searching && m_rows.size() + m_found.size() >= FirstScreenRows)))
            break;
    }
    // Until a screen of rows shows, each slice places what it found.
    if (first || !passing() || searching || m_placed.elapsed() >= PlaceMs)
        placeFound();
    if (passing()) {
        scheduleSlice();
        return;
    }
    m_found = {};
    returnFreeMemorySoon();
    emit passFinished();
}

// The rows found since the last time join the table.
void RecordTableModel::placeFound() {
    m_placed.start();
    if (m_found.empty())
        return;
    const int at = rowCount();
    beginInsertRows({}, at, at + int(m_found.size()) - 1);
    m_rows.insert(m_rows.end(), m_found.begin(), m_found.end());
    if (m_tableRowsValid) {
        for (size_t i = 0; i < m_found.size(); ++i)
            m_tableRows[size_t(m_found[i])] = at + int(i);
    }
    m_found.clear();
    endInsertRows();
}

void RecordTableModel::scheduleSlice() {
    if (!m_passTimer) {
        m_passTimer = new QTimer(this);
        m_passTimer->setSingleShot(true);
        m_passTimer->setInterval(0);
        connect(m_passTimer, &QTimer::timeout, this, &RecordTableModel::runSlice);
    }
    m_passTimer->start();
}

void RecordTableModel::finishPass() {
    while (passing())
        runSlice();
    if (m_passTimer)
        m_passTimer->stop();
}

bool RecordTableModel::keeps(int record) {
    const size_t r = size_t(record);
    if (r >= m_looked.size())
        return m_keep(record);
    if (!m_looked[r]) {
        m_looked[r] = true;
        m_kept[r] = m_keep(record);
    }
    return m_kept[r];
}

// After a sort the views hold a few indexes (the current cell, a selection's corners): each is
// found with a look along the rows, rather than keeping a row for every record.
int RecordTableModel::newRowOf(int record, size_t lookups) const {
    if (lookups > 16 || (!m_keep && m_order.empty()))
        return tableRowOf(record);
    for (int r = 0, rows = rowCount(); r < rows; ++r) {
        if (recordAt(r) == record)
            return r;
    }
    return -1;
}

int RecordTableModel::tableRowOf(int record) const {
    if (record < 0 || record >= m_records)
        return -1;
    if (!m_keep && m_order.empty())
        return record;
    if (m_order.empty()) {
        // A filter in file order: the rows ascend.
        const auto at = std::lower_bound(m_rows.begin(), m_rows.end(), record);
        return at != m_rows.end() && *at == record ? int(at - m_rows.begin()) : -1;
    }
    if (!m_tableRowsValid) {
        m_tableRows.assign(size_t(m_records), -1);
        for (int r = 0, rows = rowCount(); r < rows; ++r)
            m_tableRows[size_t(recordAt(r))] = r;
        m_tableRowsValid = true;
    }
    return m_tableRows[size_t(record)];
}

// --- Following the database ---

void RecordTableModel::follow() {
    connect(&m_db, &Database::loaded, this, &RecordTableModel::reload);
    connect(&m_db, &Database::reset, this, &RecordTableModel::reload);
    connect(&m_db, &Database::rowChanged, this, [this](int record) {
        if (const int r = tableRowOf(record); r >= 0)
            emit dataChanged(index(r, 0), index(r, columnCount() - 1));
    });
    connect(&m_db, &Database::rowsChanged, this, &RecordTableModel::rowsOfRecordsChanged);
    connect(&m_db, &Database::removalChanged, this, [this](int record) {
        if (const int r = tableRowOf(record); r >= 0)
            emit headerDataChanged(Qt::Vertical, r, r);
    });
    connect(&m_db, &Database::rowAppended, this, &RecordTableModel::appendRecord);
    connect(&m_db, &Database::rowDropped, this, &RecordTableModel::dropRecord);
    connect(&m_db, &Database::encodingChanged, this, [this] {
        if (rowCount() > 0)
            emit dataChanged(index(0, 0), index(rowCount() - 1, columnCount() - 1));
    });
}

// A load or a reset: every record anew, sorted as before; a filter looks at them all again.
void RecordTableModel::reload() {
    if (m_passTimer)
        m_passTimer->stop();
    beginResetModel();
    m_records = std::max(m_db.last() + 1, 0);
    sortRecords();
    m_rows.clear();
    m_found.clear();
    m_placed.invalidate();
    m_passAt = 0;
    if (m_keep) {
        m_looked.assign(size_t(m_records), false);
        m_kept.assign(size_t(m_records), false);
    }
    forgetTableRows();
    endResetModel();
    if (passing())
        scheduleSlice();
}

// An added record comes last. Under a filter it waits until the filter looks again (a pass still
// running reaches it).
void RecordTableModel::appendRecord(int record) {
    const bool shown = !m_keep;
    const bool passed = m_keep && !passing();
    const int at = rowCount();
    if (shown)
        beginInsertRows({}, at, at);
    m_records = std::max(m_records, record + 1);
    if (!m_order.empty())
        m_order.push_back(record);
    if (m_keep) {
        m_looked.resize(size_t(m_records), false);
        m_kept.resize(size_t(m_records), false);
        if (passed)
            m_passAt = orderSize();
    }
    if (m_tableRowsValid) {
        m_tableRows.resize(size_t(m_records), -1);
        if (shown)
            m_tableRows[size_t(record)] = at;
    }
    if (shown)
        endInsertRows();
}

// An add undone: the record leaves the order and, when shown, its row.
void RecordTableModel::dropRecord(int record) {
    const int r = tableRowOf(record);
    if (r >= 0)
        beginRemoveRows({}, r, r);
    size_t position = size_t(record);
    if (!m_order.empty()) {
        position = size_t(std::find(m_order.begin(), m_order.end(), record) - m_order.begin());
        if (position < m_order.size())
            m_order.erase(m_order.begin() + qsizetype(position));
        if (position < m_emptyFrom)
            --m_emptyFrom;
    }
    if (position < m_passAt)
        --m_passAt;
    if (m_keep && r >= 0)
        m_rows.erase(m_rows.begin() + r);
    std::erase(m_found, record);
    m_records = std::max(m_db.last() + 1, 0);
    if (m_keep) {
        m_looked.resize(size_t(m_records));
        m_kept.resize(size_t(m_records));
    }
    forgetTableRows();
    if (r >= 0)
        endRemoveRows();
}

void RecordTableModel::rowsOfRecordsChanged(const QList<int>&) {
    if (rowCount() > 0)
        emit dataChanged(index(0, 0), index(rowCount() - 1, columnCount() - 1));
}
