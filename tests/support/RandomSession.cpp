/*
 * Runs random loads, edits, undos and saves on the databases and their edit history, repeats each
 * on a plain in-memory model, and reports the first difference. The constructor writes random
 * starting files; after that step() draws one command, runs it on both sides and ends in
 * compare(). The model is m_tables for the records, m_files for what the disk should hold, and
 * m_steps with m_done for undo and redo. Edits reach the model through change(), append() or
 * replace(), then push() and apply(), so a step's old values must be read before it is applied.
 * Versions from m_nextVersion decide whether a table counts as unsaved.
 */
#include "RandomSession.h"

#include "store/format/DbFiles.h"
#include "store/index/CellIndex.h"
#include "store/index/RowSignatures.h"
#include "store/index/SortKey.h"
#include "store/index/SortedRowOrder.h"
#include "store/io/FileIo.h"
#include "store/io/RuntimeErrors.h"
#include "store/query/CellMatcher.h"
#include "store/table/TMatrix.h"
#include "store/text/CellText.h"

#include <QDir>
#include <QFile>

#include <algorithm>
#include <cerrno>
#include <numeric>

namespace {

// Used for file names as well as log lines, so each kind needs its own name or two kinds would
// share files.
const char* nameOf(DbKind kind) {
    return kindInfo(kind).cliName;
}

// Column 0 carries the removed mark and is not counted here. Data columns run from 1 to this
// number, and column c stands at index c - 1 of a record's field list.
int fieldCount(DbKind kind) {
    return kindInfo(kind).columns() - 1;
}

// Decides two things in this code: whether the last two columns are drawn from Scripts, and
// whether the rest of a line follows its last field without a comma.
bool hasScripts(DbKind kind) {
    return kindInfo(kind).scripts;
}

// Values of every sort a server file holds: numbers, names, empty fields, and names in the
// legacy encodings (Shift-JIS, EUC-KR, Windows-1252) beside UTF-8.
const QByteArray Values[] = {
    "",
    "0",
    "1",
    "42",
    "-7",
    "10000",
    "12a",
    "MOSS",
    "Red_Berry",
    "Grubble Jr",
    "K\xC3\xB6nig",
    "\x83X\x83\x89\x83"
    "C\x83\x80",
    "caf\xE9",
    "\xC6\xF7\xB8\xB5",
};
// The commas and inner braces belong to the field, so a reader that split these lines at every
// comma would cut a script apart and differ from the model.
const QByteArray Scripts[] = {
    "{}",
    "{ bonus bStr,1; }",
    "{ if (a) { b; } c(1,2); }",
    "{ itemheal rand(41,241),1; }",
};
// Each entry ends in CR LF, because bytesOf() joins these lines to the records without adding line
// ends of its own.
const QByteArray Lines[] = {"// comment\r\n", "\r\n", "// \x83\x81\x83\x82 note,with,commas\r\n",
                            "//\r\n"};

} // namespace

// Every kind gets two files, 0 and 1, and its database starts pointed at file 0. Nothing is loaded
// here; that is left to the load command.
RandomSession::RandomSession(quint32 seed, const QString& folder)
    : m_random(seed), m_folder(folder) {
    for (const KindInfo& info : DbKinds) {
        const DbKind kind = info.kind;
        for (int f = 0; f < 2; ++f)
            randomFile(kind, f);
        // The copy starts as a file that does not exist. compare() passes over it until saveCopy()
        // marks it as written.
        m_files[pathOf(kind, 2)] = File{};
        db(kind).setPath(filePathOf(kind, 0));
    }
}

// The faults live outside this object. Should an exception other than the one failedSave() catches
// leave that method, its armed fault would otherwise reach whatever saves next.
RandomSession::~RandomSession() {
    FileIo::testing::clearFaults();
}

// The reverse of pathOf(), found by building every path and comparing. Each key of m_files must
// therefore come from pathOf(); any other path ends the program.
DbKind RandomSession::kindOfPath(const QString& path) const {
    for (const KindInfo& info : DbKinds) {
        for (int f = 0; f < 3; ++f) {
            if (pathOf(info.kind, f) == path)
                return info.kind;
        }
    }
    qFatal("no kind's file is %s", qPrintable(path));
}

// Index 0 and 1 are the files a database's path switches between, 2 is the copy; another index
// would read past the names. Index 1 gives the kind's name followed by "_b.txt".
QString RandomSession::pathOf(DbKind kind, int fileIndex) const {
    static const char* const names[] = {"a", "b", "copy"};
    return m_folder + QStringLiteral("/%1_%2.txt")
                          .arg(QLatin1String(nameOf(kind)), QLatin1String(names[fileIndex]));
}

