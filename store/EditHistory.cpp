#include "store/EditHistory.h"

EditHistory::EditHistory(QObject* parent) : QObject(parent) {}

EditHistory::~EditHistory() = default;

void EditHistory::change(Database& db, const QString& text, int row, const Database::Cells& cells) {
    Step step{&db, text, row, false, {}, db.state(), 0};
    Database::Cells changed;
    for (const auto& [column, value] : cells) {
        const QByteArrayView old = db.table().cell(row, column);
        if (old != value) {
            step.cells.push_back({column, old.toByteArray(), value});
            changed.emplace_back(column, value);
        }
    }
    if (changed.empty())
        return;
    db.setCells(row, changed);
    step.stateAfter = db.state();
    push(std::move(step));
}

int EditHistory::append(Database& db, const QString& text, const Database::Cells& cells) {
    Step step{&db, text, -1, true, {}, db.state(), 0};
    for (const auto& [column, value] : cells)
        step.cells.push_back({column, {}, value});
    const int row = db.appendRecord(cells);
    step.row = row;
    step.stateAfter = db.state();
    push(std::move(step));
    return row;
}

void EditHistory::push(Step step) {
    // A new change drops what was undone.
    m_steps.resize(m_done);
    m_steps.push_back(std::move(step));
    m_done = m_steps.size();
    emit changed();
}

Database::Cells EditHistory::valuesOf(const Step& step, bool after) {
    Database::Cells values;
    values.reserve(step.cells.size());
    for (const Cell& c : step.cells)
        values.emplace_back(c.column, after ? c.after : c.before);
    return values;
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
    const Step& step = m_steps[--m_done];
    if (step.appends)
        step.db->dropLast();
    else
        step.db->setCells(step.row, valuesOf(step, false));
    step.db->restoreState(step.stateBefore);
    emit changed();
    emit applied(step.db, step.row);
}

void EditHistory::redo() {
    if (!canRedo())
        return;
    const Step& step = m_steps[m_done++];
    if (step.appends)
        step.db->appendRecord(valuesOf(step, true));
    else
        step.db->setCells(step.row, valuesOf(step, true));
    step.db->restoreState(step.stateAfter);
    emit changed();
    emit applied(step.db, step.row);
}

void EditHistory::forget(const Database& db) {
    // Only the steps of db go; every other step keeps its cells and its place in the order.
    size_t done = 0;
    for (size_t i = 0; i < m_done; ++i)
        done += m_steps[i].db != &db;
    std::erase_if(m_steps, [&db](const Step& step) { return step.db == &db; });
    m_done = done;
    emit changed();
}

qsizetype EditHistory::memoryUse() const {
    qsizetype bytes = qsizetype(m_steps.capacity() * sizeof(Step));
    for (const Step& s : m_steps) {
        bytes += s.text.capacity() * qsizetype(sizeof(QChar));
        bytes += qsizetype(s.cells.capacity() * sizeof(Cell));
        for (const Cell& c : s.cells)
            bytes += c.before.capacity() + c.after.capacity();
    }
    return bytes;
}
