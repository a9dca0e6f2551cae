/*
 * Keeps one table of records together with the file it came from, and tells the rest of the
 * program by signals what changes in it. Each change of the records takes a fresh state number,
 * and comparing that with the number at the last load or save tells whether there is something to
 * save. load fills an empty table, resolving conflict markers by a second read, and save writes it
 * and takes the current state as the saved one. The identity of the file noted on both occasions
 * lets diskState notice a change made from outside.
 */
#include "store/Database.h"

#include "store/RuntimeErrors.h"
#include "store/merge/ConflictBlocks.h"
#include "store/merge/ConflictSet.h"
#include "store/merge/ConflictedFile.h"

Database::Database(DbKind kind, QObject* parent)
    : QObject(parent), m_kind(kind), m_table(kindInfo(kind).columns()), m_state(newState()),
      m_savedState(m_state) {}

Database::~Database() = default;

// The counter is shared by all databases and starts at 1, so no number comes twice and 0 is never
// given out.
quint64 Database::newState() {
    static quint64 counter = 0;
    return ++counter;
}

// The signal goes out only when the answer of isModified() turns over, not at every edit.
void Database::setState(quint64 state) {
    const bool was = isModified();
    m_state = state;
    if (was != isModified())
        emit modifiedChanged(isModified());
}

// Takes up an earlier number instead of a new one, so that coming back to the saved number counts
// as unmodified again without comparing any cells.
void Database::restoreState(quint64 state) {
    setState(state);
}

// The table must be unloaded beforehand. When reading fails, everything is unloaded again before
// the exception goes on, so no half-read table stays behind.
ReadResult Database::load(const CorruptLineHandler& onCorrupt, const Progress& progress) {
    Q_ASSERT(!m_table.isLoaded());
    // A table that is not loaded may still keep lines: those of a file of comments alone read
    // before, or of an add taken back. The file is read into an empty table.
    m_table.reset();
    m_conflicts.reset();
    m_corruptRows.clear();
    m_origin = m_path;
    ReadResult result;
    bool reporting = true;
    qint64 unreported = 0;
    try {
        // The reader goes on calling, so that every corrupted row is known to the checks; the
        // handler hears of them until it asks for no more.
        result = onFile(m_path.display(), [&] {
            return LoadDb(
                m_kind, m_table, m_path,
                [&](qint64 fileLine) {
                    // The record being read is the spare row.
                    m_corruptRows.push_back(m_table.last() + 1);
                    // Once the handler has returned false it is not called again, and further
                    // corrupted lines are only counted: with five such lines and a stop at the
                    // second, unreported is 3.
                    if (!reporting)
                        ++unreported;
                    else if (onCorrupt)
                        reporting = onCorrupt(fileLine);
                    return true;
                },
                progress);
        });
    } catch (...) {
        unload();
        throw;
    }
    result.unreported = unreported;
    m_identity = result.identity;
    m_linkTarget = FileIo::linkTarget(m_path);
    try {
        if (result.conflictLine > 0)
            readConflicts();
    } catch (...) {
        unload();
        throw;
    }
    // This makes the current and the saved state equal, so it has to come before the saved state
    // is set to 0 below.
    announceReset(true);
    // What the table holds is not what the file holds until a save writes it without markers.
    if (m_conflicts && m_conflicts->blocks() > 0) {
        // No state is ever numbered 0, so no edit or undo can make the table count as saved before
        // a save.
        m_savedState = 0;
        emit modifiedChanged(true);
    }
    return result;
}

// Reads the file a second time, now as raw bytes, merges its conflict blocks into plain lines and
// fills the table again from those.
void Database::readConflicts() {
    const FileIo::FileBuffer file =
        onFile(m_path.display(), [&] { return FileIo::readFile(m_path, 0, 0); });
    const QByteArrayView contents(file.data.get(), file.size);
    ConflictScan scan = findConflicts(contents);
    if (scan.blocks.empty()) {
        // Markers that make no conflict: the lines are read as they stand, and said to be.
        m_conflicts = std::make_unique<ConflictSet>(*this, m_table, ConflictedFile{},
                                                    std::move(scan.problems));
        return;
    }
    // Taken from the first read before the reset, and set again once the merged lines are in.
    const TextEncoding encoding = m_table.encoding();
    const ConflictedFile merged = mergeConflicts(m_kind, contents, scan, encoding);
    m_table.reset();
    // These row numbers belong to the first read; the merged lines are numbered anew.
    m_corruptRows.clear();
    ReadDb(m_kind, m_table, merged.lines, [&](qint64) {
        m_corruptRows.push_back(m_table.last() + 1);
        return true;
    });
    m_table.setEncoding(encoding);
    m_conflicts = std::make_unique<ConflictSet>(*this, m_table, merged, std::move(scan.problems));
}

void Database::unload() {
    m_table.reset();
    m_conflicts.reset();
    m_origin = FilePath();
    m_corruptRows.clear();
    m_identity.reset();
    m_linkTarget.reset();
    announceReset(false);
}

