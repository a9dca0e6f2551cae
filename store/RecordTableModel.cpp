/*
 * Shows a database's records as an editable grid, all of them or a chosen set, optionally sorted
 * by one column. m_rows maps a grid row to its record and m_tableRow maps back, with -1 for a
 * record that is not shown; both must change together. rebuild and sort refill them through
 * sortRows and then placeRows. Edits go out through m_edit, and the grid changes when the
 * database's signals, connected in follow, come back.
 */
#include "store/RecordTableModel.h"

#include "store/CellText.h"
#include "store/Database.h"
#include "store/SortKey.h"
#include "store/SortedRowOrder.h"

#include <algorithm>
#include <optional>

namespace {

std::optional<qint64> wholeNumber(QByteArrayView text) {
    if (text.isEmpty() || text.size() > 19)
        return std::nullopt;
    // Only digits behind an optional "-" pass, so cells such as "+5", "-" or "1 000" sort as text.
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (!(c >= '0' && c <= '9') && !(i == 0 && c == '-' && text.size() > 1))
            return std::nullopt;
    }
    return text.toLongLong();
}

} // namespace

// captions is indexed by grid column but numberColumns by table column. A column past the end of
// numberColumns counts as text.
RecordTableModel::RecordTableModel(Database& db, QStringList captions,
                                   std::vector<bool> numberColumns, QObject* parent)
    : QAbstractTableModel(parent), m_db(db), m_captions(std::move(captions)),
      m_numbers(std::move(numberColumns)) {
    follow();
    rebuild();
}

int RecordTableModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : int(m_rows.size());
}