// --- Random material ---------------------------------------------------------------------------

QByteArray RandomSession::randomValue(DbKind kind, int column) {
    // Catches the last two columns: with 19 fields, columns 18 and 19 get scripts and columns 1 to
    // 17 plain values.
    if (hasScripts(kind) && column >= fieldCount(kind) - 1)
        return Scripts[m_random.bounded(int(std::size(Scripts)))];
    return Values[m_random.bounded(int(std::size(Values)))];
}

// Each further line comes with a chance of one in four, so three results in four are empty and one
// in sixteen has two lines or more.
QByteArray RandomSession::randomLines() {
    QByteArray lines;
    while (m_random.bounded(4) == 0)
        lines += Lines[m_random.bounded(int(std::size(Lines)))];
    return lines;
}

// Columns are drawn independently, so the whole may be a record the kind does not accept. Callers
// that need a valid one draw again until storable() agrees.
QList<QByteArray> RandomSession::randomFields(DbKind kind) {
    QList<QByteArray> fields;
    for (int c = 1; c <= fieldCount(kind); ++c)
        fields.append(randomValue(kind, c));
    return fields;
}

// Takes the verdict from CheckFields() instead of modelling the rule: a result that tests as false
// means there is no objection. It judges all columns together, so pass the complete list, not just
// the changed cells.
bool RandomSession::storable(DbKind kind, const QList<QByteArray>& fields) const {
    const std::vector<QByteArray> values(fields.begin(), fields.end());
    return !CheckFields(kind, values);
}

// Returns -1 for an empty table, which callers must test before indexing. Removed records keep
// their row and can be drawn too, so commands also act on them.
int RandomSession::randomRow(DbKind kind) {
    const qsizetype count = table(kind).data.records.size();
    return count == 0 ? -1 : int(m_random.bounded(count));
}

// Replaces both the model's entry and the file on disk. One time in eight there is no file at all,
// which gives the load command a read that has to fail.
void RandomSession::randomFile(DbKind kind, int fileIndex) {
    File& file = m_files[pathOf(kind, fileIndex)];
    file = File{};
    if (m_random.bounded(8) == 0) {
        // The disk has to follow the model here, since compare() lists the folder and would report
        // a file that was left behind.
        QFile::remove(pathOf(kind, fileIndex));
        return; // no file there
    }
    Records data;
    // One file in eight that exists has no records; the others have 1 to 8, as the upper bound 9
    // is excluded. A file without records matters because loading it leaves the database unloaded.
    const int records = m_random.bounded(8) == 0 ? 0 : int(m_random.bounded(1, 9));
    for (int r = 0; r < records; ++r) {
        Record record;
        record.before = randomLines();
        do
            record.fields = randomFields(kind);
        while (!storable(kind, record.fields));
        // Now and then a line with more fields than the kind has.
        if (m_random.bounded(10) == 0)
            record.rest = hasScripts(kind) ? QByteArray(" note, and more") : "extra,fields";
        data.records.append(record);
    }
    data.trailing = randomLines();
    writeFile(kind, data, fileIndex);
}

// --- The model's rules -------------------------------------------------------------------------

// What the writer writes: every record not removed with the rest of its line, the kept lines
// before each record (also a removed one), the lines before the spare row, the trailing block.
QByteArray RandomSession::bytesOf(DbKind kind, const Records& data) {
    QByteArray bytes;
    for (const Record& r : data.records) {
        // Added before the test for a removed record, because the lines kept before a record
        // outlive it.
        bytes += r.before;
        if (r.removed)
            continue;
        QByteArrayList fields(r.fields.begin(), r.fields.end());
        bytes += fields.join(',');
        // A script field ends at its brace, so the rest follows directly: "{}" becomes "{} note,
        // and more". In other kinds the rest is further fields and needs a comma: "1,MOSS" becomes
        // "1,MOSS,extra,fields".
        if (!r.rest.isEmpty())
            bytes += (hasScripts(kind) ? QByteArray() : QByteArray(",")) + r.rest;
        bytes += "\r\n";
    }
    return bytes + data.spareBefore + data.trailing;
}

// What a reader makes of a written file: the records not removed, each with the kept lines that
// stand before it in the file; the lines behind the last record as the trailing block, or, in a
// file of no record, all lines before the spare row.
RandomSession::Records RandomSession::asWritten(const Records& data) {
    Records file;
    // Collects kept lines until a record that is still there takes them. If a removed record has
    // "//" before it and the next record an empty line, that next record reads back with both, in
    // this order.
    QByteArray pending;
    for (const Record& r : data.records) {
        pending += r.before;
        if (r.removed)
            continue;
        Record kept = r;
        kept.before = pending;
        pending.clear();
        file.records.append(kept);
    }
    // Lines before removed records at the end are still pending here and come first, in the order
    // bytesOf() writes them.
    pending += data.spareBefore + data.trailing;
    (file.records.isEmpty() ? file.spareBefore : file.trailing) = pending;
    return file;
}

