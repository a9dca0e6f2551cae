/*
 * Turns the conflicts found in a merged file into rows, items and values that can be chosen, and
 * writes each choice back to the table. The constructor runs place, which finds the row of a
 * conflict by comparing byte offsets in the file and cuts the comment lines around line conflicts
 * into pieces. Later choose and chooseAll pass cell values to the edit history, together with a
 * callback that records the choice. Text that is not in a cell, such as comment lines or the rest
 * of a line, is written by that callback through applyOutsideCells, which reads the choice just
 * stored in m_conflicts.
 */
#include "store/database/ConflictSet.h"

#include "store/database/Database.h"
#include "store/database/EditHistory.h"
#include "store/format/KindFields.h"
#include "store/merge/ConflictedFile.h"
#include "store/merge/MergeLines.h"
#include "store/table/TMatrix.h"
#include "store/text/CellText.h"

#include <algorithm>

namespace {

using S = MergeSide;

QByteArray crLfLines(const std::vector<QByteArray>& lines) {
    QByteArray out;
    for (const QByteArray& l : lines)
        out += l + "\r\n";
    return out;
}

// The lines of a block kept by a table, each with its CR LF.
std::vector<QByteArray> splitCrLf(QByteArrayView lines) {
    // For "a\r\nbc\r\n" the first pass finds end = 1, takes 3 bytes and goes on from 3; the second
    // finds end = 5 and takes 4.
    std::vector<QByteArray> out;
    for (qsizetype from = 0; from < lines.size();) {
        const qsizetype end = lines.indexOf("\r\n", from);
        out.push_back(lines.sliced(from, end + 2 - from).toByteArray());
        from = end + 2;
    }
    return out;
}

// Turns a conflict into the items a user decides on. A clash past the last column is folded to
// columns, the number that stands for the rest of the line: with 30 columns, a clash in column 34
// becomes item column 30.
std::vector<ConflictSet::Item> itemsOf(const MergeConflict& c, int columns) {
    std::vector<ConflictSet::Item> items;
    switch (c.kind) {
    case MergeConflict::Fields:
    case MergeConflict::Unstorable:
        for (const FieldClash& f : c.clashes)
            items.push_back({std::min(f.column, columns), f.base, f.ours, f.theirs, f.hasBase, {}});
        break;
    // A removal is a choice about column 0: the side that removed the record offers the mark and
    // the other side an empty cell, so taking the other side's value leaves the record in place.
    case MergeConflict::RemovedInOurs:
        items.push_back({0, {}, TMatrix::RemovedMark.toByteArray(), {}, c.hasBase, {}});
        break;
    case MergeConflict::RemovedInTheirs:
        items.push_back({0, {}, {}, TMatrix::RemovedMark.toByteArray(), c.hasBase, {}});
        break;
    case MergeConflict::Lines:
        items.push_back({ConflictSet::Lines,
                         crLfLines(c.lines[size_t(S::Base)]),
                         crLfLines(c.lines[size_t(S::Ours)]),
                         crLfLines(c.lines[size_t(S::Theirs)]),
                         c.hasBase,
                         {}});
        break;
    // There is nothing to choose here; the empty result makes place leave the conflict out.
    case MergeConflict::EndOfText:
        break;
    }
    return items;
}

} // namespace

// One undecided item keeps the whole conflict open.
bool ConflictSet::Conflict::isOpen() const {
    return std::any_of(items.begin(), items.end(), [](const Item& i) { return !i.chosen; });
}

ConflictSet::ConflictSet(Database& db, TMatrix& table, const ConflictedFile& file,
                         std::vector<ConflictProblem> problems)
    : m_db(db), m_problems(std::move(problems)), m_blocks(file.blocks) {
    place(file, table);
}

ConflictSet::~ConflictSet() = default;

