/*
 * Keeps one record table in step with its file and tells listeners about its changes. A change to
 * the records or their lines first waits for the work running beside, then writes the table, takes
 * a fresh state number and emits its signals; comparing that number with the saved one gives the
 * modified flag. Loading reads the file, builds the table a second time from merged lines when it
 * held conflicts, and only then announces the result. Work beside may read the table because the
 * writers wait for it, and a timer notices when it has ended and settles it.
 */
#include "store/database/Database.h"

#include "store/database/ConflictSet.h"
#include "store/format/DbFiles.h"
#include "store/index/CellIndex.h"
#include "store/io/FileIo.h"
#include "store/io/RuntimeErrors.h"
#include "store/merge/ConflictBlocks.h"
#include "store/merge/ConflictedFile.h"
#include "store/table/CellChanges.h"

#include <QTimer>

#include <algorithm>

// m_savedState copies m_state, which the class declares before it, so a new database starts
// unmodified.
Database::Database(DbKind kind, QObject* parent)
    : QObject(parent), m_kind(kind), m_table(kindInfo(kind).columns()), m_state(newState()),
      m_savedState(m_state) {}

// wait() leaves an exception of the work in its future, where get() would throw it out of the
// destructor. The indexes are declared after the table and so are destroyed before it.
Database::~Database() {
    // The work beside reads the table: it ends before the table goes.
    for (const std::shared_future<void>& reader : m_readers)
        reader.wait();
}

quint64 Database::newState() {
    // One counter serves all databases and hands out 1 first, so 0 is no table's state and load()
    // can use it as a saved number that nothing matches.
    static quint64 counter = 0;
    return ++counter;
}

void Database::setState(quint64 state) {
    // The flag is compared before and after, so the signal marks a flip and not each change: with
    // 5 saved, going from 5 to 6 emits true, 6 to 7 emits nothing, and restoring 5 emits false.
    const bool was = isModified();
    m_state = state;
    if (was != isModified())
        emit modifiedChanged(isModified());
}

void Database::restoreState(quint64 state) {
    setState(state);
}

ReadResult Database::load(const CorruptLineHandler& onCorrupt, const Progress& progress) {
    Q_ASSERT(!m_table.isLoaded());
    settleBeside();
    // A table that is not loaded may still keep lines: those of a file of comments alone read
    // before, or of an add taken back. The file is read into an empty table.
    m_table.reset();
    m_conflicts.reset();
    m_corruptRows.clear();
    // Set ahead of the read; the failure paths below clear it again through unload().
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
                    // The line on which the handler returns false has been heard and is not
                    // counted: with five corrupted lines and a refusal at the second, unreported
                    // ends at 3.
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
        // Done before announceReset(), so listeners of loaded() see the merged table and its
        // conflicts, not the first reading.
        if (result.conflictLine > 0)
            readConflicts();
    } catch (...) {
        unload();
        throw;
    }
    announceReset(true);
    // What the table holds is not what the file holds until a save writes it without markers.
    if (m_conflicts && m_conflicts->blocks() > 0) {
        // announceReset() has just made both numbers equal. No state is ever 0, so no undo can get
        // back to it, and the database stays modified until a save, load or unload sets the saved
        // number anew.
        m_savedState = 0;
        emit modifiedChanged(true);
    }
    return result;
}

void Database::readConflicts() {
    const FileIo::FileBuffer file =
        onFile(m_path.display(), [&] { return FileIo::readFile(m_path, 0, 0); });
    // A view into file, which must stay in scope until the merge has used it.
    const QByteArrayView contents(file.data.get(), file.size);
    ConflictScan scan = findConflicts(contents);
    if (scan.blocks.empty()) {
        // Markers that make no conflict: the lines are read as they stand, and said to be.
        m_conflicts = std::make_unique<ConflictSet>(*this, m_table, ConflictedFile{},
                                                    std::move(scan.problems));
        return;
    }
    // Read before reset() and set again after ReadDb, so the table ends with the encoding the
    // first reading left it with.
    const TextEncoding encoding = m_table.encoding();
    const ConflictedFile merged = mergeConflicts(m_kind, contents, scan, encoding);
    m_table.reset();
    // The first reading numbered its rows with the conflict blocks still among the lines; the
    // merged lines are numbered afresh. The caller's handler is not called a second time.
    m_corruptRows.clear();
    ReadDb(m_kind, m_table, merged.lines, [&](qint64) {
        m_corruptRows.push_back(m_table.last() + 1);
        return true;
    });
    m_table.setEncoding(encoding);
    m_conflicts = std::make_unique<ConflictSet>(*this, m_table, merged, std::move(scan.problems));
}