// Writes the bytes itself instead of through a database, so a load is tested against a file the
// tested writer had no part in. The model keeps the asWritten() form, which bytesOf() turns into
// the same bytes.
void RandomSession::writeFile(DbKind kind, const Records& data, int fileIndex) {
    File& file = m_files[pathOf(kind, fileIndex)];
    file.exists = true;
    file.data = asWritten(data);
    QFile out(pathOf(kind, fileIndex));
    if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate))
        qFatal("cannot write %s", qPrintable(out.fileName()));
    out.write(bytesOf(kind, data));
}

// --- Commands ----------------------------------------------------------------------------------

QString RandomSession::step() {
    const DbKind kind = DbKind(m_random.bounded(int(KindCount)));
    // A number from 0 to 99; the width of each range below is the command's weight. Update takes
    // 12 to 33, so 22 in 100, and undo with 13 outweighs redo with 8, which leaves steps to redo.
    // Undo, redo and the drop command ignore the drawn kind.
    const int command = int(m_random.bounded(100));
    if (command < 8)
        load(kind);
    else if (command < 12)
        unload(kind);
    else if (command < 34)
        update(kind);
    else if (command < 42)
        add(kind);
    else if (command < 48)
        remove(kind);
    else if (command < 51)
        addToDrop();
    else if (command < 53)
        replace(kind);
    else if (command < 66)
        undo();
    else if (command < 74)
        redo();
    else if (command < 84)
        save(kind);
    else if (command < 88)
        saveCopy(kind);
    else if (command < 92)
        failedSave(kind);
    else if (command < 96)
        changeEncoding(kind);
    else
        changePath(kind);
    // What a command noticed itself comes first, as it names the call that went wrong. It is not
    // cleared here, so a further step() would return it again.
    if (!m_problem.isEmpty())
        return m_problem;
    return compare();
}

// Drops the steps of one kind and keeps the others in their order. Needed whenever a table's
// content is replaced, because old steps refer to rows that may no longer exist.
void RandomSession::forget(DbKind kind) {
    size_t done = 0;
    std::vector<Step> kept;
    for (size_t i = 0; i < m_steps.size(); ++i) {
        if (m_steps[i].kind == kind)
            continue;
        // Counts the kept steps that were done. With steps Mob, Item, Mob and m_done at 2,
        // forgetting Mob leaves the Item step and m_done at 1, so it can still be undone.
        done += i < m_done;
        kept.push_back(m_steps[i]);
    }
    m_steps = kept;
    m_done = done;
}

void RandomSession::load(DbKind kind) {
    Table& t = table(kind);
    if (t.loaded)
        return; // the load commands refuse a loaded database
    note(QStringLiteral("load %1 from file %2").arg(QLatin1String(nameOf(kind))).arg(t.path));
    const File& file = m_files[pathOf(kind, t.path)];
    // Whatever the read gives, the database's old steps go, and so does what it held.
    forget(kind);
    t.data = Records{};
    // Equal versions mean nothing is unsaved. The number is a new one, so it cannot match a
    // version the table had earlier.
    t.version = t.saved = m_nextVersion++;
    // Either outcome can be right: the read must throw exactly when the model has no file there,
    // and a mismatch in either direction is noted.
    try {
        db(kind).load();
    } catch (const EInOutError&) {
        if (file.exists)
            unexpected(QStringLiteral("the load of an existing file failed"));
        // After a failed read the model stays empty. Origin -1 equals no file index, so the
        // records count as coming from nowhere.
        t.loaded = false;
        t.encoding = TextEncoding::Utf8;
        t.origin = -1;
        return;
    }
    if (!file.exists)
        unexpected(QStringLiteral("a file that is not there was loaded"));
    t.data = file.data;
    // A file of comments only still gives its lines to the table, but the table does not count as
    // loaded. Another load is then allowed, and a save does nothing.
    t.loaded = !file.data.records.isEmpty();
    // Detected from the bytes the model has for the file, which are the bytes on disk, comments
    // and removed records' lines included.
    t.encoding = detectEncoding(bytesOf(kind, file.data));
    t.origin = t.path;
}

// Runs for a database that is not loaded as well. The path stays as it was, so a later load reads
// the same file.
void RandomSession::unload(DbKind kind) {
    note(QStringLiteral("unload %1").arg(QLatin1String(nameOf(kind))));
    db(kind).unload();
    Table& t = table(kind);
    forget(kind);
    t.data = Records{};
    t.loaded = false;
    t.encoding = TextEncoding::Utf8;
    t.origin = -1;
    t.version = t.saved = m_nextVersion++;
}

