/*
 * Keeps a list of table rows, sorted by label or in the order added, and serves each as
 * "label,row" text. m_rows maps a list position to its table row and m_position maps back, with -1
 * for a row that is not listed, so code that moves entries must update both. Labels come from the
 * table unless m_ownLabels holds one for the row. m_commaRows tracks labels with a comma, because
 * rowOf and ListPosOfRow throw on those entries.
 */
#include "store/RecordListModel.h"

#include "store/CellText.h"
#include "store/RuntimeErrors.h"
#include "store/SortKey.h"
#include "store/TMatrix.h"

#include <algorithm>

RecordListModel::RecordListModel(const TMatrix& table, int labelColumn, QObject* parent)
    : QAbstractListModel(parent), m_table(table), m_labelColumn(labelColumn),
      m_order(table, [this](QByteArray& key, int row) {
          SortKey::appendFolded(key, m_table.cell(row, m_labelColumn));
          SortKey::appendRowSuffix(key, row);
      }) {}

int RecordListModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : count();
}

QVariant RecordListModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= count())
        return {};
    if (role == Qt::DisplayRole || role == Qt::AccessibleTextRole)
        return text(index.row());
    return {};
}

void RecordListModel::clear() {
    beginResetModel();
    // Must run before m_rows is cleared, since m_rows tells which positions are in use. m_position
    // keeps its size.
    for (int row : m_rows)
        m_position[size_t(row)] = -1;
    m_rows.clear();
    m_ownLabels.clear();
    m_commaRows.clear();
    endResetModel();
}

// last is inclusive: fill(2) lists rows 0, 1 and 2.
void RecordListModel::fill(int last) {
    if (last < 0)
        return;
    if (!m_rows.empty()) {
        // Adding to a list that already holds entries: one by one, each at its place.
        for (int row = 0; row <= last; ++row)
            add(m_table.cell(row, m_labelColumn), row);
        return;
    }
    if (m_sorted) {
        placeEntries(m_order.rowsUpTo(last));
    } else {
        std::vector<int> rows(size_t(last) + 1);
        for (int r = 0; r <= last; ++r)
            rows[size_t(r)] = r;
        placeEntries(rows);
    }
}

// Expects an empty list: positions of rows listed before are not reset here.
void RecordListModel::placeEntries(const std::vector<int>& rows) {
    beginResetModel();
    m_rows = rows;
    // In label order the highest row can stand anywhere, so it is looked up to size m_position
    // once for the whole loop.
    if (!m_rows.empty())
        ensurePositionIndex(*std::max_element(m_rows.begin(), m_rows.end()));
    for (size_t p = 0; p < m_rows.size(); ++p) {
        const int row = m_rows[p];
        m_position[size_t(row)] = int(p);
        if (m_table.cell(row, m_labelColumn).contains(','))
            m_commaRows.push_back(row);
    }
    endResetModel();
}

// Adds at the end without looking at m_sorted, so in a sorted list the caller must pass rows that
// belong there.
void RecordListModel::appendRows(std::span<const int> rows) {
    if (rows.empty())
        return;
    beginInsertRows({}, count(), count() + int(rows.size()) - 1);
    for (int row : rows) {
        ensurePositionIndex(row);
        // count() is read before the push_back, so it is the new entry's position.
        m_position[size_t(row)] = count();
        m_rows.push_back(row);
        if (m_table.cell(row, m_labelColumn).contains(','))
            m_commaRows.push_back(row);
    }
    endInsertRows();
}

// The row must not be listed yet, as m_position holds one position per row.
int RecordListModel::add(QByteArrayView label, int row) {
    ensurePositionIndex(row);
    // The label must be stored before the insertion point is sought, because the sort key is built
    // from labelOf.
    setLabel(row, label);
    const int position = m_sorted ? sortedInsertionPoint(row) : count();
    beginInsertRows({}, position, position);
    m_rows.insert(m_rows.begin() + position, row);
    // The new entry and all those after it have a new position.
    for (size_t p = size_t(position); p < m_rows.size(); ++p)
        m_position[size_t(m_rows[p])] = int(p);
    endInsertRows();
    return position;
}

QString RecordListModel::text(int position) const {
    if (position < 0 || position >= count())
        throw EListError(position);
    const int row = m_rows[size_t(position)];
    return decodeCell(labelOf(row)) + QLatin1Char(',') + QString::number(row);
}

// Acts as if the entry's text were split at its first comma and the rest read as the row number. A
// label "Sword, Long" on row 7 therefore throws with the text " Long,7".
int RecordListModel::rowOf(int position) const {
    if (position < 0)
        throw EConvertError(QString());
    if (position >= count())
        throw EListError(position);
    const int row = m_rows[size_t(position)];
    const QByteArrayView label = labelOf(row);
    const qsizetype comma = label.indexOf(',');
    if (comma >= 0) {
        throw EConvertError(decodeCell(label.sliced(comma + 1)) + QLatin1Char(',') +
                            QString::number(row));
    }
    return row;
}

