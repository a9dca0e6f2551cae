/*
 * Records changes to the databases as steps in one list and moves a mark, m_done, back and forth
 * over it. A recording method works out which cells differ, writes them through the database's
 * private writers, notes the state numbers before and after, and pushes the step. Undo and redo
 * write the old or new values of the step next to the mark, then move the mark and put the
 * matching state number back. A step enters the list, or the mark moves, only after the write has
 * succeeded, so a cancelled change leaves the history as it was.
 */
#include "store/database/EditHistory.h"

EditHistory::EditHistory(QObject* parent) : QObject(parent) {}

EditHistory::~EditHistory() = default;

// The cells of row that differ from these values, with their old and new values.
EditHistory::RowEdit EditHistory::edit(const Database& db, int row, const Database::Cells& cells) {
    RowEdit e{row, {}};
    for (const auto& [column, value] : cells) {
        // A view into the table, so the old value is copied into the step before the write
        // replaces it. For a row holding A and C in columns 2 and 3, asking for A and B records
        // only column 3, from C to B.
        const QByteArrayView old = db.table().cell(row, column);
        if (old != value)
            e.cells.push_back({column, old.toByteArray(), value});
    }
    return e;
}

void EditHistory::change(Database& db, const QString& text, int row, const Database::Cells& cells) {
    RowEdit e = edit(db, row, cells);
    if (e.cells.empty())
        return;
    // db.state() is read here, before the write, and again after it; these two numbers are what
    // undo() and redo() restore.
    Step step{&db, text, false, false, {}, {}, {}, db.state(), 0};
    step.rows.push_back(std::move(e));
    db.setCells(row, valuesOf(step.rows.front(), true));
    step.stateAfter = db.state();
    push(std::move(step));
}

qsizetype EditHistory::changeMany(Database& db, const QString& text,
                                  const Database::RowCells& rows) {
    return changeMany(db, text, changesOf(db, rows));
}

qsizetype EditHistory::changeMany(Database& db, const QString& text, CellChanges changes,
                                  const Progress& progress) {
    if (changes.empty())
        return 0;
    Step step{&db, text, false, true, {}, {}, std::move(changes), db.state(), 0};
    // A cancel throws from this call, before push(), so no step is recorded and steps already
    // undone can still be redone.
    db.setCellsOfRows(step.after, progress, &step.before);
    step.stateAfter = db.state();
    const qsizetype changed = step.after.rowCount();
    push(std::move(step));
    return changed;
}

int EditHistory::append(Database& db, const QString& text, const Database::Cells& cells) {
    Step step{&db, text, true, false, {}, {}, {}, db.state(), 0};
    // The row is not known until appendRecord() returns it; -1 holds the place.
    RowEdit e{-1, {}};
    for (const auto& [column, value] : cells)
        e.cells.push_back({column, {}, value});
    e.row = db.appendRecord(cells);
    step.rows.push_back(std::move(e));
    step.stateAfter = db.state();
    const int row = step.rows.front().row;
    push(std::move(step));
    return row;
}

void EditHistory::changeWith(Database& db, const QString& text, int row,
                             const Database::RowCells& rows, std::function<void(bool done)> also) {
    Step step{&db, text, false, false, {}, {}, {}, db.state(), 0, std::move(also)};
    // The differences of all rows are worked out before the first is written.
    for (const auto& [r, cells] : rows) {
        RowEdit e = edit(db, r, cells);
        if (!e.cells.empty())
            step.rows.push_back(std::move(e));
    }
    // The row to show stands first, with no cells when none of its changed.
    if (step.rows.empty() || step.rows.front().row != row)
        step.rows.insert(step.rows.begin(), RowEdit{row, {}});
    // The first run goes the same way as a redo. If row is 7 and the edits are for 3 and 7, the
    // step holds an empty 7, then 3, then 7 with its cells.
    apply(step, true, {});
    step.stateAfter = db.state();
    push(std::move(step));
}

qsizetype EditHistory::changeAndAppend(Database& db, const QString& text,
                                       const Database::RowCells& rows,
                                       const std::vector<Database::Cells>& records) {
    CellChanges changes = changesOf(db, rows);
    if (changes.empty() && records.empty())
        return 0;
    // The step is marked many, so apply() hands it to applyMany(), and its rows hold only the
    // appended records.
    Step step{&db, text, false, true, {}, {}, std::move(changes), db.state(), 0};
    // The records go behind the last, undone or redone alike.
    int next = db.last() + 1;
    for (const Database::Cells& cells : records) {
        RowEdit e{next++, {}};
        for (const auto& [column, value] : cells)
            e.cells.push_back({column, {}, value});
        step.rows.push_back(std::move(e));
    }
    step.appended = records.size();
    if (!step.after.empty())
        db.setCellsOfRows(step.after, {}, &step.before);
    // Each record lands on the row number foreseen above: with last() at 9, two records get 10 and
    // 11. This holds because changing cells adds no row.
    for (const RowEdit& e : step.rows)
        db.appendRecord(valuesOf(e, true));
    step.stateAfter = db.state();
    const qsizetype changed = step.after.rowCount() + qsizetype(step.appended);
    push(std::move(step));
    return changed;
}