void RandomSession::update(DbKind kind) {
    const int row = randomRow(kind);
    if (row < 0)
        return;
    QList<QByteArray> fields = table(kind).data.records[row].fields;
    std::vector<std::pair<int, QByteArray>> cells;
    // One to three draws. The same column may come up twice, in which case the later value stands.
    const int changes = int(m_random.bounded(1, 4));
    for (int i = 0; i < changes; ++i) {
        const int column = int(m_random.bounded(1, fieldCount(kind) + 1));
        fields[column - 1] = randomValue(kind, column);
    }
    if (!storable(kind, fields))
        return; // the page refuses it
    // The page stores every box; only the cells that differ become part of the step.
    for (int c = 1; c <= fieldCount(kind); ++c)
        cells.emplace_back(c, fields[c - 1]);
    // The text is both the log line and the step's name; compare() later checks it against what
    // undo and redo offer.
    const QString text = QStringLiteral("Update %1 %2").arg(QLatin1String(nameOf(kind))).arg(row);
    note(text);
    // Both sides get every cell. If all the drawn values equal the old ones, neither may record a
    // step, and compare() would notice a history that did.
    m_ws.history.change(db(kind), text, row, Database::Cells(cells.begin(), cells.end()));
    change(kind, text, row, cells);
}

void RandomSession::add(DbKind kind) {
    std::vector<std::pair<int, QByteArray>> cells;
    // A record known by its ID gets its ID and a database name, as the record pages add one;
    // another (a skill) a whole record, and only to a loaded table, as the Monster skills page.
    if (!kindInfo(kind).uniqueIds) {
        if (!table(kind).loaded)
            return;
        QList<QByteArray> fields;
        do
            fields = randomFields(kind);
        while (!storable(kind, fields));
        for (int c = 1; c <= fieldCount(kind); ++c)
            cells.emplace_back(c, fields[c - 1]);
    } else {
        // Drawing 57 gives the ID "957". Nothing keeps two records from getting the same ID.
        // Columns not named here stay empty in the new record.
        cells = {{1, "9" + QByteArray::number(m_random.bounded(1000))},
                 {2, "NEW" + QByteArray::number(m_random.bounded(1000))}};
    }
    const QString text = QStringLiteral("Add %1").arg(QLatin1String(nameOf(kind)));
    note(text);
    // The new row must be the model's record count before its own append, so the check below has
    // to come before append().
    const int row =
        m_ws.history.append(db(kind), text, Database::Cells(cells.begin(), cells.end()));
    if (row != table(kind).data.records.size())
        unexpected(QStringLiteral("the record was appended as row %1").arg(row));
    append(kind, text, cells);
}

void RandomSession::remove(DbKind kind) {
    const int row = randomRow(kind);
    if (row < 0)
        return;
    const QString text = QStringLiteral("Remove %1 %2").arg(QLatin1String(nameOf(kind))).arg(row);
    note(text);
    // Removing only sets column 0; the record keeps its place, and the row numbers in other steps
    // stay valid. On a record already removed nothing differs, so no step results.
    m_ws.history.change(db(kind), text, row, {{0, TMatrix::RemovedMark.toByteArray()}});
    change(kind, text, row, {{0, TMatrix::RemovedMark.toByteArray()}});
}

void RandomSession::addToDrop() {
    const int row = randomRow(DbKind::Mob);
    if (row < 0)
        return;
    // Drop slots 1-8 in columns 30-44, MVP slots 1-3 in columns 50-54: item ID, then chance.
    static const int itemColumns[] = {30, 32, 34, 36, 38, 40, 42, 44, 50, 52, 54};
    // Picks the item ID's column; the chance goes into the next one. Column 34 gets the ID, for
    // example, and column 35 a chance from 0 to 10000.
    const int column = itemColumns[m_random.bounded(int(std::size(itemColumns)))];
    const std::vector<std::pair<int, QByteArray>> cells = {
        {column, QByteArray::number(500 + m_random.bounded(10))},
        {column + 1, QByteArray::number(m_random.bounded(10001))}};
    const QString text = QStringLiteral("Add to drop %1 column %2").arg(row).arg(column);
    note(text);
    m_ws.history.change(m_ws.mobs, text, row, Database::Cells(cells.begin(), cells.end()));
    change(DbKind::Mob, text, row, cells);
}

