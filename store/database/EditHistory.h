#pragma once

#include "store/database/Database.h"
#include "store/table/CellChanges.h"

#include <QObject>
#include <QString>

#include <functional>
#include <vector>

// Undo and redo of every change to the record tables, across the three databases, in the order
// the changes were made. A step keeps only the old and new values of the cells it changed.
//
// Each step changes one database, so steps of different databases never depend on each other:
// loading or unloading one database forgets its steps and keeps the others'. (Qt's QUndoStack
// cannot take single commands out of its history, which that needs.)
class EditHistory : public QObject {
    Q_OBJECT
public:
    explicit EditHistory(QObject* parent = nullptr);
    ~EditHistory() override;

    // Sets cells of an existing row; records nothing when no cell changes. text names the step
    // ("Update monster PORING").
    void change(Database& db, const QString& text, int row, const Database::Cells& cells);
    // Sets cells of many rows as one step (a replace, a change of many records); records nothing
    // when no cell changes. Column 0 is not among them. Returns the number of rows changed.
    qsizetype changeMany(Database& db, const QString& text, const Database::RowCells& rows);
    // The same for values that each differ from the cell's (a plan of many changes). A large
    // change tells progress how far it is; a cancel there changes nothing, records no step and
    // throws OperationCancelled.
    qsizetype changeMany(Database& db, const QString& text, CellChanges changes,
                         const Progress& progress = {});
    // Appends a record with these cells; returns its row.
    int append(Database& db, const QString& text, const Database::Cells& cells);
    // A step that changes more than cells (the choices of a merge's conflicts): the cells of
    // rows, column 0 among them, as change() sets them, and then also(true), which also(false)
    // undoes after the cells are put back. Recorded even when no cell changes; row is the record
    // an undo or redo shows.
    void changeWith(Database& db, const QString& text, int row, const Database::RowCells& rows,
                    std::function<void(bool done)> also);
    // Sets cells of many rows and appends records, as one step (an import); records nothing when
    // nothing changes. Returns the number of rows changed and added.
    qsizetype changeAndAppend(Database& db, const QString& text, const Database::RowCells& rows,
                              const std::vector<Database::Cells>& records);

    bool canUndo() const { return m_done > 0; }
    bool canRedo() const { return m_done < m_steps.size(); }
    QString undoText() const;
    QString redoText() const;
    // A step of many rows tells progress how far it is; a cancel there leaves the step as it was
    // (done or undone) and throws OperationCancelled.
    void undo(const Progress& progress = {});
    void redo(const Progress& progress = {});
    // Forgets the steps of one database (it was loaded or unloaded).
    void forget(const Database& db);
    size_t stepCount() const { return m_steps.size(); }
    // Bytes the steps keep, for the benchmark.
    qsizetype memoryUse() const;

signals:
    // The undo or redo state changed: the Edit menu follows.
    void changed();
    // An undo or redo changed row of db (for an undone add: the row that is gone; for a step of
    // many rows: the first of them).
    void applied(Database* db, int row);

private:
    struct Cell {
        int column;
        QByteArray before;
        QByteArray after;
    };
    struct RowEdit {
        int row;
        std::vector<Cell> cells;
    };
    struct Step {
        Database* db;
        QString text;
        bool appends;
        bool many;                 // set through changeMany: announced as one change of many rows
        std::vector<RowEdit> rows; // of a step of one row; of many, the records it appended
        CellChanges before;        // of a step of many rows
        CellChanges after;
        quint64 stateBefore;
        quint64 stateAfter;
        std::function<void(bool done)> also = {}; // set through changeWith
        size_t appended = 0;                      // of many: the records in rows
        int firstRow() const { return many && !after.empty() ? after.row(0) : rows.front().row; }
    };
    static RowEdit edit(const Database& db, int row, const Database::Cells& cells);
    // The cells of rows that differ from what the records hold, as one change of many rows.
    static CellChanges changesOf(const Database& db, const Database::RowCells& rows);
    void push(Step step);
    void apply(const Step& step, bool after, const Progress& progress);
    static void applyMany(const Step& step, bool after, const Progress& progress);
    static Database::Cells valuesOf(const RowEdit& edit, bool after);

    std::vector<Step> m_steps;
    size_t m_done = 0; // steps [0, m_done) are done, the rest undone
};