void ConflictSet::place(const ConflictedFile& file, TMatrix& table) {
    // Where the file's records and the lines that hold none stand.
    std::vector<qsizetype> recordAt;
    // The count of records seen so far is also the row of the next record, so notes after the last
    // record get a row one past the end.
    std::vector<std::pair<int, qsizetype>> notes; // the record they stand before, where
    LineScanner scanner(endsLinesWithCr(file.lines), [&](const MergeLine& l) {
        if (l.kind == MergeLine::Record)
            recordAt.push_back(l.offset);
        else if (l.kind == MergeLine::Note)
            notes.push_back({int(recordAt.size()), l.offset});
    });
    scanner.feed(file.lines);
    scanner.finish();
    const int columns = table.columns();
    for (const ConflictedFile::Pending& p : file.conflicts) {
        const MergeConflict& c = p.conflict;
        Conflict conflict;
        conflict.fileLine = p.fileLine;
        conflict.items = itemsOf(c, columns);
        // Skipped before either list grows: m_pending and m_conflicts must stay parallel, because
        // linesAt looks up both with the same index.
        if (conflict.items.empty())
            continue;
        m_pending.push_back(p);
        if (c.kind == MergeConflict::Lines) {
            // Comment lines belong to the first record at or after the end of their block. With
            // records at 0, 40 and 90 and a block ending at 40, the row is 1; with no such record
            // it is the number of records.
            conflict.row =
                int(std::lower_bound(recordAt.begin(), recordAt.end(), p.until) - recordAt.begin());
        } else {
            // A record conflict is searched from its start instead, which gives the row of the
            // record line standing at p.at or next after it.
            conflict.row =
                int(std::lower_bound(recordAt.begin(), recordAt.end(), p.at) - recordAt.begin());
            for (size_t side = 0; side < 3; ++side) {
                if (!c.lines[side].empty())
                    conflict.records[side] = ReadRecordLine(m_db.kind(), c.lines[side].front());
            }
            // The record keeps its row although OURS removed it, so choosing THEIRS has a row to
            // bring back by emptying column 0.
            if (c.kind == MergeConflict::RemovedInOurs)
                table.markRemoved(conflict.row);
        }
        m_conflicts.push_back(std::move(conflict));
    }
    // The comment lines before each row that has conflicting ones, in pieces.
    for (size_t k = 0; k < m_conflicts.size(); ++k) {
        // This needs a second loop, since linesAt must see the other conflicts before the same
        // row. Conflicts that share a row share one entry, which the test below ensures.
        const int row = m_conflicts[k].row;
        if (!m_conflicts[k].isLines() ||
            std::any_of(m_lines.begin(), m_lines.end(),
                        [&](const LinesAt& l) { return l.row == row; }))
            continue;
        std::vector<qsizetype> offsets;
        for (const auto& [before, offset] : notes) {
            if (before == row)
                offsets.push_back(offset);
        }
        const bool trailing = row > table.last() && table.isLoaded();
        m_lines.push_back(
            linesAt(row, offsets, trailing ? table.trailingLines() : table.linesBefore(row)));
    }
    m_pending.clear();
}

// The lines no conflict holds as the table keeps them (the lines before the row in the file, at
// offsets, go one to one with them), and where each conflict's lines stand.
ConflictSet::LinesAt ConflictSet::linesAt(int row, const std::vector<qsizetype>& offsets,
                                          QByteArrayView keptLines) const {
    const std::vector<QByteArray> kept = splitCrLf(keptLines);
    std::vector<int> here; // the conflicts of the row, in file order
    for (size_t k = 0; k < m_conflicts.size(); ++k) {
        if (m_conflicts[k].isLines() && m_conflicts[k].row == row)
            here.push_back(int(k));
    }
    // Starts with one empty fixed piece, and a further one is added with each conflict, so fixed
    // stays one longer than conflicts, as linesOf needs.
    LinesAt at{row, {{}}, {}};
    size_t next = 0;
    for (size_t i = 0; i <= offsets.size(); ++i) {
        const qsizetype offset = i < offsets.size() ? offsets[i] : qsizetype(-1) >> 1;
        for (; next < here.size() && m_pending[size_t(here[next])].at <= offset; ++next) {
            at.conflicts.push_back(here[next]);
            at.fixed.emplace_back();
        }
        if (i == offsets.size())
            break;
        // Lines inside a conflict's range are left out of the fixed pieces, because linesOf takes
        // their text from the item; keeping them here too would write them twice.
        const bool inConflict = std::any_of(here.begin(), here.end(), [&](int h) {
            const ConflictedFile::Pending& p = m_pending[size_t(h)];
            return offset >= p.at && offset < p.until;
        });
        if (!inConflict && i < kept.size())
            at.fixed.back() += kept[i];
    }
    return at;
}

int ConflictSet::openRecords() const {
    // Counts conflicts, not items: a record with two undecided fields counts once.
    return int(std::count_if(m_conflicts.begin(), m_conflicts.end(),
                             [](const Conflict& c) { return !c.isLines() && c.isOpen(); }));
}

int ConflictSet::openLines() const {
    return int(std::count_if(m_conflicts.begin(), m_conflicts.end(),
                             [](const Conflict& c) { return c.isLines() && c.isOpen(); }));
}

// Returns a reference into the item or to the value passed in, so callers copy it before either
// can change or go away.
const QByteArray& ConflictSet::valueOf(const Item& item, Take take, const QByteArray& value) {
    switch (take) {
    case Take::Ours:
        return item.ours;
    case Take::Theirs:
        return item.theirs;
    case Take::Value:
        break;
    }
    return value;
}

// Joins the pieces in turn: fixed[0], the first conflict's lines, fixed[1] and so on. An undecided
// conflict contributes OURS' lines.
QByteArray ConflictSet::linesOf(const LinesAt& at) const {
    QByteArray out = at.fixed.front();
    for (size_t i = 0; i < at.conflicts.size(); ++i) {
        const Item& item = m_conflicts[size_t(at.conflicts[i])].items.front();
        out += item.chosen.value_or(item.ours) + at.fixed[i + 1];
    }
    return out;
}