// Pairs each new value with the one the model holds now and drops the equal ones. It must run
// before the step is applied, or old and new would be the same and undo would have nothing to
// restore.
RandomSession::RowChange
RandomSession::rowChange(DbKind kind, int row,
                         const std::vector<std::pair<int, QByteArray>>& cells) const {
    const Record& record = m_tables[size_t(kind)].data.records[row];
    RowChange change{row, {}};
    for (const auto& [column, value] : cells) {
        // Column 0 is not among the fields, so its text is made from the removed flag. It has to
        // equal TMatrix::RemovedMark for a repeated removal to be seen as no change.
        const QByteArray old =
            column == 0 ? QByteArray(record.removed ? "REMOVED" : "") : record.fields[column - 1];
        if (old != value)
            change.cells.push_back({column, {old, value}});
    }
    return change;
}

void RandomSession::change(DbKind kind, const QString& text, int row,
                           const std::vector<std::pair<int, QByteArray>>& cells) {
    RowChange rc = rowChange(kind, row, cells);
    if (rc.cells.empty())
        return; // nothing changes: no step
    // The version after the step is left at 0 here; push() fills it in.
    push(Step{kind, text, false, {std::move(rc)}, table(kind).version, 0});
}

void RandomSession::append(DbKind kind, const QString& text,
                           const std::vector<std::pair<int, QByteArray>>& cells) {
    // The record count before the append is the new record's row. Unlike change(), this keeps
    // every cell, also an empty one, so an append is a step in every case.
    RowChange rc{int(table(kind).data.records.size()), {}};
    for (const auto& [column, value] : cells)
        rc.cells.push_back({column, {QByteArray(), value}});
    push(Step{kind, text, true, {std::move(rc)}, table(kind).version, 0});
}

// Makes a step the newest one and applies it to the model. The version has to be set before the
// step is stored, since undo and redo work from the stored one.
void RandomSession::push(Step step) {
    step.versionAfter = m_nextVersion++;
    // A new step discards those that could still be redone, of every kind. With five steps and
    // three done, the last two go, the new one becomes the fourth and m_done is 4.
    m_steps.resize(m_done);
    m_steps.push_back(step);
    m_done = m_steps.size();
    apply(step, true);
}

// A replace over some records: one step for all of them, as Edit -> Replace makes.
void RandomSession::replace(DbKind kind) {
    const int records = int(table(kind).data.records.size());
    if (records == 0)
        return;
    const int column = int(m_random.bounded(1, fieldCount(kind) + 1));
    const QByteArray value = randomValue(kind, column);
    Database::RowCells rows;
    Step step{kind,
              QStringLiteral("Replace in %1").arg(QLatin1String(nameOf(kind))),
              false,
              {},
              table(kind).version,
              0};
    // Each record is chosen with a chance of one in three, so the list may also stay empty.
    for (int r = 0; r < records; ++r) {
        if (m_random.bounded(3) != 0)
            continue;
        QList<QByteArray> fields = table(kind).data.records[r].fields;
        fields[column - 1] = value;
        // Returning from inside the loop is harmless to the comparison: neither the history nor
        // the model has been touched yet, and nothing has been logged.
        if (!storable(kind, fields))
            return; // the replace is refused as a whole
        // Holds every chosen row, while step.rows takes only those whose value differs. If three
        // are chosen and one already has the value, changeMany() must report 2.
        rows.push_back({r, {{column, value}}});
        RowChange rc = rowChange(kind, r, {{column, value}});
        if (!rc.cells.empty())
            step.rows.push_back(std::move(rc));
    }
    note(step.text + QStringLiteral(": column %1 of %2 rows").arg(column).arg(rows.size()));
    const qsizetype changed = m_ws.history.changeMany(db(kind), step.text, rows);
    if (changed != qsizetype(step.rows.size()))
        unexpected(QStringLiteral("the replace changed %1 rows, the model %2")
                       .arg(changed)
                       .arg(step.rows.size()));
    // Without a changed row there is no step, and the steps that can be redone stay.
    if (!step.rows.empty())
        push(step);
}

