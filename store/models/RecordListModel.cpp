#include "store/models/RecordListModel.h"

#include "store/index/KeyedSort.h"
#include "store/index/SortKey.h"
#include "store/io/FreeMemory.h"
#include "store/io/RuntimeErrors.h"
#include "store/table/Database.h"
#include "store/table/TMatrix.h"
#include "store/text/CellText.h"

#include <QElapsedTimer>
#include <QTimer>

#include <algorithm>
#include <numeric>

RecordListModel::RecordListModel(const TMatrix& table, int labelColumn, QObject* parent)
    : QAbstractListModel(parent), m_table(table), m_labelColumn(labelColumn),
      m_order(
          table,
          [this](QByteArray& key, int row) {
              SortKey::appendFolded(key, m_table.cell(row, m_labelColumn), m_table.encoding());
              SortKey::appendRowSuffix(key, row);
          },
          labelColumn) {}

void RecordListModel::follow(Database& db, Following following) {
    m_following = std::move(following);
    connect(&db, &Database::loaded, this, [this, &db] {
        clear();
        if (m_following.everyRecord)
            fill(db.last());
    });
    connect(&db, &Database::reset, this, &RecordListModel::clear);
    connect(&db, &Database::rowChanged, this, &RecordListModel::rowChanged);
    connect(&db, &Database::rowsChanged, this, &RecordListModel::rowsChanged);
    connect(&db, &Database::removalChanged, this, &RecordListModel::removalChanged);
    connect(&db, &Database::rowAppended, this, [this, &db](int row) {
        if (m_following.everyRecord || (m_following.takes && m_following.takes(row)))
            add(db.table().cell(row, m_following.appendedLabelColumn), row);
    });
    connect(&db, &Database::rowDropped, this, &RecordListModel::rowDropped);
    connect(&db, &Database::encodingChanged, this, [this, &db] { followEncoding(db); });
}

// Labels read otherwise in another encoding, and may sort otherwise: the entries are placed
// anew, each showing its table label.
void RecordListModel::followEncoding(const Database& db) {
    if (m_following.everyRecord) {
        resort();
        fill(db.last());
        return;
    }
    const std::vector<int> rows = m_chosen;
    clear();
    appendRows(rows);
}

int RecordListModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : count();
}

QVariant RecordListModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= count())
        return {};
    if (role == Qt::DisplayRole || role == Qt::AccessibleTextRole)
        return text(index.row());
    if (role == RowRole)
        return m_rows[size_t(index.row())];
    const bool outside = m_rows[size_t(index.row())] == m_pinned && pinnedOutside();
    if (role == OutsideFilterRole)
        return outside;
    if (role == Qt::ToolTipRole && outside)
        return QStringLiteral("The record shown. The filter does not match it: it stays in the "
                              "list until you show another record or change the filter.");
    return {};
}

void RecordListModel::clear() {
    m_chosen.clear();
    m_pinned = -1;
    m_pass.clear();
    m_passAt = 0;
    beginResetModel();
    resetEntries();
    const QList<int> relabelled = m_ownLabels.keys();
    m_ownLabels.clear();
    m_commaRows.clear();
    for (int row : relabelled)
        noteHead(row);
    endResetModel();
}

void RecordListModel::resetEntries() {
    for (int row : m_rows)
        m_position[size_t(row)] = -1;
    m_rows.clear();
}

// --- The filter ---

void RecordListModel::setKeep(Keep keep) {
    m_keep = std::move(keep);
    // A filter typed shows what it matches: the record on screen stays only if it is among them.
    m_pinHolds = !m_keep || (m_pinned >= 0 && m_keep(m_pinned));
    refilter();
}

std::vector<int> RecordListModel::unfilteredRows() const {
    if (!m_following.everyRecord)
        return m_chosen;
    const int last = m_table.last();
    if (last < 0)
        return {};
    if (m_sorted)
        return const_cast<SortedRowOrder&>(m_order).rowsUpTo(last);
    std::vector<int> rows(size_t(last) + 1);
    std::iota(rows.begin(), rows.end(), 0);
    return rows;
}

int RecordListModel::unfilteredCount() const {
    return m_following.everyRecord ? m_table.last() + 1 : int(m_chosen.size());
}

int RecordListModel::firstUnfilteredRow() const {
    if (!m_following.everyRecord)
        return m_chosen.empty() ? -1 : m_chosen.front();
    if (m_table.last() < 0)
        return -1;
    return m_sorted ? const_cast<SortedRowOrder&>(m_order).rowsUpTo(m_table.last()).front() : 0;
}