// Same is also the answer when there is nothing to compare: no identity was noted, or the records
// do not come from the current path.
Database::DiskState Database::diskState() const {
    if (!m_identity || !recordsAreFrom(m_path))
        return DiskState::Same;
    const std::optional<FileIo::FileIdentity> now = FileIo::identityOf(m_path);
    if (!now)
        return DiskState::Gone;
    return *now == *m_identity ? DiskState::Same : DiskState::Changed;
}

std::optional<FilePath> Database::newLinkTarget() const {
    if (!m_identity || !recordsAreFrom(m_path))
        return std::nullopt;
    // Nothing is returned both when the target is unchanged and when the path has no link target
    // any more.
    std::optional<FilePath> now = FileIo::linkTarget(m_path);
    return now == m_linkTarget ? std::nullopt : now;
}

void Database::announceReset(bool loaded) {
    const bool was = isModified();
    m_state = m_savedState = newState();
    if (loaded)
        emit this->loaded();
    else
        emit reset();
    if (was)
        emit modifiedChanged(false);
}

void Database::save(const Progress& progress) {
    // The members below change only after the write has returned, so a failed save leaves the
    // table modified.
    const std::optional<FileIo::FileIdentity> written =
        onFile(m_path.display(), [&] { return SaveDb(m_kind, m_table, m_path, progress); });
    m_origin = m_path;
    m_identity = written;
    m_linkTarget = FileIo::linkTarget(m_path);
    const bool was = isModified();
    m_savedState = m_state;
    if (was)
        emit modifiedChanged(false);
}

void Database::saveCopy(const FilePath& path, const Progress& progress) {
    // A copy onto the table's own path is a real save and must update the saved state and
    // identity. A copy elsewhere leaves both as they are.
    if (path == m_path) {
        save(progress);
        return;
    }
    onFile(path.display(), [&] { SaveDb(m_kind, m_table, path, progress); });
}

int Database::recordsToWrite() const {
    int count = 0;
    for (int r = 0; r <= m_table.last(); ++r)
        count += !m_table.isRemoved(r);
    return count;
}

void Database::setCells(int row, const Cells& cells) {
    Q_ASSERT(row >= 0 && row <= m_table.last());
    const bool wasRemoved = m_table.isRemoved(row);
    // A full record is set in one go: with 20 columns that is 19 cells starting at column 1. Only
    // the count and the first column are tested, so the caller must give the cells in column order
    // without gaps.
    if (cells.size() == size_t(m_table.columns() - 1) && cells.front().first == 1) {
        std::vector<QByteArray> fields;
        fields.reserve(cells.size());
        for (const auto& [column, value] : cells)
            fields.push_back(value);
        m_table.setFields(row, fields);
    } else {
        for (const auto& [column, value] : cells)
            m_table.setCell(row, column, value);
    }
    setState(newState());
    emit rowChanged(row);
    if (wasRemoved != m_table.isRemoved(row))
        emit removalChanged(row, !wasRemoved);
}

void Database::setCellsOfRows(const RowCells& rows) {
    QList<int> changed;
    changed.reserve(qsizetype(rows.size()));
    for (const auto& [row, cells] : rows) {
        Q_ASSERT(row >= 0 && row <= m_table.last());
        for (const auto& [column, value] : cells) {
            Q_ASSERT(column > 0);
            m_table.setCell(row, column, value);
        }
        changed.append(row);
    }
    // One state and one signal stand for all the rows together, so listeners are called once and
    // not once per row.
    setState(newState());
    emit rowsChanged(changed);
}

int Database::appendRecord(const Cells& cells) {
    const int row = m_table.append();
    for (const auto& [column, value] : cells)
        m_table.setCell(row, column, value);
    setState(newState());
    emit rowAppended(row);
    return row;
}

void Database::dropLast() {
    // Read before the drop, since afterwards last() no longer names the dropped row.
    const int row = m_table.last();
    m_table.dropLast();
    setState(newState());
    emit rowDropped(row);
}

void Database::setLinesBefore(int row, QByteArrayView lines) {
    // Lines placed behind the last record of a loaded table have no row to stand before, and are
    // kept as the trailing lines.
    if (row > m_table.last() && m_table.isLoaded())
        m_table.setTrailingLines(lines);
    else
        m_table.setLinesBefore(row, lines);
    setState(newState());
}

void Database::setRestOfLine(int row, QByteArrayView rest) {
    m_table.setRestOfLine(row, rest);
    setState(newState());
}

void Database::setEncoding(TextEncoding encoding) {
    if (encoding == m_table.encoding())
        return;
    m_table.setEncoding(encoding);
    emit encodingChanged();
}

// Makes an index at its first request and hands out the same one afterwards. The order of the
// columns counts: {1, 2} and {2, 1} get an index each. The index refers to m_table, so the
// reference must not be used after the database is gone.
CellIndex& Database::index(const std::vector<int>& columns) {
    for (auto& [key, index] : m_indexes) {
        if (key == columns)
            return *index;
    }
    m_indexes.emplace_back(columns, std::make_unique<CellIndex>(m_table, columns));
    return *m_indexes.back().second;
}