// Carries out a step in either direction on the model alone. Steps must be applied in strict
// order, newest first when going back, since rows and old values are right only for the state next
// to the step.
void RandomSession::apply(const Step& step, bool forward) {
    Table& t = table(step.kind);
    if (step.appends && forward) {
        // The spare row becomes the record, with the lines kept before it.
        Record record;
        record.before = t.data.spareBefore;
        t.data.spareBefore.clear();
        // Starts with all columns empty and then fills in the step's cells. Those must be data
        // columns, as column 0 would index before the list.
        record.fields = QList<QByteArray>(fieldCount(step.kind));
        for (const auto& [column, values] : step.rows.front().cells)
            record.fields[column - 1] = values.second;
        t.data.records.append(record);
        t.loaded = true;
    } else if (step.appends) {
        // The appended record is the last one again once all later steps are undone. Its lines
        // return to the spare row, and a table that had no other record is unloaded again.
        t.data.spareBefore = t.data.records.takeLast().before;
        t.loaded = !t.data.records.isEmpty();
    } else {
        for (const RowChange& rc : step.rows) {
            Record& record = t.data.records[rc.row];
            for (const auto& [column, values] : rc.cells) {
                const QByteArray& value = forward ? values.second : values.first;
                if (column == 0)
                    record.removed = value == TMatrix::RemovedMark;
                else
                    record.fields[column - 1] = value;
            }
        }
    }
    // Going back restores the old number instead of taking a new one. A table saved at version 7
    // and changed to 8 is unsaved; undo brings back 7 and it counts as saved, redo makes it
    // unsaved again.
    t.version = forward ? step.versionAfter : step.versionBefore;
}

// The history is called even when the model has nothing to undo, which checks that such a call
// changes nothing. m_done is lowered first because the last step done stands at m_done - 1.
void RandomSession::undo() {
    note(QStringLiteral("undo"));
    m_ws.history.undo();
    if (m_done > 0)
        apply(m_steps[--m_done], false);
}

void RandomSession::redo() {
    note(QStringLiteral("redo"));
    m_ws.history.redo();
    // The next step to redo stands at m_done itself, so the count goes up only after it is read.
    if (m_done < m_steps.size())
        apply(m_steps[m_done++], true);
}

void RandomSession::save(DbKind kind) {
    Table& t = table(kind);
    if (!t.loaded)
        return; // Save does nothing for a database that is not loaded
    const File& file = m_files[pathOf(kind, t.path)];
    // A table whose records came from elsewhere asks before it replaces a file of records: the
    // user answers Cancel or Replace.
    if (t.origin != t.path && !file.data.records.isEmpty() && m_random.bounded(2) == 0) {
        // Cancel is played by not calling save() at all; file, origin and unsaved mark stay as
        // they are.
        note(QStringLiteral("save %1: Cancel").arg(QLatin1String(nameOf(kind))));
        return;
    }
    note(QStringLiteral("save %1 to file %2").arg(QLatin1String(nameOf(kind))).arg(t.path));
    try {
        db(kind).save();
    } catch (const RuntimeError& e) {
        unexpected(QStringLiteral("the save failed: ") + e.text());
        return;
    }
    writeFileOfModel(kind, t.path);
}

// Updates the model only, after a database has written the file; writeFile() is the one that
// touches the disk. The table keeps its removed records although the file no longer has them, so
// undo can still bring them back.
void RandomSession::writeFileOfModel(DbKind kind, int fileIndex) {
    File& file = m_files[pathOf(kind, fileIndex)];
    file.exists = true;
    file.data = asWritten(table(kind).data);
    // Only a save to the table's own path clears the unsaved mark and changes the origin. The copy
    // has index 2, which a path never takes, so a copy leaves both alone.
    if (fileIndex == table(kind).path) {
        table(kind).origin = fileIndex;
        table(kind).saved = table(kind).version;
    }
}

void RandomSession::saveCopy(DbKind kind) {
    if (!table(kind).loaded)
        return;
    note(QStringLiteral("save %1 as a copy").arg(QLatin1String(nameOf(kind))));
    try {
        db(kind).saveCopy(filePathOf(kind, 2));
    } catch (const RuntimeError& e) {
        unexpected(QStringLiteral("the copy failed: ") + e.text());
        return;
    }
    writeFileOfModel(kind, 2);
}

// A save that fails at one of its steps: the old file stays whole, and so does the unsaved mark.
void RandomSession::failedSave(DbKind kind) {
    if (!table(kind).loaded)
        return;
    using FileIo::testing::Step;
    // Pairs a step of the save with the error code it is to fail with, so that the failure is met
    // before, during and after the data is written.
    static const std::pair<Step, int> faults[] = {
        {Step::Open, ENOSPC}, {Step::Sync, EIO}, {Step::Rename, EXDEV}, {Step::Close, EIO}};
    const auto [fault, error] = faults[m_random.bounded(int(std::size(faults)))];
    note(QStringLiteral("save %1, failing at step %2")
             .arg(QLatin1String(nameOf(kind)))
             .arg(int(fault)));
    // Must be armed right before the save, so that no other file access meets the fault.
    FileIo::testing::failNext(fault, error);
    bool failed = false;
    try {
        db(kind).save();
    } catch (const EInOutError&) {
        failed = true;
    }
    // Cleared on both outcomes; a fault that was not used up would otherwise hit a later command.
    FileIo::testing::clearFaults();
    // If the save went through, the model takes over the new file too, so that it still matches
    // the disk besides reporting the problem.
    if (!failed) {
        unexpected(QStringLiteral("the save did not fail"));
        writeFileOfModel(kind, table(kind).path);
    }
}