bool RecordListModel::lists(int row) const {
    if (row < 0 || row > m_table.last())
        return false;
    return m_following.everyRecord ||
           std::find(m_chosen.begin(), m_chosen.end(), row) != m_chosen.end();
}

// --- The record on screen ---

void RecordListModel::pin(int row) {
    if (!lists(row))
        row = -1;
    const int before = m_pinned;
    const bool held = m_pinHolds;
    m_pinned = row;
    m_pinHolds = true;
    if (!m_keep)
        return;
    if (before >= 0 && before != row) {
        const int position = positionOf(before);
        if (position >= 0 && !m_keep(before))
            removeEntry(position);
    }
    // The slices running place the record they hold already (it is among the rows they keep).
    if (row < 0 || positionOf(row) >= 0 || (row == before && held && passing()))
        return;
    // Placed among the entries of a whole pass, so that the slices add none after it that go
    // before it.
    finishPass();
    if (positionOf(row) >= 0)
        return;
    ensurePositionIndex(row);
    insertEntry(row, placeOf(row));
}

bool RecordListModel::pinnedOutside() const {
    return m_keep && m_pinned >= 0 && positionOf(m_pinned) >= 0 && !m_keep(m_pinned);
}

bool RecordListModel::keeps(int row) {
    if (m_keep(row)) {
        if (row == m_pinned)
            m_pinHolds = true;
        return true;
    }
    return row == m_pinned && m_pinHolds;
}

int RecordListModel::placeOf(int row) const {
    // In the list's order: sorted, or the rows' own order.
    return m_sorted ? sortedInsertionPoint(row)
                    : int(std::lower_bound(m_rows.begin(), m_rows.end(), row) - m_rows.begin());
}

void RecordListModel::refilter() {
    beginResetModel();
    resetEntries();
    m_pass.clear();
    m_passAt = 0;
    endResetModel();
    std::vector<int> rows = unfilteredRows();
    if (!m_keep) {
        placeEntries(rows);
        return;
    }
    m_pass = std::move(rows);
    if (!m_passTimer) {
        m_passTimer = new QTimer(this);
        m_passTimer->setSingleShot(true);
        m_passTimer->setInterval(0);
        connect(m_passTimer, &QTimer::timeout, this, &RecordListModel::runSlice);
    }
    runSlice(); // the first screen at once
}

// Looks at rows for a few milliseconds and adds the matching ones at the end of the list.
void RecordListModel::runSlice() {
    QElapsedTimer clock;
    clock.start();
    std::vector<int> found;
    const size_t end = m_rowsPerSlice > 0
                           ? std::min(m_pass.size(), m_passAt + size_t(m_rowsPerSlice))
                           : m_pass.size();
    while (m_passAt < end) {
        const int row = m_pass[m_passAt++];
        if (keeps(row))
            found.push_back(row);
        if ((m_passAt & 1023) == 0 && clock.elapsed() >= 8)
            break;
    }
    if (!found.empty()) {
        beginInsertRows({}, count(), count() + int(found.size()) - 1);
        for (int row : found) {
            ensurePositionIndex(row);
            m_position[size_t(row)] = count();
            m_rows.push_back(row);
        }
        endInsertRows();
    }
    if (passing()) {
        m_passTimer->start();
        return;
    }
    m_pass = {};
    m_passAt = 0;
    returnFreeMemorySoon();
    emit passFinished();
}

void RecordListModel::finishPass() {
    while (passing())
        runSlice();
    if (m_passTimer)
        m_passTimer->stop();
}

bool RecordListModel::followFilter(int row) {
    if (passing()) {
        refilter(); // the slices start again over the rows as they are now
        return false;
    }
    const int position = positionOf(row);
    const bool keep = keeps(row);
    if (position >= 0 && !keep) {
        removeEntry(position);
        return false;
    }
    if (position < 0 && keep) {
        ensurePositionIndex(row);
        insertEntry(row, placeOf(row));
        return false;
    }
    return position >= 0;
}

void RecordListModel::resort() {
    m_order.invalidate();
    m_headsValid = false;
    clear();
}

