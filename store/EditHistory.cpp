/*
 * Records edits to databases as steps that can be undone and redone. One list holds the steps of
 * all databases in the order they were made, and m_done splits it: steps before it are in effect,
 * steps from it on are undone and can be redone. Each changing method works out a step with old
 * and new values, applies it, notes the database's state before and after, and hands it to push.
 * Undo and redo replay those values and put the noted state back. This only works if steps run
 * strictly in order, because appended records are taken back from the end of the table.
 */
#include "store/EditHistory.h"

EditHistory::EditHistory(QObject* parent) : QObject(parent) {}

EditHistory::~EditHistory() = default;

// The cells of row that differ from these values, with their old and new values.
EditHistory::RowEdit EditHistory::edit(const Database& db, int row, const Database::Cells& cells) {
    RowEdit e{row, {}};
    for (const auto& [column, value] : cells) {
        const QByteArrayView old = db.table().cell(row, column);
        // old only looks into the table, so the value is copied out before the cell is
        // overwritten.
        if (old != value)
            e.cells.push_back({column, old.toByteArray(), value});
    }
    return e;
}

void EditHistory::change(Database& db, const QString& text, int row, const Database::Cells& cells) {
    RowEdit e = edit(db, row, cells);
    // With nothing changed no step is made, so undone steps can still be redone.
    if (e.cells.empty())
        return;
    // The state has to be read before the cells are written, as undo returns to it.
    Step step{&db, text, false, false, {}, db.state(), 0};
    step.rows.push_back(std::move(e));
    db.setCells(row, valuesOf(step.rows.front(), true));
    step.stateAfter = db.state();
    push(std::move(step));
}

// Returns how many rows really differ. Every row is compared with the table before any is written,
// so the old values are those from before the whole step.
qsizetype EditHistory::changeMany(Database& db, const QString& text,
                                  const Database::RowCells& rows) {
    Step step{&db, text, false, true, {}, db.state(), 0};
    for (const auto& [row, cells] : rows) {
        RowEdit e = edit(db, row, cells);
        if (!e.cells.empty())
            step.rows.push_back(std::move(e));
    }
    if (step.rows.empty())
        return 0;
    apply(step, true);
    step.stateAfter = db.state();
    const qsizetype changed = qsizetype(step.rows.size());
    push(std::move(step));
    return changed;
}

// Unlike change, this makes a step even without cells. The old values stay empty because undo
// drops the record instead of writing them.
int EditHistory::append(Database& db, const QString& text, const Database::Cells& cells) {
    Step step{&db, text, true, false, {}, db.state(), 0};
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

qsizetype EditHistory::changeAndAppend(Database& db, const QString& text,
                                       const Database::RowCells& rows,
                                       const std::vector<Database::Cells>& records) {
    Step step{&db, text, false, true, {}, db.state(), 0};
    for (const auto& [row, cells] : rows) {
        RowEdit e = edit(db, row, cells);
        if (!e.cells.empty())
            step.rows.push_back(std::move(e));
    }
    // The records go behind the last, undone or redone alike.
    int next = db.last() + 1;
    for (const Database::Cells& cells : records) {
        RowEdit e{next++, {}};
        for (const auto& [column, value] : cells)
            e.cells.push_back({column, {}, value});
        step.rows.push_back(std::move(e));
    }
    // Marks the tail of step.rows as new records. With last() at 10, two changed rows and three
    // records give five entries, the last three for rows 11 to 13.
    step.appended = records.size();
    if (step.rows.empty())
        return 0;
    applyMany(step, true);
    step.stateAfter = db.state();
    const qsizetype changed = qsizetype(step.rows.size());
    push(std::move(step));
    return changed;
}

void EditHistory::push(Step step) {
    // A new change drops what was undone.
    m_steps.resize(m_done);
    m_steps.push_back(std::move(step));
    // With five steps of which two are undone, m_done is 3; a push leaves four steps and nothing
    // to redo.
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
void EditHistory::apply(const Step& step, bool after) {
    Database& db = *step.db;
    if (step.appends) {
        if (after)
            db.appendRecord(valuesOf(step.rows.front(), true));
        else
            db.dropLast();
    } else if (step.many) {
        applyMany(step, after);
    } else {
        db.setCells(step.rows.front().row, valuesOf(step.rows.front(), after));
    }
}

// A step of many rows: the changed rows as one change, then the appended records (taken back
// first when undone, last record first).
void EditHistory::applyMany(const Step& step, bool after) {
    Database& db = *step.db;
    const size_t changed = step.rows.size() - step.appended;
    if (!after) {
        for (size_t i = 0; i < step.appended; ++i)
            db.dropLast();
    }
    // A step may consist of new records alone.
    if (changed > 0) {
        Database::RowCells rows;
        rows.reserve(changed);
        for (size_t i = 0; i < changed; ++i)
            rows.emplace_back(step.rows[i].row, valuesOf(step.rows[i], after));
        db.setCellsOfRows(rows);
    }
    if (after) {
        for (size_t i = changed; i < step.rows.size(); ++i) {
            // The variable is only read by the assertion, which release builds leave out.
            [[maybe_unused]] const int row = db.appendRecord(valuesOf(step.rows[i], true));
            Q_ASSERT(row == step.rows[i].row);
        }
    }
}

QString EditHistory::undoText() const {
    return canUndo() ? m_steps[m_done - 1].text : QString();
}

QString EditHistory::redoText() const {
    return canRedo() ? m_steps[m_done].text : QString();
}

void EditHistory::undo() {
    if (!canUndo())
        return;
    // m_done moves before the signals go out, so a slot asking for undoText sees the new position.
    const Step& step = m_steps[--m_done];
    apply(step, false);
    step.db->restoreState(step.stateBefore);
    emit changed();
    // After an undone append this row lies past the end of the table.
    emit applied(step.db, step.rows.front().row);
}

void EditHistory::redo() {
    if (!canRedo())
        return;
    const Step& step = m_steps[m_done++];
    apply(step, true);
    step.db->restoreState(step.stateAfter);
    emit changed();
    emit applied(step.db, step.rows.front().row);
}

// Steps refer to their database without owning it, so this must run before db goes away. For steps
// A B A B with three done, forgetting A leaves B B with one done, and the second B can still be
// redone.
void EditHistory::forget(const Database& db) {
    // Only the steps of db go; every other step keeps its cells and its place in the order.
    size_t done = 0;
    for (size_t i = 0; i < m_done; ++i)
        done += m_steps[i].db != &db;
    std::erase_if(m_steps, [&db](const Step& step) { return step.db == &db; });
    m_done = done;
    emit changed();
}

// An estimate from capacities: bytes shared with other copies count in full, allocator overhead
// not at all.
qsizetype EditHistory::memoryUse() const {
    qsizetype bytes = qsizetype(m_steps.capacity() * sizeof(Step));
    for (const Step& s : m_steps) {
        bytes += s.text.capacity() * qsizetype(sizeof(QChar));
        bytes += qsizetype(s.rows.capacity() * sizeof(RowEdit));
        for (const RowEdit& e : s.rows) {
            bytes += qsizetype(e.cells.capacity() * sizeof(Cell));
            for (const Cell& c : e.cells)
                bytes += c.before.capacity() + c.after.capacity();
        }
    }
    return bytes;
}