CellChanges EditHistory::changesOf(const Database& db, const Database::RowCells& rows) {
    CellChanges changes;
    for (const auto& [row, cells] : rows) {
        const RowEdit e = edit(db, row, cells);
        // A row where nothing differs is left out, so the row count that changeMany() returns is
        // that of rows really changed.
        if (e.cells.empty())
            continue;
        changes.addRow(row);
        for (const Cell& c : e.cells)
            changes.addCell(c.column, c.after);
    }
    return changes;
}

void EditHistory::push(Step step) {
    // A new change drops what was undone.
    m_steps.resize(m_done);
    // With five steps of which two are undone, m_done is 3: the list is cut to three, the new step
    // becomes the fourth and m_done 4.
    m_steps.push_back(std::move(step));
    m_done = m_steps.size();
    emit changed();
}

Database::Cells EditHistory::valuesOf(const RowEdit& edit, bool after) {
    Database::Cells values;
    values.reserve(edit.cells.size());
    for (const Cell& c : edit.cells)
        values.emplace_back(c.column, after ? c.after : c.before);
    return values;
}

// Puts the step's values in: the new ones (after) or the old ones.
void EditHistory::apply(const Step& step, bool after, const Progress& progress) {
    Database& db = *step.db;
    if (step.also) {
        // Row by row, so that a change of column 0 is announced as a removal.
        for (const RowEdit& e : step.rows) {
            // The first row is written even without cells, so that its rowChanged() goes out;
            // other rows without cells are skipped.
            if (!e.cells.empty() || &e == &step.rows.front())
                db.setCells(e.row, valuesOf(e, after));
        }
        // Runs after the cells in both directions, so it finds them already in the state it is
        // told of.
        step.also(after);
        return;
    }
    if (step.appends) {
        if (after)
            db.appendRecord(valuesOf(step.rows.front(), true));
        else
            db.dropLast();
    } else if (step.many) {
        applyMany(step, after, progress);
    } else {
        db.setCells(step.rows.front().row, valuesOf(step.rows.front(), after));
    }
}

// A step of many rows: the changed rows as one change, then the records it appended (taken back
// last record first when undone). The cells go first either way: a cancel there changes nothing.
void EditHistory::applyMany(const Step& step, bool after, const Progress& progress) {
    Database& db = *step.db;
    if (!step.after.empty())
        db.setCellsOfRows(after ? step.after : step.before, progress);
    for (size_t i = 0; i < step.appended; ++i) {
        if (after) {
            [[maybe_unused]] const int row = db.appendRecord(valuesOf(step.rows[i], true));
            Q_ASSERT(row == step.rows[i].row);
        } else {
            // Each pass drops whatever is last, so the records leave in the reverse of the order
            // they were added.
            db.dropLast();
        }
    }
}

QString EditHistory::undoText() const {
    return canUndo() ? m_steps[m_done - 1].text : QString();
}

QString EditHistory::redoText() const {
    return canRedo() ? m_steps[m_done].text : QString();
}

void EditHistory::undo(const Progress& progress) {
    if (!canUndo())
        return;
    const Step& step = m_steps[m_done - 1];
    // A throw leaves m_done where it was, and the step still counts as done.
    apply(step, false, progress);
    --m_done;
    // The writes in apply() took fresh state numbers; putting the old one back lets an undo to the
    // saved state count as unmodified.
    step.db->restoreState(step.stateBefore);
    emit changed();
    emit applied(step.db, step.firstRow());
}

void EditHistory::redo(const Progress& progress) {
    if (!canRedo())
        return;
    // m_done is the index of the first undone step, so it is read before the mark moves; undo()
    // takes the one before it.
    const Step& step = m_steps[m_done];
    apply(step, true, progress);
    ++m_done;
    step.db->restoreState(step.stateAfter);
    emit changed();
    emit applied(step.db, step.firstRow());
}

// Steps keep a bare pointer to their database, so a database must be forgotten here before it is
// destroyed while the history lives on.
void EditHistory::forget(const Database& db) {
    // Only the steps of db go; every other step keeps its cells and its place in the order.
    size_t done = 0;
    for (size_t i = 0; i < m_done; ++i)
        done += m_steps[i].db != &db;
    // The done steps that stay were counted first, as the erase shifts the places. With steps A,
    // B, A done and B undone, forgetting A leaves B done and B undone, with m_done 1.
    std::erase_if(m_steps, [&db](const Step& step) { return step.db == &db; });
    m_done = done;
    emit changed();
}

qsizetype EditHistory::memoryUse() const {
    // Capacities are counted instead of sizes, so reserved room is included; what the function in
    // also captures is not.
    qsizetype bytes = qsizetype(m_steps.capacity() * sizeof(Step));
    for (const Step& s : m_steps) {
        bytes += s.text.capacity() * qsizetype(sizeof(QChar));
        bytes += s.before.memoryUse() + s.after.memoryUse();
        bytes += qsizetype(s.rows.capacity() * sizeof(RowEdit));
        for (const RowEdit& e : s.rows) {
            bytes += qsizetype(e.cells.capacity() * sizeof(Cell));
            for (const Cell& c : e.cells)
                bytes += c.before.capacity() + c.after.capacity();
        }
    }
    return bytes;
}