// An encoding changes how the bytes are read, not the bytes. The model therefore adds no step and
// no version, and expects the unsaved mark and the file contents to stay the same.
void RandomSession::changeEncoding(DbKind kind) {
    const TextEncoding encoding =
        AllTextEncodings[m_random.bounded(int(std::size(AllTextEncodings)))];
    note(QStringLiteral("encoding of %1: %2")
             .arg(QLatin1String(nameOf(kind)), displayName(encoding)));
    db(kind).setEncoding(encoding);
    table(kind).encoding = encoding;
}

void RandomSession::changePath(DbKind kind) {
    Table& t = table(kind);
    // Switches between 0 and 1. The origin stays, so until a save, a load or a switch back the
    // records count as coming from another file.
    t.path = 1 - t.path;
    note(QStringLiteral("path of %1: file %2").arg(QLatin1String(nameOf(kind))).arg(t.path));
    db(kind).setPath(filePathOf(kind, t.path));
}

// --- Comparison --------------------------------------------------------------------------------

QString RandomSession::compare() {
    // Every kind is compared, not just the one the command acted on, so a change that spills over
    // into another database is noticed at once.
    for (const KindInfo& info : DbKinds) {
        const DbKind kind = info.kind;
        const QString difference = compareKind(kind);
        if (!difference.isEmpty())
            return QLatin1String(nameOf(kind)) + QStringLiteral(": ") + difference;
    }
    const EditHistory& h = m_ws.history;
    const bool canUndo = m_done > 0;
    const bool canRedo = m_done < m_steps.size();
    if (h.canUndo() != canUndo || h.canRedo() != canRedo)
        return QStringLiteral("undo/redo offered: %1/%2, model %3/%4")
            .arg(h.canUndo())
            .arg(h.canRedo())
            .arg(canUndo)
            .arg(canRedo);
    // Names are looked up only after the flags agree, which keeps both sides from being asked for
    // a step they do not have.
    if (canUndo && h.undoText() != m_steps[m_done - 1].text)
        return QStringLiteral("undo names \"%1\", model \"%2\"")
            .arg(h.undoText(), m_steps[m_done - 1].text);
    if (canRedo && h.redoText() != m_steps[m_done].text)
        return QStringLiteral("redo names \"%1\", model \"%2\"")
            .arg(h.redoText(), m_steps[m_done].text);

    QStringList expectedFiles;
    for (const auto& [path, file] : m_files) {
        if (!file.exists)
            continue;
        expectedFiles.append(QFileInfo(path).fileName());
        const DbKind kind = kindOfPath(path);
        QFile in(path);
        if (!in.open(QIODevice::ReadOnly))
            return QStringLiteral("%1 cannot be read").arg(path);
        // Files of all kinds are read back after each command, which also shows a failed save that
        // damaged the old file or a write to the wrong path.
        if (in.readAll() != bytesOf(kind, file.data))
            return QStringLiteral("%1 does not hold what the model wrote").arg(path);
    }
    expectedFiles.sort();
    // Hidden files are listed too, so a temporary file left behind by a save shows up as a
    // difference. Both lists are sorted because they are gathered in different orders.
    QStringList onDisk = QDir(m_folder).entryList(QDir::Files | QDir::Hidden);
    onDisk.sort();
    if (onDisk != expectedFiles)
        return QStringLiteral("the folder holds %1, the model %2")
            .arg(onDisk.join(QLatin1Char(' ')), expectedFiles.join(QLatin1Char(' ')));
    return {};
}