// Gives what calling rowOf on each position from 0 to lastPosition would, without the scan. With
// five entries and a comma label at position 2, a row at position 1 is found, but one at position
// 4 throws the error of position 2 when lastPosition is 4, and gives -1 when it is 1.
int RecordListModel::ListPosOfRow(int row, int lastPosition) const {
    const int found =
        row >= 0 && size_t(row) < m_position.size() ? m_position[size_t(row)] : -1;
    const int firstComma = firstCommaPosition();
    const int firstBad = firstComma >= 0 ? std::min(firstComma, count()) : count();
    if (found >= 0 && found <= lastPosition && found < firstBad)
        return found;
    if (firstBad <= lastPosition) {
        if (firstBad < count())
            rowOf(firstBad); // throws the conversion error of that entry
        // The row was not found and lastPosition lies past the end, so a scan would have run off
        // the list.
        throw EListError(firstBad);
    }
    return -1;
}

// The entry keeps its place in a sorted list, though its label changes. A position outside the
// list makes at() throw.
void RecordListModel::relabelRemoved(int position) {
    const int row = m_rows.at(size_t(position));
    setLabel(row, RemovedLabel);
    const QModelIndex at = index(position);
    emit dataChanged(at, at);
}

// The label is stored even for a row not listed, and from then on labelOf prefers it to the
// table's cell.
void RecordListModel::keepLabel(int row, QByteArrayView label) {
    setLabel(row, label);
    if (size_t(row) < m_position.size() && m_position[size_t(row)] >= 0) {
        const QModelIndex at = index(m_position[size_t(row)]);
        emit dataChanged(at, at);
    }
}

int RecordListModel::findPrefix(const QString& typed) const {
    const QByteArray folded = SortKey::foldTyped(typed);
    for (int p = 0; p < count(); ++p) {
        if (startsWithFolded(m_rows[size_t(p)], folded))
            return p;
    }
    return -1;
}

// The view points into m_ownLabels or the table, so it must not be kept across a change to either.
QByteArrayView RecordListModel::labelOf(int row) const {
    if (!m_ownLabels.isEmpty()) {
        auto it = m_ownLabels.constFind(row);
        if (it != m_ownLabels.constEnd())
            return *it;
    }
    if (row >= m_table.rowCount())
        return {};
    return m_table.cell(row, m_labelColumn);
}

// The same key layout as m_order gets in the constructor, so fill and add place entries alike.
void RecordListModel::appendKey(QByteArray& key, int row) const {
    SortKey::appendFolded(key, labelOf(row));
    SortKey::appendRowSuffix(key, row);
}

QByteArray RecordListModel::keyOf(int row) const {
    QByteArray key;
    appendKey(key, row);
    return key;
}

// Binary search for the first entry whose key is not less than the row's. For d among a, c, e: c
// is less, so lo becomes 2; e is not, so hi becomes 2, and 2 is returned.
int RecordListModel::sortedInsertionPoint(int row) const {
    const QByteArray key = keyOf(row);
    int lo = 0;
    int hi = count();
    QByteArray probe;
    while (lo < hi) {
        const int mid = lo + (hi - lo) / 2;
        probe.clear();
        appendKey(probe, m_rows[size_t(mid)]);
        if (probe < key)
            lo = mid + 1;
        else
            hi = mid;
    }
    return lo;
}

bool RecordListModel::startsWithFolded(int row, QByteArrayView folded) const {
    const QByteArrayView label = labelOf(row);
    // Plain ASCII compares in place; anything else goes through the full folding.
    if (label.size() >= folded.size()) {
        bool ascii = true;
        for (qsizetype i = 0; i < folded.size(); ++i) {
            const char c = label[i];
            if (uchar(c) >= 0x80 || uchar(folded[i]) >= 0x80) {
                ascii = false;
                break;
            }
            const char lower = (c >= 'A' && c <= 'Z') ? char(c + ('a' - 'A')) : c;
            // All bytes up to here were ASCII, so a difference settles it without building the
            // key.
            if (lower != folded[i])
                return false;
        }
        if (ascii)
            return true;
    }
    return keyOf(row).startsWith(folded);
}

void RecordListModel::setLabel(int row, QByteArrayView label) {
    // Erased first so that a relabelled row is listed once at most, and not at all when its new
    // label has no comma.
    std::erase(m_commaRows, row);
    m_ownLabels.insert(row, label.toByteArray());
    if (label.contains(','))
        m_commaRows.push_back(row);
}

// Grows to the table's row count at least, so adding rows one by one seldom resizes. New places
// start as not listed.
void RecordListModel::ensurePositionIndex(int row) {
    if (size_t(row) >= m_position.size())
        m_position.resize(std::max(size_t(row) + 1, size_t(m_table.rowCount())), -1);
}

// m_commaRows is in no particular order and may hold rows that are not listed, so the lowest valid
// position is sought.
int RecordListModel::firstCommaPosition() const {
    int first = -1;
    for (int row : m_commaRows) {
        const int p = size_t(row) < m_position.size() ? m_position[size_t(row)] : -1;
        if (p >= 0 && (first < 0 || p < first))
            first = p;
    }
    return first;
}