void Database::unload() {
    settleBeside();
    m_table.reset();
    m_conflicts.reset();
    m_origin = FilePath();
    m_corruptRows.clear();
    m_identity.reset();
    m_linkTarget.reset();
    announceReset(false);
}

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
    std::optional<FilePath> now = FileIo::linkTarget(m_path);
    // An empty now gives nothing too, so a link that has since become an ordinary file is not
    // reported here.
    return now == m_linkTarget ? std::nullopt : now;
}

void Database::announceReset(bool loaded) {
    const bool was = isModified();
    // Both take one fresh number, so numbers that edit steps keep from the earlier table cannot
    // match it. They are set before the signals, so a listener of loaded() or reset() already
    // finds the database unmodified.
    m_state = m_savedState = newState();
    if (loaded)
        emit this->loaded();
    else
        emit reset();
    if (was)
        emit modifiedChanged(false);
}

void Database::save(const Progress& progress) {
    // A save over the file the table maps makes its pages the table's own, which writes them.
    settleBeside();
    // A throw here, a cancel included, skips the lines below: origin, identity and saved number go
    // on describing the last read or save that succeeded.
    const std::optional<FileIo::FileIdentity> written =
        onFile(m_path.display(), [&] { return SaveDb(m_kind, m_table, m_path, progress); });
    m_origin = m_path;
    m_identity = written;
    m_linkTarget = FileIo::linkTarget(m_path);
    const bool was = isModified();
    // Only the current number counts as saved. After a save at state 5, undoing to 4 makes the
    // database modified and redoing to 5 clears that.
    m_savedState = m_state;
    if (was)
        emit modifiedChanged(false);
}

void Database::saveCopy(const FilePath& path, const Progress& progress) {
    // Writing the default file as a plain copy would leave m_identity behind, and diskState()
    // could then take this program's own write for another's.
    if (path == m_path) {
        save(progress);
        return;
    }
    settleBeside();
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
    settleBeside();
    const bool wasRemoved = m_table.isRemoved(row);
    // The whole-row path checks only the number of cells and the first column, so it relies on the
    // cells standing in column order without gaps or repeats: in a table of 10 columns, 9 cells
    // for columns 1 to 9. An empty list fails the size test before front() is called.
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
    // Reached with an empty list too: no cell is written, yet the row gets its rowChanged(), which
    // EditHistory uses to point at a record.
    setState(newState());
    emit rowChanged(row);
    if (wasRemoved != m_table.isRemoved(row))
        emit removalChanged(row, !wasRemoved);
}

void Database::setCellsOfRows(const CellChanges& changes, const Progress& progress,
                              CellChanges* before) {
    settleBeside();
    // A slice takes a few milliseconds; a change of one slice or less tells nothing.
    constexpr qsizetype SliceRows = 4096;
    const qsizetype total = changes.rowCount();
    const bool reporting = progress && total > SliceRows;
    // Throws from inside the try below, so a cancel takes the same way out as any failure.
    auto goOn = [&](qsizetype done) {
        if (reporting && !progress(done, total))
            throw OperationCancelled();
    };
    if (before)
        before->reserve(total, changes.cellCount());
    TMatrix::StagedRows staged = m_table.startStaging();
    std::vector<std::pair<int, QByteArrayView>> cells;
    try {
        for (qsizetype i = 0; i < total; ++i) {
            // For 10000 rows progress hears 0, 4096 and 8192 here, then 10000 after the loop.
            if (i % SliceRows == 0)
                goOn(i);
            const int row = changes.row(i);
            // The table is untouched until commit(), so this view still shows the old values that
            // go into before.
            const TMatrix::RowView now = m_table.rowView(row);
            cells.clear();
            if (before)
                before->addRow(row);
            for (const CellChanges::Cell& c : changes.cellsOf(i)) {
                Q_ASSERT(c.column > 0);
                if (before)
                    before->addCell(c.column, now.cell(c.column));
                cells.emplace_back(c.column, c.value);
            }
            m_table.stage(staged, row, now, cells);
        }
        // The last point at which a cancel can stop the change; after it the staged rows are
        // committed.
        goOn(total);
    } catch (...) {
        // The staged rows are given back and before is emptied, so the caller is not left with the
        // old values of a change that did not happen.
        m_table.drop(std::move(staged));
        if (before)
            *before = {};
        throw;
    }
    m_table.commit(std::move(staged));
    setState(newState());
    QList<int> rows;
    rows.reserve(total);
    for (qsizetype i = 0; i < total; ++i)
        rows.append(changes.row(i));
    emit rowsChanged(rows);
}