// Call it after item.chosen is set or reset, since the text is built from the stored choice and
// falls back to OURS when there is none. Fields and column 0 match neither branch; they travel as
// cells in the history step.
void ConflictSet::applyOutsideCells(int conflict, const Item& item) {
    const Conflict& c = m_conflicts[size_t(conflict)];
    if (item.column == Lines) {
        // The whole text before the row is rebuilt, so the choices of other conflicts standing
        // there are kept.
        for (const LinesAt& at : m_lines) {
            if (at.row == c.row)
                m_db.setLinesBefore(c.row, linesOf(at));
        }
    } else if (item.column == m_db.table().columns()) {
        m_db.setRestOfLine(c.row, item.chosen.value_or(item.ours));
    }
}

QByteArray ConflictSet::title(int conflict) const {
    const Conflict& c = m_conflicts[size_t(conflict)];
    const TMatrix& table = m_db.table();
    // Comment lines after the last record have no row whose cells could be read.
    if (c.row > table.last())
        return "the end of the file";
    const DiffKey key = m_db.info().diffKey;
    QByteArray out = table.cellBytes(c.row, key.first);
    // The second key column is optional, with 0 meaning none; when present it is joined to the
    // first by a slash.
    if (key.second)
        out += '/' + table.cellBytes(c.row, key.second);
    return out + ' ' + table.cellBytes(c.row, 2);
}

QString ConflictSet::stepText(const Conflict& c, const Item& item, Take take) const {
    // Recovers the index from the address, so c must be an element of m_conflicts itself and not a
    // copy.
    const int k = int(&c - m_conflicts.data());
    const QString which = take == Take::Ours     ? QStringLiteral("ours")
                          : take == Take::Theirs ? QStringLiteral("theirs")
                                                 : QStringLiteral("a value");
    QString what;
    if (item.column == Lines)
        what = QStringLiteral("the comment lines before");
    else if (item.column == 0)
        what = QStringLiteral("the record");
    else if (item.column == m_db.table().columns())
        what = QStringLiteral("the rest of the line of");
    else
        what = QString::fromUtf8(fieldLabel(m_db.kind(), item.column)) + QStringLiteral(" of");
    // Gives texts such as "Choose theirs for the record 3003 RUDTLEBOG". Passing the three texts
    // in one arg call keeps a percent sign in a record's name from being taken for a place marker.
    return QStringLiteral("Choose %1 for %2 %3")
        .arg(which, what, decodeCell(title(k), m_db.encoding()));
}

void ConflictSet::choose(EditHistory& history, int conflict, int item, Take take,
                         const QByteArray& value) {
    Conflict& c = m_conflicts[size_t(conflict)];
    const Item& it = c.items[size_t(item)];
    const QByteArray chosen = valueOf(it, take, value);
    // Kept so that undoing a second choice returns to the first one, and undoing the first leaves
    // the item open again.
    const std::optional<QByteArray> before = it.chosen;
    Database::RowCells rows;
    if (it.column >= 0 && it.column < m_db.table().columns())
        rows.push_back({c.row, {{it.column, chosen}}});
    // The row is limited to the last record because lines at the end of the file have a row past
    // it. The callback gets true when the choice is made and false when it is undone. It captures
    // indexes rather than references, and this set must live as long as the history can call it.
    history.changeWith(m_db, stepText(c, it, take), std::min(c.row, m_db.last()), rows,
                       [this, conflict, item, chosen, before](bool done) {
                           Item& i = m_conflicts[size_t(conflict)].items[size_t(item)];
                           i.chosen = done ? std::optional(chosen) : before;
                           applyOutsideCells(conflict, i);
                           emit changed();
                       });
}

// Items already decided keep their choice.
void ConflictSet::chooseAll(EditHistory& history, Take take) {
    Database::RowCells rows;
    std::vector<std::pair<int, int>> open; // conflict, item
    for (size_t k = 0; k < m_conflicts.size(); ++k) {
        const Conflict& c = m_conflicts[k];
        for (size_t i = 0; i < c.items.size(); ++i) {
            const Item& it = c.items[i];
            if (it.chosen)
                continue;
            open.push_back({int(k), int(i)});
            if (it.column >= 0 && it.column < m_db.table().columns())
                rows.push_back({c.row, {{it.column, valueOf(it, take, {})}}});
        }
    }
    // Without open items no step is made, so the undo history gains no empty entry.
    if (open.empty())
        return;
    const QString text = take == Take::Ours ? QStringLiteral("Choose ours for all conflicts")
                                            : QStringLiteral("Choose theirs for all conflicts");
    const int row = std::min(m_conflicts[size_t(open.front().first)].row, m_db.last());
    history.changeWith(m_db, text, row, rows, [this, open, take](bool done) {
        for (const auto& [k, i] : open) {
            Item& it = m_conflicts[size_t(k)].items[size_t(i)];
            // Undoing can simply clear the choice, since the list holds just the items that were
            // open when the step was made.
            it.chosen = done ? std::optional(valueOf(it, take, {})) : std::nullopt;
            applyOutsideCells(k, it);
        }
        // Sent once after the loop, so listeners see the finished state rather than one signal for
        // each item.
        emit changed();
    });
}