int RecordTableModel::columnCount(const QModelIndex& parent) const {
    // One fewer than the table has; fieldColumn turns a grid column into a table column.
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
    // A column without a caption shows its number, counted from 1.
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

// m_edit gets the record and table column, not the grid position, so an edit reaches its record
// under any sort or filter. Until m_edit is set, edits are refused.
bool RecordTableModel::setData(const QModelIndex& index, const QVariant& value, int role) {
    if (role != Qt::EditRole || !index.isValid() || !m_edit)
        return false;
    // The database announces the change, and the cell follows from there.
    return m_edit(recordAt(index.row()), fieldColumn(index.column()), value.toString());
}

// A column outside the grid, such as -1, restores file order.
void RecordTableModel::sort(int column, Qt::SortOrder order) {
    m_sortColumn = column;
    m_sortOrder = order;
    emit layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
    // Persistent indexes, such as a view's selection, hold grid rows, which are about to move.
    // They are noted as records after layoutAboutToBeChanged and must be mapped to the new rows
    // before layoutChanged. An index on record 7 thus stays on record 7 wherever it lands.
    const QModelIndexList before = persistentIndexList();
    std::vector<std::pair<int, int>> recordsBefore; // record, column
    for (const QModelIndex& at : before)
        recordsBefore.emplace_back(recordAt(at.row()), at.column());
    sortRows();
    // tableRowOf below reads what this fills in, so it must come first.
    placeRows();
    QModelIndexList after;
    for (const auto& [record, col] : recordsBefore)
        after.append(index(tableRowOf(record), col));
    changePersistentIndexList(before, after);
    emit layoutChanged({}, QAbstractItemModel::VerticalSortHint);
}

// The choice is kept in m_chosen, so later rebuilds apply it again until showAll drops it. Each
// record should be given once, since m_tableRow holds one grid row per record.
void RecordTableModel::showOnly(std::vector<int> rows) {
    m_all = false;
    m_chosen = std::move(rows);
    rebuild();
}

void RecordTableModel::showAll() {
    m_all = true;
    m_chosen.clear();
    rebuild();
}

// Gives -1 for a record that is filtered out or outside the index.
int RecordTableModel::tableRowOf(int record) const {
    return record >= 0 && size_t(record) < m_tableRow.size() ? m_tableRow[size_t(record)] : -1;
}

void RecordTableModel::follow() {
    // Loading or resetting the database drops the filter, whose record numbers belonged to the
    // former contents; the sort column stays.
    connect(&m_db, &Database::loaded, this, [this] { showAll(); });
    connect(&m_db, &Database::reset, this, [this] { showAll(); });
    // A changed record is redrawn where it stands, even if its sorted cell changed; the next sort
    // or rebuild moves it.
    connect(&m_db, &Database::rowChanged, this, [this](int record) {
        if (const int r = tableRowOf(record); r >= 0)
            emit dataChanged(index(r, 0), index(r, columnCount() - 1));
    });
    connect(&m_db, &Database::rowsChanged, this, &RecordTableModel::rowsOfRecordsChanged);
    // Only the row header tells whether a record is removed, so the cells are left alone.
    connect(&m_db, &Database::removalChanged, this, [this](int record) {
        if (const int r = tableRowOf(record); r >= 0)
            emit headerDataChanged(Qt::Vertical, r, r);
    });
    connect(&m_db, &Database::rowAppended, this, [this](int record) {
        if (!m_all)
            return; // the filter takes it in when it looks again
        // A new record goes to the end whatever the sort, until the next sort or rebuild.
        const int r = rowCount();
        beginInsertRows({}, r, r);
        m_rows.push_back(record);
        if (m_tableRow.size() <= size_t(record))
            m_tableRow.resize(size_t(record) + 1, -1);
        m_tableRow[size_t(record)] = r;
        endInsertRows();
    });
    connect(&m_db, &Database::rowDropped, this, [this](int record) {
        const int r = tableRowOf(record);
        if (r < 0)
            return;
        beginRemoveRows({}, r, r);
        m_rows.erase(m_rows.begin() + r);
        m_tableRow[size_t(record)] = -1;
        // The rows below move up by one. Dropping record 9 from 4, 9, 2 leaves 4, 2, and record 2
        // goes from grid row 2 to 1.
        for (size_t p = size_t(r); p < m_rows.size(); ++p)
            m_tableRow[size_t(m_rows[p])] = int(p);
        endRemoveRows();
    });
    // The stored bytes are the same but every cell may now read differently, so the whole grid is
    // redrawn in its present order.
    connect(&m_db, &Database::encodingChanged, this, [this] {
        if (rowCount() > 0)
            emit dataChanged(index(0, 0), index(rowCount() - 1, columnCount() - 1));
    });
}

// Redraws the whole grid with one signal instead of looking up each record in the list.
void RecordTableModel::rowsOfRecordsChanged(const QList<int>&) {
    if (rowCount() > 0)
        emit dataChanged(index(0, 0), index(rowCount() - 1, columnCount() - 1));
}

void RecordTableModel::rebuild() {
    beginResetModel();
    const int last = m_db.last();
    m_rows.clear();
    if (m_all) {
        // last is -1 for an empty table, which gives no rows.
        m_rows.resize(size_t(std::max(last + 1, 0)));
        for (int r = 0; r <= last; ++r)
            m_rows[size_t(r)] = r;
    } else {
        for (int record : m_chosen) {
            // A chosen record may no longer exist, and placeRows sizes its index by last, so a
            // higher number would write past its end.
            if (record <= last)
                m_rows.push_back(record);
        }
    }
    sortRows();
    placeRows();
    endResetModel();
}

void RecordTableModel::placeRows() {
    // Everything starts at -1 so that records not shown, or no longer shown, are not found. With
    // last 3 and m_rows 2, 0 the result is 1, -1, 0, -1.
    m_tableRow.assign(size_t(std::max(m_db.last() + 1, 0)), -1);
    for (size_t p = 0; p < m_rows.size(); ++p)
        m_tableRow[size_t(m_rows[p])] = int(p);
}

// Numbers first, in their order, then the other text in the lists' order; ties keep the records'
// order, and a reversed sort reverses all of it. Empty cells come last either way, in the
// records' order, as a spreadsheet sorts them.
void RecordTableModel::sortRows() {
    if (m_sortColumn < 0 || m_sortColumn >= columnCount()) {
        std::sort(m_rows.begin(), m_rows.end()); // no sort: file order
        return;
    }
    // For example, in a number column where records 0 to 3 hold "10", "", "9" and "x", ascending
    // order is 2, 0, 3, 1 and descending is 3, 0, 2, 1.
    const int column = fieldColumn(m_sortColumn);
    const bool numbers = size_t(column) < m_numbers.size() && m_numbers[size_t(column)];
    const TMatrix& table = m_db.table();
    const TextEncoding encoding = m_db.encoding();
    std::vector<std::pair<qint64, int>> byNumber;
    std::vector<int> byText;
    std::vector<int> empty;
    for (int record : m_rows) {
        const QByteArrayView cell = table.cell(record, column);
        if (cell.isEmpty())
            empty.push_back(record);
        else if (const std::optional<qint64> n = numbers ? wholeNumber(cell) : std::nullopt)
            byNumber.emplace_back(*n, record);
        else
            byText.push_back(record);
    }
    // Pairs compare by number and then by record, which keeps equal numbers in the records' order.
    std::sort(byNumber.begin(), byNumber.end());
    byText = sortedByKey(std::move(byText), [&](QByteArray& key, int record) {
        SortKey::appendFolded(key, table.cell(record, column), encoding);
    });
    m_rows.clear();
    for (const auto& [number, record] : byNumber)
        m_rows.push_back(record);
    m_rows.insert(m_rows.end(), byText.begin(), byText.end());
    // Must come before the empty cells are appended, or a descending sort would put them first.
    if (m_sortOrder == Qt::DescendingOrder)
        std::reverse(m_rows.begin(), m_rows.end());
    m_rows.insert(m_rows.end(), empty.begin(), empty.end());
}
