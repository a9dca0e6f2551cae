#pragma once

#include "store/format/DbKinds.h"
#include "store/format/ReadResult.h"
#include "store/io/FilePath.h"
#include "store/table/TMatrix.h"

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QString>

#include <functional>
#include <future>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

class CellChanges;
class CellIndex;
class ConflictSet;
class QTimer;

// One database: its record table, its path and whether it is loaded. Every change to its records
// goes through here and is announced, so every view of it follows without being told by hand.
//
// It also knows whether its default file holds its records: each state of the table has a
// number, a change gives a new one, and the edit history puts an earlier number back when it
// undoes a change, so undoing back to the state last loaded or saved to the default file counts
// as unmodified. A copy written elsewhere changes nothing of that.
class Database : public QObject {
    Q_OBJECT
public:
    using Cells = std::vector<std::pair<int, QByteArray>>; // column, new value
    using RowCells = std::vector<std::pair<int, Cells>>;   // row, its new values

    explicit Database(DbKind kind, QObject* parent = nullptr);
    ~Database() override;

    DbKind kind() const { return m_kind; }
    const KindInfo& info() const { return kindInfo(m_kind); }
    const TMatrix& table() const { return m_table; }
    bool isLoaded() const { return m_table.isLoaded(); }
    int last() const { return m_table.last(); }

    const FilePath& path() const { return m_path; }
    void setPath(const FilePath& path) { m_path = path; }

    // Reads the file at path() into the table, which must not be loaded. Throws EInOutError;
    // a failed read leaves the table not loaded.
    // A cancel through progress leaves it not loaded too, as it was before.
    ReadResult load(const CorruptLineHandler& onCorrupt = {}, const Progress& progress = {});
    // Back to not loaded.
    void unload();
    // Writes the records to the file at path(), which then holds them: the database counts as
    // unmodified. A cancel through progress leaves the old file as it was.
    void save(const Progress& progress = {});
    // Writes the records to another file, as a copy: whether the database counts as modified
    // stays as it was (a copy to path() itself is a save).
    void saveCopy(const FilePath& path, const Progress& progress = {});
    // True when the file at path() is the one the records were read from or last saved to. A
    // table started by an add, or whose path changed since, holds records of no file there.
    bool recordsAreFrom(const FilePath& path) const {
        return !m_origin.isEmpty() && m_origin == path;
    }

    // Whether the file at path() is still the one this database last read or wrote there (same
    // size, modification time and file): another program may have changed or deleted it since.
    // Same when the database holds nothing from that path.
    enum class DiskState { Same, Changed, Gone };
    DiskState diskState() const;
    bool changedOnDisk() const { return diskState() != DiskState::Same; }
    // Where a save would write, when another program made path() a symbolic link since this
    // database last read or wrote the file there (or pointed the link at another file); nothing
    // otherwise.
    std::optional<FilePath> newLinkTarget() const;

    // The lines before a record that hold none (row last() + 1: those at the end), each ended by
    // CR LF, and the rest of a record's line: what a merge's conflicts choose besides cells.
    void setLinesBefore(int row, QByteArrayView lines);
    void setRestOfLine(int row, QByteArrayView rest);

    // The conflicts of a merge that the loaded file held (conflict blocks as git writes them),
    // or of its markers that make none: nothing when it held neither. The table holds OURS' side
    // of each conflict; a database with one open is not saved.
    ConflictSet* conflicts() const { return m_conflicts.get(); }

    // The encoding its cells are shown in; choosing another changes no byte.
    TextEncoding encoding() const { return m_table.encoding(); }
    void setEncoding(TextEncoding encoding);

    // The records a save writes: those not marked removed.
    int recordsToWrite() const;

    bool isModified() const { return m_state != m_savedState; }
    quint64 state() const { return m_state; }

    // The rows the reader reported as corrupted lines in the last load, ascending.
    const std::vector<int>& corruptRows() const { return m_corruptRows; }

    // An index over some columns of the table, kept up to date with it.
    CellIndex& index(const std::vector<int>& columns);

    // Work that reads the table on threads of its own while the window goes on: index builds
    // and passes such as a sort. The table does not change while any runs: every change, load,
    // unload and save waits for them first (settleBeside), and a lookup in an index being built
    // waits for its build. builtBeside is emitted once all have ended.
    void prepareIndexBeside(const std::vector<int>& columns);
    // The result tells when the work has ended, for whoever must outlive it.
    std::shared_future<void> readBeside(std::function<void()> work);
    bool busyBeside() const;
    // Waits for the work beside and takes over the indexes built. Throws what the work threw.
    void settleBeside();

signals:
    // The table was read from its file (it may have found no record and stay not loaded).
    void loaded();
    // The table went back to not loaded.
    void reset();
    void rowChanged(int row);
    // Cells of these rows changed in one change; column 0 (the removal mark) of none.
    void rowsChanged(const QList<int>& rows);
    // Column 0 of row went from empty to "REMOVED" or back.
    void removalChanged(int row, bool removed);
    void rowAppended(int row);
    // The last record was taken back (an add undone); row no longer exists.
    void rowDropped(int row);
    void modifiedChanged(bool modified);
    // The cells are to be shown in another encoding.
    void encodingChanged();
    // The work started beside has ended (see readBeside).
    void builtBeside();

private:
    // Only the edit history changes cells, so that every change can be undone: the writers are
    // its alone. Each change is announced.
    friend class EditHistory;
    void setCells(int row, const Cells& cells);
    // Changes cells of many rows as one change (a replace over the records), announced once;
    // before, when given, receives the values the cells held. A large change is written beside
    // the table in slices, telling progress how far it is between them, and put in at once: until
    // then the table reads as it did. A cancel through progress leaves it so and throws
    // OperationCancelled.
    void setCellsOfRows(const CellChanges& changes, const Progress& progress = {},
                        CellChanges* before = nullptr);
    int appendRecord(const Cells& cells);
    void dropLast();
    // An undo or redo puts back the state number of the table it restores.
    void restoreState(quint64 state);

    void setState(quint64 state);
    void announceReset(bool loaded);
    void watchBeside();
    // After a read that met the first line of a conflict: the file is read again, its conflicts
    // merged by field where they can be, and the table holds the rest's OURS side.
    void readConflicts();
    static quint64 newState();

    DbKind m_kind;
    TMatrix m_table;
    FilePath m_path;
    FilePath m_origin; // the file the records were read from or last saved to
    std::optional<FileIo::FileIdentity> m_identity; // the file as last read or written there
    std::optional<FilePath> m_linkTarget;           // where path() led then, when it was a link
    std::vector<int> m_corruptRows;
    std::unique_ptr<ConflictSet> m_conflicts;
    quint64 m_state;
    quint64 m_savedState;
    std::vector<std::pair<std::vector<int>, std::unique_ptr<CellIndex>>> m_indexes;
    std::vector<std::shared_future<void>> m_readers;
    QTimer* m_besideWatch = nullptr;
};