QString RandomSession::compareKind(DbKind kind) {
    const Database& d = db(kind);
    const Table& t = table(kind);
    if (d.isLoaded() != t.loaded)
        return QStringLiteral("loaded %1, model %2").arg(d.isLoaded()).arg(t.loaded);
    // Must come before the row loop, which uses the database's row numbers to index the model's
    // records. For an empty table both sides give -1.
    if (d.last() != t.data.records.size() - 1)
        return QStringLiteral("last row %1, model %2").arg(d.last()).arg(t.data.records.size() - 1);
    const TMatrix& m = d.table();
    for (int r = 0; r <= d.last(); ++r) {
        const Record& record = t.data.records[r];
        if (m.isRemoved(r) != record.removed)
            return QStringLiteral("row %1 removed %2, model %3")
                .arg(r)
                .arg(m.isRemoved(r))
                .arg(record.removed);
        for (int c = 1; c <= fieldCount(kind); ++c) {
            // Cells are compared as bytes. The message shows them as Latin-1, where every byte
            // becomes one character, so values that are not valid UTF-8 stay readable.
            if (m.cell(r, c) != record.fields[c - 1])
                return QStringLiteral("row %1 column %2 holds \"%3\", model \"%4\"")
                    .arg(r)
                    .arg(c)
                    .arg(QString::fromLatin1(m.cell(r, c).toByteArray()),
                         QString::fromLatin1(record.fields[c - 1]));
        }
    }
    // Compares what a save would produce without writing a file, so errors in kept lines or line
    // rests show up at the edit and not only at the next save.
    if (WriteDb(kind, m) != bytesOf(kind, t.data))
        return QStringLiteral("a save would write other bytes than the model's");
    if (d.isModified() != (t.version != t.saved))
        return QStringLiteral("unsaved %1, model %2").arg(d.isModified()).arg(t.version != t.saved);
    if (d.encoding() != t.encoding)
        return QStringLiteral("shown as %1, model %2")
            .arg(displayName(d.encoding()), displayName(t.encoding));
    if (d.path() != filePathOf(kind, t.path))
        return QStringLiteral("its path is %1").arg(d.path().display());
    if (d.recordsAreFrom(d.path()) != (t.origin == t.path))
        return QStringLiteral("records from its file: %1, model %2")
            .arg(d.recordsAreFrom(d.path()))
            .arg(t.origin == t.path);
    // Comes last because the lookups are judged by the model's rows, which are known by now to
    // equal the table's.
    return compareLookups(kind);
}

// The index of a column, a kept sorted order and the search's signatures follow the table
// through undo, loads, encodings and failed saves: each answers as a look at the model does.
QString RandomSession::compareLookups(DbKind kind) {
    Database& d = db(kind);
    const TMatrix& m = d.table();
    const QList<Record>& records = table(kind).data.records;
    Lookups& kept = m_lookups[size_t(kind)];
    // Built once per kind and kept for the whole session, as the point is to see them follow
    // changes. Both refer to the database's table, so that object must stay the same through loads
    // and unloads.
    if (!kept.order) {
        kept.order = std::make_unique<SortedRowOrder>(
            m,
            [&m](QByteArray& key, int row) {
                SortKey::appendFolded(key, m.cell(row, 2), m.encoding());
            },
            2);
        kept.signatures = std::make_unique<RowSignatures>(m, std::vector<int>{1, 2, 3});
    }
    // The sort keys depend on the encoding, which can change without any cell changing, so the
    // order has to be told to start afresh.
    if (kept.orderEncoding != m.encoding()) {
        kept.order->invalidate();
        kept.orderEncoding = m.encoding();
    }

    std::vector<QByteArray> keys(size_t(records.size()));
    for (qsizetype r = 0; r < records.size(); ++r)
        SortKey::appendFolded(keys[size_t(r)], records[r].fields[1], m.encoding());
    std::vector<int> sorted(keys.size());
    std::iota(sorted.begin(), sorted.end(), 0);
    // A stable sort leaves rows with equal keys in row order, and the kept order must do the same.
    // If rows 0 and 2 have equal keys and row 1 a smaller one, the result is 1, 0, 2.
    std::stable_sort(sorted.begin(), sorted.end(),
                     [&](int a, int b) { return keys[size_t(a)] < keys[size_t(b)]; });
    if (kept.order->rowsUpTo(d.last()) != sorted)
        return QStringLiteral("the kept order of column 2 differs from a sort of the model");
    if (records.isEmpty())
        return {};

    // A value of the middle record: in the index and in the signatures of every row holding it.
    const QByteArray value = records[records.size() / 2].fields[1];
    std::vector<int> holding;
    for (qsizetype r = 0; r < records.size(); ++r) {
        if (records[r].fields[1] == value)
            holding.push_back(int(r));
    }
    // The index must give the rows in ascending order and include removed records, as the list
    // built from the model does.
    if (d.index({2}).rowsHolding(value) != holding)
        return QStringLiteral("the index of column 2 answers otherwise for \"%1\"")
            .arg(QString::fromLatin1(value));
    const CellMatcher matcher(decodeCell(value, m.encoding()), m.encoding());
    if (!matcher.matches(value))
        return {}; // text that does not encode back to these bytes: nothing a user could type
    const std::vector<quint64>& signatures = kept.signatures->current();
    // A signature may let through a row that does not match, which costs only a closer look. It
    // must not rule out a row that holds the value, or the search would miss it.
    for (int r : holding) {
        if (!matcher.mayMatchAny(signatures[size_t(r)]))
            return QStringLiteral("the search would pass over row %1").arg(r);
    }
    return {};
}