void RecordListModel::fill(int last) {
    if (last < 0)
        return;
    if (m_keep && m_rows.empty()) {
        refilter();
        return;
    }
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

void RecordListModel::placeEntries(const std::vector<int>& rows) {
    beginResetModel();
    // Room for entries added later: the first ones would otherwise copy the whole list into
    // fresh memory, which takes tens of ms for a million entries.
    m_rows.clear();
    m_rows.reserve(rows.size() + rows.size() / 8);
    m_rows.assign(rows.begin(), rows.end());
    if (!m_rows.empty())
        ensurePositionIndex(*std::max_element(m_rows.begin(), m_rows.end()));
    // Cells never hold a comma in a label column (the reader splits at commas and edits that
    // would store one are refused), so only labels of the list's own can.
    for (size_t p = 0; p < m_rows.size(); ++p)
        m_position[size_t(m_rows[p])] = int(p);
    endResetModel();
}

void RecordListModel::appendRows(std::span<const int> rows) {
    if (rows.empty())
        return;
    m_chosen.insert(m_chosen.end(), rows.begin(), rows.end());
    if (m_keep) {
        refilter();
        return;
    }
    beginInsertRows({}, count(), count() + int(rows.size()) - 1);
    for (int row : rows) {
        ensurePositionIndex(row);
        m_position[size_t(row)] = count();
        m_rows.push_back(row);
    }
    endInsertRows();
}

int RecordListModel::add(QByteArrayView label, int row) {
    ensurePositionIndex(row);
    setLabel(row, label);
    if (!m_following.everyRecord)
        m_chosen.push_back(row);
    if (m_keep) {
        followFilter(row);
        return positionOf(row);
    }
    const int position = m_sorted ? sortedInsertionPoint(row) : count();
    insertEntry(row, position);
    return position;
}

QString RecordListModel::text(int position) const {
    if (position < 0 || position >= count())
        throw EListError(position);
    const int row = m_rows[size_t(position)];
    return decodeCell(labelOf(row), m_table.encoding()) + QLatin1Char(',') + QString::number(row);
}

int RecordListModel::rowOf(int position) const {
    if (position < 0)
        throw EConvertError(QString());
    if (position >= count())
        throw EListError(position);
    const int row = m_rows[size_t(position)];
    const QByteArrayView label = labelOf(row);
    const qsizetype comma = label.indexOf(',');
    if (comma >= 0) {
        throw EConvertError(decodeCell(label.sliced(comma + 1), m_table.encoding()) +
                            QLatin1Char(',') + QString::number(row));
    }
    return row;
}

int RecordListModel::ListPosOfRow(int row, int lastPosition) const {
    const int found = row >= 0 && size_t(row) < m_position.size() ? m_position[size_t(row)] : -1;
    const int firstComma = firstCommaPosition();
    const int firstBad = firstComma >= 0 ? std::min(firstComma, count()) : count();
    if (found >= 0 && found <= lastPosition && found < firstBad)
        return found;
    if (firstBad <= lastPosition) {
        if (firstBad < count())
            rowOf(firstBad); // throws the conversion error of that entry
        throw EListError(firstBad);
    }
    return -1;
}

void RecordListModel::relabelRemoved(int position) {
    const int row = m_rows.at(size_t(position));
    setLabel(row, RemovedLabel);
    const QModelIndex at = index(position);
    emit dataChanged(at, at);
}

int RecordListModel::positionOf(int row) const {
    return row >= 0 && size_t(row) < m_position.size() ? m_position[size_t(row)] : -1;
}

void RecordListModel::rowChanged(int row) {
    if (m_keep && !followFilter(row))
        return;
    const int position = positionOf(row);
    if (position < 0)
        return;
    noteHead(row);
    if (m_sorted) {
        const int place = sortedInsertionPoint(row, position);
        if (place != position) {
            beginMoveRows({}, position, position, {}, place > position ? place + 1 : place);
            m_rows.erase(m_rows.begin() + position);
            m_rows.insert(m_rows.begin() + place, row);
            for (int p = std::min(place, position); p <= std::max(place, position); ++p)
                m_position[size_t(m_rows[size_t(p)])] = p;
            endMoveRows();
            return;
        }
    }
    const QModelIndex at = index(position);
    emit dataChanged(at, at);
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
    auto own = m_ownLabels.constFind(row);
    if (own == m_ownLabels.constEnd() || *own != RemovedLabel)
        return;
    m_ownLabels.remove(row);
    std::erase(m_commaRows, row);
    rowChanged(row);
}

void RecordListModel::rowDropped(int row) {
    const int position = positionOf(row);
    if (row == m_pinned)
        m_pinned = -1;
    m_ownLabels.remove(row);
    std::erase(m_commaRows, row);
    std::erase(m_chosen, row);
    if (passing()) {
        refilter();
        return;
    }
    if (position >= 0)
        removeEntry(position);
}

void RecordListModel::dropOwnLabels() {
    if (m_ownLabels.isEmpty())
        return;
    const QList<int> rows = m_ownLabels.keys();
    m_ownLabels.clear();
    m_commaRows.clear();
    for (int row : rows)
        noteHead(row);
    if (!m_sorted) {
        for (int row : rows) {
            if (const int position = positionOf(row); position >= 0) {
                const QModelIndex at = index(position);
                emit dataChanged(at, at);
            }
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
    changeLayout([&] {
        std::erase_if(
            m_rows, [&](int row) { return std::binary_search(listed.begin(), listed.end(), row); });
        for (int row : listed)
            m_rows.insert(m_rows.begin() + sortedInsertionPoint(row), row);
    });
}

void RecordListModel::rowsChanged(const QList<int>& rows) {
    if (m_keep && rows.size() > 64) {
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
    if (m_sorted) {
        reorder();
    } else if (count() > 0) {
        emit dataChanged(index(0), index(count() - 1));
    }
}

// The keys are made on several threads: a million entries take their order anew, or are found in
// order already, in tens of milliseconds.
void RecordListModel::reorder() {
    std::vector<int> rows =
        KeyedSort::sorted(m_rows, [this](QByteArray& key, int row) { appendKey(key, row); });
    if (rows == m_rows) {
        if (count() > 0)
            emit dataChanged(index(0), index(count() - 1));
        return;
    }
    changeLayout([&] { m_rows = std::move(rows); });
}

// Entries that change places as one change of the layout, so a selection stays on its entry.
template <class F> void RecordListModel::changeLayout(F&& reorderRows) {
    emit layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
    const QModelIndexList before = persistentIndexList();
    std::vector<int> rowsBefore;
    rowsBefore.reserve(size_t(before.size()));
    for (const QModelIndex& at : before)
        rowsBefore.push_back(m_rows[size_t(at.row())]);
    reorderRows();
    for (size_t p = 0; p < m_rows.size(); ++p)
        m_position[size_t(m_rows[p])] = int(p);
    QModelIndexList after;
    after.reserve(before.size());
    for (int row : rowsBefore)
        after.append(index(m_position[size_t(row)]));
    changePersistentIndexList(before, after);
    emit layoutChanged({}, QAbstractItemModel::VerticalSortHint);
}

void RecordListModel::removeEntry(int position) {
    const int row = m_rows[size_t(position)];
    beginRemoveRows({}, position, position);
    m_rows.erase(m_rows.begin() + position);
    m_position[size_t(row)] = -1;
    for (size_t p = size_t(position); p < m_rows.size(); ++p)
        m_position[size_t(m_rows[p])] = int(p);
    endRemoveRows();
}

void RecordListModel::insertEntry(int row, int position) {
    beginInsertRows({}, position, position);
    m_rows.insert(m_rows.begin() + position, row);
    for (size_t p = size_t(position); p < m_rows.size(); ++p)
        m_position[size_t(m_rows[p])] = int(p);
    endInsertRows();
}

void RecordListModel::keepLabelOf(int row) {
    if (!m_ownLabels.contains(row))
        setLabel(row, labelOf(row).toByteArray());
}

void RecordListModel::keepLabel(int row, QByteArrayView label) {
    setLabel(row, label);
    if (size_t(row) < m_position.size() && m_position[size_t(row)] >= 0) {
        const QModelIndex at = index(m_position[size_t(row)]);
        emit dataChanged(at, at);
    }
}

int RecordListModel::findPrefix(const QString& typed) const {
    const QByteArray folded = SortKey::foldTyped(typed);
    if (folded.isEmpty())
        return count() > 0 ? 0 : -1;
    prepareTypeAhead();
    // The typed text's own first bytes, and which of a head's bytes they fix.
    quint32 want = 0;
    quint32 mask = 0;
    bool asciiTyped = true;
    for (qsizetype i = 0; i < 4; ++i) {
        if (i < folded.size()) {
            asciiTyped = asciiTyped && uchar(folded[i]) < 0x80;
            want |= quint32(uchar(folded[i])) << (8 * (3 - i));
            mask |= 0xFFu << (8 * (3 - i));
        }
    }
    for (int p = 0; p < count(); ++p) {
        const int row = m_rows[size_t(p)];
        const quint32 head = m_heads[size_t(row)];
        if (asciiTyped && head != NotAscii && (head & mask) != want)
            continue;
        if (startsWithFolded(row, folded))
            return p;
    }
    return -1;
}

quint32 RecordListModel::headOf(int row) const {
    const QByteArrayView label = labelOf(row);
    char text[16];
    qsizetype size = std::min<qsizetype>(label.size(), 4);
    std::copy_n(label.data(), size, text);
    if (size < 4) {
        // The entry's text goes on with a comma and the row number.
        text[size++] = ',';
        const QByteArray digits = QByteArray::number(row);
        for (qsizetype i = 0; i < digits.size() && size < 4; ++i)
            text[size++] = digits[i];
    }
    quint32 head = 0;
    for (qsizetype i = 0; i < 4; ++i) {
        const uchar c = i < size ? uchar(text[i]) : 0;
        if (c >= 0x80)
            return NotAscii;
        head |= quint32((c >= 'A' && c <= 'Z') ? c + ('a' - 'A') : c) << (8 * (3 - i));
    }
    return head;
}

void RecordListModel::prepareTypeAhead() const {
    const int rows = m_table.last() + 1;
    if (!m_headsValid || m_headsGeneration != m_table.generation()) {
        m_heads.reserve(size_t(std::max(rows, 0)) * 9 / 8); // room for records added later
        m_heads.assign(size_t(std::max(rows, 0)), 0);
        for (int r = 0; r < rows; ++r)
            m_heads[size_t(r)] = headOf(r);
    } else {
        const size_t known = m_heads.size();
        if (size_t(rows) > known) {
            m_heads.resize(size_t(rows), 0);
            for (int r = int(known); r < rows; ++r)
                m_heads[size_t(r)] = headOf(r);
        }
        for (qsizetype i = m_headsJournal; i < m_table.journalSize(); ++i) {
            const int row = m_table.journalRow(i);
            if (size_t(row) < m_heads.size() && m_table.journalTouches(i, m_labelColumn))
                m_heads[size_t(row)] = headOf(row);
        }
    }
    m_headsValid = true;
    m_headsGeneration = m_table.generation();
    m_headsJournal = m_table.journalSize();
}

void RecordListModel::noteHead(int row) {
    if (!m_headsValid)
        return;
    if (size_t(row) >= m_heads.size())
        m_heads.resize(size_t(row) + 1, 0);
    m_heads[size_t(row)] = headOf(row);
}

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

void RecordListModel::appendKey(QByteArray& key, int row) const {
    SortKey::appendFolded(key, labelOf(row), m_table.encoding());
    SortKey::appendRowSuffix(key, row);
}

QByteArray RecordListModel::keyOf(int row) const {
    QByteArray key;
    appendKey(key, row);
    return key;
}

int RecordListModel::sortedInsertionPoint(int row, int skipPosition) const {
    // With skipPosition, the place among the other entries (as if that one were not there).
    const QByteArray key = keyOf(row);
    int lo = 0;
    int hi = skipPosition >= 0 ? count() - 1 : count();
    QByteArray probe;
    while (lo < hi) {
        const int mid = lo + (hi - lo) / 2;
        const int at = skipPosition >= 0 && mid >= skipPosition ? mid + 1 : mid;
        probe.clear();
        appendKey(probe, m_rows[size_t(at)]);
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
            if (lower != folded[i])
                return false;
        }
        if (ascii)
            return true;
    }
    return keyOf(row).startsWith(folded);
}

void RecordListModel::setLabel(int row, QByteArrayView label) {
    std::erase(m_commaRows, row);
    m_ownLabels.insert(row, label.toByteArray());
    if (label.contains(','))
        m_commaRows.push_back(row);
    noteHead(row);
}

void RecordListModel::ensurePositionIndex(int row) {
    if (size_t(row) >= m_position.size()) {
        const size_t rows = std::max(size_t(row) + 1, size_t(m_table.rowCount()));
        m_position.reserve(rows + rows / 8); // room for records added later
        m_position.resize(rows, -1);
    }
}

int RecordListModel::firstCommaPosition() const {
    int first = -1;
    for (int row : m_commaRows) {
        const int p = size_t(row) < m_position.size() ? m_position[size_t(row)] : -1;
        if (p >= 0 && (first < 0 || p < first))
            first = p;
    }
    return first;
}