int Database::appendRecord(const Cells& cells) {
    settleBeside();
    const int row = m_table.append();
    for (const auto& [column, value] : cells)
        m_table.setCell(row, column, value);
    setState(newState());
    emit rowAppended(row);
    return row;
}

void Database::dropLast() {
    settleBeside();
    // Read before the drop, since the signal names the row that is gone.
    const int row = m_table.last();
    m_table.dropLast();
    setState(newState());
    emit rowDropped(row);
}

void Database::setLinesBefore(int row, QByteArrayView lines) {
    settleBeside();
    // Row last() + 1 has no record to stand before, so in a loaded table its lines are kept as the
    // trailing ones.
    if (row > m_table.last() && m_table.isLoaded())
        m_table.setTrailingLines(lines);
    else
        m_table.setLinesBefore(row, lines);
    // No row signal goes out, as no cell changed; listeners hear at most modifiedChanged().
    setState(newState());
}

void Database::setRestOfLine(int row, QByteArrayView rest) {
    settleBeside();
    m_table.setRestOfLine(row, rest);
    setState(newState());
}

void Database::setEncoding(TextEncoding encoding) {
    if (encoding == m_table.encoding())
        return;
    // A sort beside reads the cells in the encoding they are shown in.
    settleBeside();
    // The state number is left alone, so choosing an encoding does not make the database modified.
    m_table.setEncoding(encoding);
    emit encodingChanged();
}

CellIndex& Database::index(const std::vector<int>& columns) {
    // The order of the columns is part of the key: {1, 2} and {2, 1} get an index each. Each index
    // sits behind a unique_ptr, so references given out earlier stay valid when the vector grows.
    for (auto& [key, index] : m_indexes) {
        if (key == columns)
            return *index;
    }
    m_indexes.emplace_back(columns, std::make_unique<CellIndex>(m_table, columns));
    return *m_indexes.back().second;
}

void Database::prepareIndexBeside(const std::vector<int>& columns) {
    index(columns).prepareBeside();
    watchBeside();
}

std::shared_future<void> Database::readBeside(std::function<void()> work) {
    // launch::async starts the work at once on another thread. The future is shared because both
    // the caller and settleBeside() read it, and an exception of the work reaches either of them.
    m_readers.push_back(std::async(std::launch::async, std::move(work)).share());
    watchBeside();
    return m_readers.back();
}

bool Database::busyBeside() const {
    // A reader that has finished still counts as busy until settleBeside() clears the list.
    return !m_readers.empty() || std::any_of(m_indexes.begin(), m_indexes.end(),
                                             [](const auto& i) { return i.second->building(); });
}

// The work beside tells nothing when it ends: a timer looks now and then while any runs.
void Database::watchBeside() {
    if (!m_besideWatch) {
        m_besideWatch = new QTimer(this);
        m_besideWatch->setInterval(10);
        connect(m_besideWatch, &QTimer::timeout, this, [this] {
            const bool running = std::any_of(m_readers.begin(), m_readers.end(),
                                             [](const std::shared_future<void>& r) {
                                                 // A wait of zero seconds only asks for the status,
                                                 // so the tick does not block the thread the timer
                                                 // runs on.
                                                 return r.wait_for(std::chrono::seconds(0)) !=
                                                        std::future_status::ready;
                                             }) ||
                                 std::any_of(m_indexes.begin(), m_indexes.end(), [](const auto& i) {
                                     return i.second->building() && !i.second->builtBeside();
                                 });
            if (running)
                return;
            // Stopped and settled before the signal, so a listener may start new work, which
            // starts the timer again. When a change has settled the work already, the next tick
            // still comes here and emits builtBeside().
            m_besideWatch->stop();
            try {
                settleBeside();
            } catch (...) {
                // A failed build is forgotten: the next lookup builds again, and says so when
                // it fails too.
            }
            emit builtBeside();
        });
    }
    m_besideWatch->start();
}

void Database::settleBeside() {
    // Every piece of work is waited for before any failure is passed on.
    std::exception_ptr failed;
    for (const std::shared_future<void>& reader : m_readers) {
        try {
            reader.get();
        } catch (...) {
            // With several failures the last one met is the one passed on.
            failed = std::current_exception();
        }
    }
    // Cleared before the rethrow, so a reader's failure is thrown once and does not come back at
    // the next change.
    m_readers.clear();
    for (auto& [columns, index] : m_indexes) {
        try {
            index->settle();
        } catch (...) {
            failed = std::current_exception();
        }
    }
    if (failed)
        std::rethrow_exception(failed);
}
