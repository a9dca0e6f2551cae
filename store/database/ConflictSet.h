#pragma once

#include "store/format/DbFiles.h"
#include "store/merge/ConflictBlocks.h"
#include "store/merge/ConflictedFile.h"

#include <QByteArray>
#include <QObject>
#include <QString>

#include <array>
#include <memory>
#include <optional>
#include <vector>

class Database;
class EditHistory;
class TMatrix;

// The conflicts of a merge that a loaded file held, for the user to resolve. For each record in
// conflict (or block of comment lines) it keeps the three sides' values and, for each field both
// sides changed, the choice made, if any. The table holds OURS' side of every conflict until a
// choice changes it, and every choice is one step of the edit history; a database with an open
// conflict is not saved.
class ConflictSet : public QObject {
    Q_OBJECT
public:
    enum class Take { Ours, Theirs, Value };
    // What a choice sets: a field (1 ..), whether the record is there (0: column 0, empty or
    // "REMOVED"), the rest of its line past the last field (columns()), or the comment lines
    // before it (Lines).
    static constexpr int Lines = -1;
    struct Item {
        int column = 0;
        QByteArray base, ours, theirs; // comment lines each ended by CR LF
        bool hasBase = true;
        std::optional<QByteArray> chosen; // nothing while it is open
    };
    struct Conflict {
        // The record (for comment lines, the record they stand before; last() + 1: the lines at
        // the end of the file).
        int row = -1;
        qint64 fileLine = 0; // where its block began in the file
        // Each side's record, by MergeSide; none where the side does not hold it.
        std::array<std::optional<RecordFields>, 3> records;
        std::vector<Item> items;
        bool isLines() const { return !items.empty() && items.front().column == Lines; }
        bool isOpen() const;
    };

    // Made while the database reads the file: marks removed the records OURS does not hold.
    ConflictSet(Database& db, TMatrix& table, const ConflictedFile& file,
                std::vector<ConflictProblem> problems);
    ~ConflictSet() override;

    const std::vector<Conflict>& conflicts() const { return m_conflicts; }
    // The conflict blocks the file held, those that merged cleanly included.
    qsizetype blocks() const { return m_blocks; }
    const std::vector<ConflictProblem>& problems() const { return m_problems; }
    // Records with a choice still to make, and blocks of comment lines.
    int openRecords() const;
    int openLines() const;
    bool anyOpen() const { return openRecords() + openLines() > 0; }

    // Chooses for one item (again, if it was chosen before), as one step of the history.
    void choose(EditHistory& history, int conflict, int item, Take take,
                const QByteArray& value = {});
    // Every open item to OURS' or THEIRS' value, as one step.
    void chooseAll(EditHistory& history, Take take);
    // The value a choice sets the item to.
    static const QByteArray& valueOf(const Item& item, Take take, const QByteArray& value);
    // "3003 RUDTLEBOG" (as the cells' bytes); for comment lines, of the record they stand before.
    QByteArray title(int conflict) const;

signals:
    // A choice was made, undone or redone.
    void changed();

private:
    // The lines before a row, in pieces: those no conflict holds, and between them the lines of
    // the conflicts there, as chosen.
    struct LinesAt {
        int row;
        std::vector<QByteArray> fixed; // one more than conflicts
        std::vector<int> conflicts;
    };
    void place(const ConflictedFile& file, TMatrix& table);
    LinesAt linesAt(int row, const std::vector<qsizetype>& offsets, QByteArrayView keptLines) const;
    QString stepText(const Conflict& c, const Item& item, Take take) const;
    // Puts an item's value that lies outside the cells into the table.
    void applyOutsideCells(int conflict, const Item& item);
    QByteArray linesOf(const LinesAt& at) const;

    Database& m_db;
    std::vector<Conflict> m_conflicts;
    std::vector<ConflictedFile::Pending> m_pending; // while placing: m_conflicts' own
    std::vector<ConflictProblem> m_problems;
    qsizetype m_blocks = 0;
    std::vector<LinesAt> m_lines;
};
