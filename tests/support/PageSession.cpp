/*
 * Drives the real main window through random commands and checks it against a model of its own
 * after each one. step() draws a kind and a command; the command works the window's controls, menu
 * actions or table models and books the effect it expects in the model. Edits are booked as steps
 * through change(), changeMany() or append(), which push() puts on one history shared by the
 * kinds, and apply() plays them forward or back. compare() then holds records, screen, saved file
 * and dialogs against the model. Answers to dialogs have to be queued before the click or trigger
 * that opens them.
 */
#include "PageSession.h"

#include "Find.h"
#include "pages/RecordPage.h"
#include "shell/TableWindow.h"
#include "store/format/DbKinds.h"
#include "store/format/KindFields.h"
#include "store/models/RecordListModel.h"
#include "store/models/RecordTableModel.h"
#include "store/table/TMatrix.h"
#include "store/text/LegacyCodec.h"
#include "widgets/CellEdit.h"
#include "widgets/FilterBar.h"
#include "widgets/RecordListView.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QFile>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTableView>
#include <QTest>

#include <algorithm>

namespace {

// "monsters": the records of the kind, in the log and the names of the files.
QByteArray nameOf(DbKind kind) {
    return QByteArray(kindInfo(kind).noun) + 's';
}

FieldSchema schemaOf(DbKind kind) {
    return kindInfo(kind).fields;
}

// The number of fields in a record, whose columns run from 1 to this count. The model keeps column
// c in fields[c - 1]; column 0 in a list of cells stands for the removal mark and has no field.
int fieldCount(DbKind kind) {
    return kindInfo(kind).columns() - 1;
}

// The column of a record's name: what its entry in the list shows.
int nameColumn(DbKind kind) {
    return kindInfo(kind).labelColumn;
}

// Names as a server file holds them: plain ones, the same name in two cases, names whose first
// 16 bytes are the same, and letters beyond ASCII (lower case, so folding ASCII is folding all).
const QByteArray Names[] = {
    "Mossling",
    "mossback",
    "MOSSBACK",
    "Grubble",
    "Bog Wart",
    "Ancient Mossback Elder c",
    "ancient mossback elder B",
    "Ancient Mossback Elder a",
    "Ancient Mossback Elder",
    "K\xC3\xB6nig of the Fen",
    "caf\xC3\xA9 wart",
    "",
};
// In the Shift-JIS monster file: katakana, alone and after a long ASCII start, enough of them
// that the file reads as Shift-JIS.
const QByteArray ShiftJisNames[] = {
    "\x83X\x83\x89\x83"
    "C\x83\x80",
    "\x83|\x83\x8A\x83\x93",
    "\x83|\x83\x8A\x83\x93\x83X\x83\x89\x83"
    "C\x83\x80",
    "Ancient Marsh Elder \x83X\x83\x89\x83"
    "C\x83\x80",
    "ancient marsh elder \x83|\x83\x8A\x83\x93",
};
// The words typed into a filter and the text Replace looks for: ASCII, found in some names.
const QString Words[] = {QStringLiteral("moss"), QStringLiteral("wart"),    QStringLiteral("elder"),
                         QStringLiteral("grub"), QStringLiteral("ANCIENT"), QStringLiteral("fen")};
// Two of these scripts hold a comma inside their braces, and randomFile() joins fields with bare
// commas. A record loads with the right number of fields only if the reader takes a braced script
// as one field.
const QByteArray Scripts[] = {"{}", "{ bonus bStr,1; }", "{ itemheal rand(41,241),1; }"};
// The empty entry puts an empty line into the file, which a save has to keep just as it keeps a
// comment.
const QByteArray Comments[] = {"// a comment", "", "//", "// note, with, commas"};

// The column a filter or a change compares as a number: the first number field after the three
// the lists show (the ID, the database name and the name), Level of a monster, Type of an item.
int numberColumn(DbKind kind) {
    // The test against the name column is needed besides the test for the first three, because a
    // kind may keep its name further along; without it a number could be typed over the name.
    for (const int column : numberColumns(kind)) {
        if (column > 3 && column != nameColumn(kind))
            return column;
    }
    qFatal("the %s have no number field to type into", nameOf(kind).constData());
}

// The name the filter knows a column by ("Level").
QString filterName(DbKind kind, int column) {
    // Spaces become underscores because a query is split into terms at spaces and matches() takes
    // a field name as a run of word characters: a label "Max HP" has to be typed as "Max_HP" to
    // stay one term.
    return QString::fromUtf8(fieldLabel(kind, column)).replace(QLatin1Char(' '), QLatin1Char('_'));
}
QString numberField(DbKind kind) {
    return filterName(kind, numberColumn(kind));
}

// Gives no value for text that is empty, is not a number or does not fit into 64 bits, so that a
// caller can tell such a field from one holding 0.
std::optional<qint64> wholeNumber(const QString& text) {
    bool ok = false;
    const qint64 n = text.toLongLong(&ok);
    return ok ? std::optional(n) : std::nullopt;
}

} // namespace

// The seed fixes the draws of files, commands and values, so a session can be run again with the
// same seed and options.
PageSession::PageSession(quint32 seed, Options options) : m_options(options), m_random(seed) {
    if (!m_app.start())
        qFatal("the main window did not start");
    // Every kind whose page is a page of records.
    for (const KindInfo& info : DbKinds) {
        // Keeping only the kinds that pass this cast means that page(), which casts to a reference
        // and would throw std::bad_cast, is not asked for another sort of page by a command drawn
        // in step().
        if (dynamic_cast<RecordPage*>(&m_app.form().page(info.kind)))
            m_kinds.push_back(info.kind);
    }
    // Every other session runs the filters' slices two rows at a time, as a long list runs
    // them, so that commands meet a pass half done.
    if (seed % 2 == 1) {
        // Set before the first loads, so the lists already work in small slices when their records
        // arrive.
        for (DbKind kind : m_kinds)
            list(kind).recordModel()->setRowsPerSlice(2);
    }
    for (DbKind kind : m_kinds)
        load(kind);
    // What the starting loads showed is dropped here, as compareDialogs() judges one command at a
    // time. The records they brought in are still checked, by the comparison at the end of the
    // first step. The log's length is kept to tell the entries of these loads from those of later
    // commands.
    m_app.dialogs().clear();
    m_expected.clear();
    m_startingLoads = m_log.size();
}

PageSession::~PageSession() = default;

QString PageSession::pathOf(DbKind kind) {
    return m_app.sandbox().path(QStringLiteral("%1.txt").arg(QLatin1String(nameOf(kind))));
}

// --- The window's parts ------------------------------------------------------------------------

RecordPage& PageSession::page(DbKind kind) {
    return dynamic_cast<RecordPage&>(m_app.form().page(kind));
}

RecordListView& PageSession::list(DbKind kind) {
    return *page(kind).controls().list;
}

// The same menu actions serve every kind here, as "ab1" does in load() and "T1" in save(), so the
// tab in front has to be the right one before an action is triggered.
void PageSession::showPage(DbKind kind) {
    m_app.find<QTabWidget>(QStringLiteral("Strony"))->setCurrentWidget(&page(kind));
}

CellEdit* PageSession::box(DbKind kind, int column) {
    for (const FieldSpec& f : schemaOf(kind)) {
        if (f.column == column)
            return named<CellEdit>(&page(kind), f.box);
    }
    qFatal("no box for column %d", column);
}

void PageSession::clickButton(QPushButton* button) {
    QTest::mouseClick(button, Qt::LeftButton);
}

// --- Files and values --------------------------------------------------------------------------

// Shift-JIS through the program's own converter: a Qt without ICU (the Windows build's) has
// none of its own.
QString PageSession::decode(DbKind kind, const QByteArray& bytes) const {
    // The encoding belongs to the loaded file, not to the kind: randomFile() draws it anew for
    // each load, so the same page may show UTF-8 text now and Shift-JIS after the next load.
    if (!table(kind).shiftJis)
        return QString::fromUtf8(bytes);
    return LegacyCodec::decode(bytes, TextEncoding::ShiftJis);
}

// The way back from decode(), used for names that Replace has changed. Text the converter cannot
// encode comes back as empty bytes.
QByteArray PageSession::encode(DbKind kind, const QString& text) const {
    if (!table(kind).shiftJis)
        return text.toUtf8();
    return LegacyCodec::encode(text, TextEncoding::ShiftJis).value_or(QByteArray());
}

// Names come as bytes in the encoding of the table's file, ready to be put into the model;
// decode() turns them into the text that is typed. The UTF-8 names include an empty one, the
// Shift-JIS names do not.
QByteArray PageSession::randomName(DbKind kind) {
    if (table(kind).shiftJis)
        return ShiftJisNames[m_random.bounded(int(std::size(ShiftJisNames)))];
    return Names[m_random.bounded(int(std::size(Names)))];
}

// Zero is one of the draws and also what most number fields start with, so a command often sets a
// value that is already there. Such a change leaves no step in the history.
QByteArray PageSession::randomNumber() {
    static const int numbers[] = {0, 1, 12, 40, 50, 75, 90, 99, 120};
    return QByteArray::number(numbers[m_random.bounded(int(std::size(numbers)))]);
}

// The order of the assignments matters: the name is written after the database name, so for a kind
// whose name column is 2 it replaces the made-up one. The loop starts at column 3 and skips the
// name column, which keeps the ID and the name from being overwritten.
QList<QByteArray> PageSession::randomFields(DbKind kind, int id) {
    QList<QByteArray> fields(fieldCount(kind));
    fields[0] = QByteArray::number(id);
    fields[1] = QByteArray(kindInfo(kind).cliName).toUpper() + '_' + QByteArray::number(id);
    fields[nameColumn(kind) - 1] = randomName(kind);
    for (int c = 3; c <= fieldCount(kind); ++c) {
        if (c != nameColumn(kind))
            fields[c - 1] = m_random.bounded(3) == 0 ? randomNumber() : QByteArray("0");
    }
    // Kinds with scripts hold them in their last two columns, so this has to follow the loop
    // above, which has put numbers there.
    if (kindInfo(kind).scripts) {
        fields[fieldCount(kind) - 2] = Scripts[m_random.bounded(int(std::size(Scripts)))];
        fields[fieldCount(kind) - 1] = Scripts[m_random.bounded(int(std::size(Scripts)))];
    }
    return fields;
}

// A file of one to eight records with comments and empty lines among them, its lines ending in
// CR LF, LF or CR alone, now and then the end of its text marked by a Ctrl+Z. The model's table
// is what the file holds.
QByteArray PageSession::randomFile(DbKind kind) {
    // Only what the file decides is reset. The filter and the sort order of the table are left
    // alone, because they belong to the page and outlast a load.
    Table& t = table(kind);
    t.records.clear();
    t.trailing.clear();
    t.endOfText.clear();
    t.shiftJis = kind == DbKind::Mob && m_random.bounded(5) == 0;
    static const char* const ends[] = {"\r\n", "\n", "\r"};
    const QByteArray end = ends[m_random.bounded(3)];
    // Adds the same lines twice: to the file with the line end drawn for it, and to the model with
    // CR LF, which is what a save writes. Another line follows with a chance of one in four, so
    // often there is none.
    auto comments = [&](QByteArray& model, QByteArray& file) {
        while (m_random.bounded(4) == 0) {
            const QByteArray line = Comments[m_random.bounded(int(std::size(Comments)))];
            model += line + "\r\n";
            file += line + end;
        }
    };
    QByteArray file;
    // The upper bound is not drawn: this gives 1 to 8 records, or 4 to 8 for Shift-JIS, where a
    // shorter file might hold too little katakana to be recognised.
    const int records = int(m_random.bounded(t.shiftJis ? 4 : 1, 9));
    for (int r = 0; r < records; ++r) {
        Record record;
        // The lines are drawn before the record they stand in front of and are stored with it, so
        // they keep their place even when the record is later removed.
        comments(record.before, file);
        record.fields = randomFields(kind, m_nextId++);
        file += QByteArrayList(record.fields.begin(), record.fields.end()).join(',') + end;
        t.records.append(record);
    }
    comments(t.trailing, file);
    switch (m_random.bounded(6)) {
    case 0:
        t.endOfText = "\x1A";
        break;
    case 1:
        // The tail keeps the file's own line end, unlike the comments in the model: bytes behind
        // the Ctrl+Z go back into a saved file as they were, so an LF file gives a tail ending in
        // LF after the save too.
        t.endOfText = "\x1A" + QByteArray("old,tail") + end;
        break;
    default:
        break;
    }
    file += t.endOfText;
    // Each of these texts is a fragment that a message may contain. It permits the message but
    // does not demand it.
    if (end == "\r")
        expectMessage(QStringLiteral("end in CR alone"));
    // A lone Ctrl+Z has size 1 and no message is expected for it; only text behind the mark makes
    // the size larger.
    if (t.endOfText.size() > 1)
        expectMessage(QStringLiteral("ends at a Ctrl+Z byte"));
    return file;
}

// What a save writes: the kept lines before each record (also a removed one), each record not
// removed, the lines kept behind the last record, and what followed the Ctrl+Z; CR LF line ends.
QByteArray PageSession::bytesOf(const Table& t) const {
    // Fields are joined with bare commas and no quoting, as randomFile() writes them. For a
    // removed record that had "// a comment" in front, the result holds that comment line and
    // nothing else of the record.
    QByteArray bytes;
    for (const Record& r : t.records) {
        bytes += r.before;
        if (!r.removed)
            bytes += QByteArrayList(r.fields.begin(), r.fields.end()).join(',') + "\r\n";
    }
    return bytes + t.trailing + t.endOfText;
}

// The few queries the session types: `Field>=N`, `Field>N`, `ID=N`, `Name~word` (by the names
// the filter gives the ID and the name fields) and words, each ignoring case as text and
// comparing numbers as numbers.
bool PageSession::matches(DbKind kind, int row) const {
    // Every term has to hold. For the query "elder Level>=40", a monster named "Ancient Mossback
    // Elder" with Level 50 matches: the word is found in one of its fields, and 50 is at least 40.
    // An empty filter has no terms and matches each record. The removal mark plays no part, so a
    // removed record goes on matching as before.
    const Table& t = table(kind);
    const Record& record = t.records[row];
    for (const QString& term : t.filter.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
        // The sign ">=" has to stand before ">" in the pattern. Otherwise "Level>=40" would be
        // read as ">" with the value "=40", which is not a number.
        static const QRegularExpression test(QStringLiteral("^(\\w+)(>=|>|=|~)(.*)$"));
        const QRegularExpressionMatch m = test.match(term);
        if (!m.hasMatch()) {
            // A plain word may be found in any field, so it can match a record through its
            // database name or a script as well as through its name.
            const bool found = std::any_of(
                record.fields.begin(), record.fields.end(), [&](const QByteArray& field) {
                    return decode(kind, field).contains(term, Qt::CaseInsensitive);
                });
            if (!found)
                return false;
            continue;
        }
        const QString field = m.captured(1);
        // A field name that is neither the ID's nor the name's is taken to be the number column,
        // since typeFilter() types no other. A new sort of query there needs its own case here.
        const int column = field == filterName(kind, 1)                  ? 1
                           : field == filterName(kind, nameColumn(kind)) ? nameColumn(kind)
                                                                         : numberColumn(kind);
        const QString cell = decode(kind, record.fields[column - 1]);
        const QString op = m.captured(2);
        if (op == QLatin1String("~")) {
            if (!cell.contains(m.captured(3), Qt::CaseInsensitive))
                return false;
            continue;
        }
        // Records made by add() have an empty number field, so they fail even "Level>=0" until a
        // number is entered.
        const std::optional<qint64> number = wholeNumber(cell);
        const qint64 wanted = m.captured(3).toLongLong();
        // Only numbers are typed after these, and an empty field is below any of them.
        const bool ok = number && (op == QLatin1String("=")   ? *number == wanted
                                   : op == QLatin1String(">") ? *number > wanted
                                                              : *number >= wanted);
        if (!ok)
            return false;
    }
    return true;
}

// Entry texts in order: ASCII letters folded to lower case, then by code point.
QString PageSession::sortKey(const QString& name) {
    // Adding 32 turns an ASCII capital into its small letter. "MOSSBACK" and "mossback" get the
    // same key, so a caller that needs a strict order has to add something that tells them apart.
    QString key = name;
    for (QChar& c : key) {
        if (c >= QLatin1Char('A') && c <= QLatin1Char('Z'))
            c = QChar(c.unicode() + 32);
    }
    return key;
}

// --- Commands ----------------------------------------------------------------------------------

QString PageSession::step() {
    // Everything judged per command is cleared before the command runs, because the commands
    // themselves queue answers and note the messages they expect. Clearing any later would throw
    // those away.
    m_problem.clear();
    m_expected.clear();
    m_savedNow = false;
    m_app.dialogs().clear();
    const DbKind kind = m_kinds[m_random.bounded(int(m_kinds.size()))];
    // The limits below cut the range 0 to 99 into bands, and the width of a band is the chance of
    // its command: 17 to 30 is update(), 14 in 100, and 93 to 99 is save(), 7 in 100. Moving one
    // limit changes the chances of both its neighbours.
    const int command = int(m_random.bounded(100));
    if (command < 4)
        load(kind);
    else if (command < 7)
        unload(kind);
    else if (command < 17)
        click(kind);
    else if (command < 31)
        update(kind);
    else if (command < 37)
        add(kind);
    else if (command < 42)
        remove(kind);
    else if (command < 47)
        addToDrop();
    else if (command < 56)
        typeFilter(kind);
    else if (command < 60)
        clearFilter(kind);
    else if (command < 63)
        sort(kind);
    else if (command < 69)
        cellEdit(kind);
    else if (command < 73)
        replace(kind);
    else if (command < 77)
        changeSelected(kind);
    else if (command < 87)
        undo();
    else if (command < 93)
        redo();
    else
        save(kind);
    // Events posted by the command are handled before the comparison, so that it sees the window
    // as it is once it has settled. A command that found nothing to do is compared as well.
    QCoreApplication::processEvents();
    return compare();
}

// Builds the file and the model's table together, then has the program read the file. The model is
// marked as loaded before the action runs, so a load that fails shows up as a difference in
// compareRecords().
void PageSession::load(DbKind kind) {
    Table& t = table(kind);
    if (t.loaded)
        return; // a database is unloaded before it is loaded again
    const QByteArray bytes = randomFile(kind);
    note(QStringLiteral("load %1: %2 records%3%4%5")
             .arg(QLatin1String(nameOf(kind)))
             .arg(t.records.size())
             .arg(t.shiftJis ? QStringLiteral(", Shift-JIS") : QString())
             .arg(bytes.contains('\n')   ? QString()
                  : bytes.contains('\r') ? QStringLiteral(", CR line ends")
                                         : QString())
             .arg(t.endOfText.isEmpty() ? QString() : QStringLiteral(", a Ctrl+Z")));
    // The file is checked for its full length and closed before the program opens it, since bytes
    // still in the buffer would make the loaded table shorter than the model.
    QFile out(pathOf(kind));
    if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate) || out.write(bytes) != bytes.size())
        qFatal("cannot write %s", qPrintable(out.fileName()));
    out.close();
    m_app.form().workspace().db(kind).setPath(FilePath::fromUser(pathOf(kind)));
    showPage(kind);
    forget(kind);
    t.loaded = true;
    // Each state of a table gets a number of its own, and the table counts as changed while
    // version and saved differ. A fresh load sets both to the same new number.
    t.version = t.saved = m_nextVersion++;
    t.touched.clear();
    m_app.trigger(QStringLiteral("ab1"));
}

void PageSession::unload(DbKind kind) {
    Table& t = table(kind);
    if (!t.loaded)
        return;
    note(QStringLiteral("unload %1").arg(QLatin1String(nameOf(kind))));
    // The answer is queued only when the question is due. An answer left over fails in
    // compareDialogs(), and so does a question without one.
    if (t.version != t.saved)
        m_app.dialogs().answerSaveChanges(SaveChoice::Discard);
    showPage(kind);
    m_app.trigger(QStringLiteral("his1"));
    forget(kind);
    // The filter typed and the order chosen stay with the page.
    const QString filter = t.filter;
    const bool sortedByName = t.sortedByName;
    // Assigning an empty table also forgets the encoding and the kept lines. The filter and the
    // order are put back because a later load is shown through them.
    t = Table{};
    t.filter = filter;
    t.sortedByName = sortedByName;
    t.version = t.saved = m_nextVersion++;
}

void PageSession::click(DbKind kind) {
    const int count = list(kind).recordModel()->count();
    if (count == 0)
        return;
    const int position = int(m_random.bounded(count));
    note(QStringLiteral("click %1 entry %2").arg(QLatin1String(nameOf(kind))).arg(position));
    showPage(kind);
    QCoreApplication::processEvents();
    RecordListView& view = list(kind);
    const QModelIndex index = view.model()->index(position, 0);
    // An entry outside the visible part has its rectangle outside the viewport, and a click there
    // would miss it, so the list is scrolled first.
    view.scrollTo(index);
    QTest::mouseClick(view.viewport(), Qt::LeftButton, {}, view.visualRect(index).center());
    table(kind).touched.clear();
}

// The row in the boxes if the selected entry of the list is that same record, otherwise -1. The
// boxes can go on showing a record whose entry the filter has hidden, and update() and remove()
// expect different things in the two cases.
int PageSession::rowOnScreen(DbKind kind) {
    const RecordListView& view = list(kind);
    const int selected = view.selectedPosition();
    const int shown = page(kind).shownRow();
    if (selected >= 0 && view.recordModel()->rowOf(selected) == shown)
        return shown;
    return -1;
}

// For a record hidden by the filter the program may either carry out the command or decline it
// with a message. The model cannot foretell which, so it looks at the program's table and books
// the change if each wanted value is there. Doing nothing and saying nothing is the one outcome
// reported as a problem.
void PageSession::actedOnHidden(DbKind kind, int row, const Cells& cells) {
    const TMatrix& m = m_app.form().workspace().db(kind).table();
    bool acted = row >= 0 && row <= m.last();
    for (const auto& [column, value] : cells) {
        if (!acted)
            break;
        // Column 0 is compared as a mark: with the value "R" the row has to be removed, with an
        // empty value it has to be present. Other columns are compared byte for byte.
        acted = column == 0 ? m.isRemoved(row) == !value.isEmpty() : m.cell(row, column) == value;
    }
    // What it said, if anything, is its reason or a note on the record outside the filter.
    for (const QString& text : m_app.dialogs().messages())
        expectMessage(text);
    if (acted) {
        change(kind, row, cells);
        table(kind).touched.insert(row);
    } else if (m_app.dialogs().messages().isEmpty()) {
        QStringList shown;
        for (const ScriptedDialogs::Shown& s : m_app.dialogs().shown)
            shown.append(s.text);
        unexpected(QStringLiteral("the %1 shown is hidden by the filter; the command neither "
                                  "changed it nor said why%2")
                       .arg(QLatin1String(kindInfo(kind).noun),
                            shown.isEmpty() ? QString()
                                            : QStringLiteral(" (it showed \"%1\")")
                                                  .arg(shown.join(QStringLiteral("\", \"")))));
    }
}

void PageSession::update(DbKind kind) {
    Table& t = table(kind);
    if (!t.loaded)
        return;
    // The boxes decide which record is changed, not the selection in the list. With no valid
    // record in them there is nothing to update.
    const int shown = page(kind).shownRow();
    if (shown < 0 || shown >= t.records.size())
        return;
    // Found before anything is typed or clicked, because the command itself can change the list
    // and its selection.
    const int row = rowOnScreen(kind);
    QList<QByteArray> fields = t.records[shown].fields;
    // Gives one or two changes. The same column may be drawn twice; then the later value wins in
    // the box and in the expected fields alike.
    const int changes = int(m_random.bounded(1, 3));
    QStringList what;
    for (int i = 0; i < changes; ++i) {
        const int column = m_random.bounded(2) == 0 ? nameColumn(kind) : numberColumn(kind);
        const QByteArray value = column == nameColumn(kind) ? randomName(kind) : randomNumber();
        fields[column - 1] = value;
        box(kind, column)->setText(decode(kind, value));
        what.append(QStringLiteral("%1=\"%2\"").arg(column).arg(decode(kind, value)));
    }
    note(QStringLiteral("update %1 row %2%3: %4")
             .arg(QLatin1String(kindInfo(kind).noun))
             .arg(shown)
             .arg(row < 0 ? QStringLiteral(" (hidden by the filter)") : QString())
             .arg(what.join(QLatin1Char(' '))));
    showPage(kind);
    clickButton(page(kind).controls().update);
    // The button takes over the whole page, so each column is handed on with its expected value.
    // changeMany() keeps only those that differ, and an update that changes nothing leaves no step
    // to undo.
    Cells cells;
    for (int c = 1; c <= fieldCount(kind); ++c)
        cells.emplace_back(c, fields[c - 1]);
    if (row < 0) {
        actedOnHidden(kind, shown, cells);
        return;
    }
    change(kind, row, cells);
    t.touched.insert(row);
}

void PageSession::add(DbKind kind) {
    Table& t = table(kind);
    if (!t.loaded)
        return;
    // IDs come from the counter that randomFile() uses too, so a new record does not repeat an ID
    // given out earlier in the session.
    const QByteArray id = QByteArray::number(m_nextId++);
    const QByteArray name = "NEW_" + id;
    note(QStringLiteral("add %1 %2 %3").arg(QLatin1String(kindInfo(kind).noun), id, name));
    // Two prompts follow each other, first for the ID and then for the name, and the answers are
    // queued in that order.
    m_app.dialogs().answerPrompt(QString::fromLatin1(id));
    m_app.dialogs().answerPrompt(QString::fromLatin1(name));
    showPage(kind);
    clickButton(page(kind).controls().add);
    // The name typed goes into column 2, whichever column the kind shows in its list. The fields
    // not given here stay empty rather than "0".
    append(kind, {{1, id}, {2, name}});
    t.touched.insert(int(t.records.size()) - 1);
}

void PageSession::remove(DbKind kind) {
    Table& t = table(kind);
    if (!t.loaded)
        return;
    const int shown = page(kind).shownRow();
    if (shown < 0 || shown >= t.records.size())
        return;
    const int row = rowOnScreen(kind);
    note(QStringLiteral("remove %1 row %2%3")
             .arg(QLatin1String(kindInfo(kind).noun))
             .arg(shown)
             .arg(row < 0 ? QStringLiteral(" (hidden by the filter)") : QString()));
    showPage(kind);
    clickButton(page(kind).controls().remove);
    if (row < 0) {
        // Removing sets a mark in column 0 and keeps the record in its row, so row numbers in the
        // history stay right. Removing a record that is marked already changes nothing and leaves
        // no step.
        actedOnHidden(kind, shown, {{0, "R"}});
        return;
    }
    change(kind, row, {{0, "R"}});
    t.touched.insert(row);
}

void PageSession::addToDrop() {
    const Table& mobs = table(DbKind::Mob);
    const Table& items = table(DbKind::Item);
    if (!mobs.loaded || !items.loaded)
        return;
    // The item is the one in the boxes of the item page, while the change lands in the monsters'
    // table, so both databases have to be loaded.
    const int item = page(DbKind::Item).shownRow();
    if (item < 0 || item >= items.records.size())
        return;
    std::vector<int> candidates;
    for (int r = 0; r < mobs.records.size(); ++r) {
        if (!mobs.records[r].removed)
            candidates.push_back(r);
    }
    if (candidates.empty())
        return;
    const int monster = candidates[m_random.bounded(int(candidates.size()))];
    const int slot = int(m_random.bounded(11));
    // Each slot takes two columns, the item's ID and then its chance. Slots 0 to 7 start at
    // columns 30 to 44 and slots 8 to 10 at columns 50 to 54: slot 7 uses columns 44 and 45, slot
    // 8 uses columns 50 and 51.
    const int column = slot < 8 ? 30 + 2 * slot : 50 + 2 * (slot - 8);
    const QByteArray chance = randomNumber();
    const QByteArray id = items.records[item].fields[0];
    note(QStringLiteral("add item %1 to the drops of monster row %2, slot %3, chance %4")
             .arg(QString::fromLatin1(id))
             .arg(monster)
             .arg(slot)
             .arg(QString::fromLatin1(chance)));
    showPage(DbKind::Item);
    // The monster is named by its database name, column 2, and not by the name shown in the list,
    // which several monsters may share.
    named<QComboBox>(&m_app.form(), "C_Mob")
        ->setEditText(QString::fromLatin1(mobs.records[monster].fields[1]));
    named<QComboBox>(&m_app.form(), "C_Drop")->setCurrentIndex(slot);
    named<QLineEdit>(&m_app.form(), "C_Per")->setText(QString::fromLatin1(chance));
    QTest::mouseClick(named<QPushButton>(&m_app.form(), "B_AddToDrop"), Qt::LeftButton);
    change(DbKind::Mob, monster, {{column, id}, {column + 1, chance}});
    table(DbKind::Mob).touched.insert(monster);
}

// Works on a table that is not loaded as well: the query stays with the page and applies to the
// file loaded next.
void PageSession::typeFilter(DbKind kind) {
    if (!m_options.filters)
        return;
    const QString word = Words[m_random.bounded(int(std::size(Words)))];
    QString query;
    switch (m_random.bounded(5)) {
    case 0:
        query = numberField(kind) + QStringLiteral(">=") + QString::fromLatin1(randomNumber());
        break;
    case 1:
        query = numberField(kind) + QStringLiteral(">") + QString::fromLatin1(randomNumber());
        break;
    // Takes the ID of a record in the table, so the query finds at least that one. An empty table
    // falls back to an ID of 1.
    case 2: {
        const Table& t = table(kind);
        query = filterName(kind, 1) + QStringLiteral("=") +
                (t.records.isEmpty()
                     ? QStringLiteral("1")
                     : QString::fromLatin1(
                           t.records[m_random.bounded(int(t.records.size()))].fields[0]));
        break;
    }
    case 3:
        query = filterName(kind, nameColumn(kind)) + QStringLiteral("~") + word;
        break;
    default:
        query = word;
        // Half of the word queries get a second term, as in "wart Level>=40", which tests that the
        // terms are combined.
        if (m_random.bounded(2) == 0)
            query += QStringLiteral(" ") + numberField(kind) + QStringLiteral(">=") +
                     QString::fromLatin1(randomNumber());
        break;
    }
    note(QStringLiteral("type the %1 filter \"%2\"").arg(QLatin1String(nameOf(kind)), query));
    showPage(kind);
    page(kind).controls().filter->edit()->setText(query);
    // Completes the pass the new text has started, so the list shows the result of the whole query
    // and not of its first rows.
    list(kind).recordModel()->finishPass();
    table(kind).filter = query;
    table(kind).touched.clear();
}

void PageSession::clearFilter(DbKind kind) {
    if (table(kind).filter.isEmpty())
        return;
    note(QStringLiteral("clear the %1 filter with Escape").arg(QLatin1String(nameOf(kind))));
    showPage(kind);
    QTest::keyClick(page(kind).controls().filter->edit(), Qt::Key_Escape);
    list(kind).recordModel()->finishPass();
    table(kind).filter.clear();
    table(kind).touched.clear();
}

void PageSession::sort(DbKind kind) {
    if (!table(kind).loaded)
        return;
    const bool byName = m_random.bounded(2) == 0;
    note(QStringLiteral("sort the %1 by %2")
             .arg(QLatin1String(nameOf(kind)),
                  byName ? QStringLiteral("name") : QStringLiteral("ID")));
    showPage(kind);
    clickButton(byName ? page(kind).controls().sortByName : page(kind).controls().sortById);
    list(kind).recordModel()->finishPass();
    table(kind).sortedByName = byName;
    table(kind).touched.clear();
    // The order the list now shows: every entry after the one before it.
    const RecordListModel& model = *list(kind).recordModel();
    const Table& t = table(kind);
    for (int p = 1; p < model.count(); ++p) {
        const int a = model.rowOf(p - 1);
        const int b = model.rowOf(p);
        if (a < 0 || b < 0 || a >= t.records.size() || b >= t.records.size())
            continue; // the screen check says what is wrong with such an entry
        // A list sorted by name orders its entries' whole texts, the row after the name.
        const QString keyA = sortKey(decode(kind, t.records[a].fields[nameColumn(kind) - 1]) +
                                     QStringLiteral(",%1").arg(a));
        // The row is part of the text and compares as text: "mossback,10" comes before
        // "mossback,2". The comma counts too: "ancient mossback elder a,7" comes before "ancient
        // mossback elder,5", as a space sorts below a comma. Two entries never have equal keys,
        // since their rows differ.
        const QString keyB = sortKey(decode(kind, t.records[b].fields[nameColumn(kind) - 1]) +
                                     QStringLiteral(",%1").arg(b));
        const bool inOrder = byName ? keyA < keyB : a < b;
        if (!inOrder) {
            unexpected(QStringLiteral("sorted by %1, entry %2 (row %3, \"%4\") comes before "
                                      "entry %5 (row %6, \"%7\")")
                           .arg(byName ? QStringLiteral("name") : QStringLiteral("ID"))
                           .arg(p - 1)
                           .arg(a)
                           .arg(decode(kind, t.records[a].fields[nameColumn(kind) - 1]))
                           .arg(p)
                           .arg(b)
                           .arg(decode(kind, t.records[b].fields[nameColumn(kind) - 1])));
            return;
        }
    }
}

void PageSession::cellEdit(DbKind kind) {
    Table& t = table(kind);
    if (!t.loaded)
        return;
    showPage(kind);
    m_app.trigger(QStringLiteral("Table1"));
    TableWindow* window = m_app.form().tableWindow(kind);
    RecordTableModel* model = window->model();
    QCoreApplication::processEvents();
    if (model->rowCount() == 0)
        return;
    const int position = int(m_random.bounded(model->rowCount()));
    // A position in the table window need not be the row of the record, so the model is asked
    // which record it shows; what is booked and checked goes by that record.
    const int row = model->recordAt(position);
    const int column = m_random.bounded(2) == 0 ? nameColumn(kind) : numberColumn(kind);
    const QByteArray value = column == nameColumn(kind) ? randomName(kind) : randomNumber();
    note(QStringLiteral("table of %1: cell %2 of row %3 (record %4) set to \"%5\"")
             .arg(QLatin1String(nameOf(kind)))
             .arg(column)
             .arg(position)
             .arg(row)
             .arg(decode(kind, value)));
    // The fields of a removed record stay as they are until it is brought back.
    const bool removed = t.records[row].removed;
    if (removed)
        expectMessage(QStringLiteral("is removed: its fields cannot be changed"));
    // The edit is wrong in two cases, and one comparison catches both: a removed record whose cell
    // was taken (true and true) and a present one whose cell was refused (false and false). The
    // table model counts its columns from 0, hence column - 1.
    if (model->setData(model->index(position, column - 1), decode(kind, value), Qt::EditRole) ==
        removed)
        unexpected(QStringLiteral("the table %1 the cell: %2")
                       .arg(removed ? QStringLiteral("took") : QStringLiteral("refused"),
                            m_app.dialogs().messages().join(QLatin1Char(' '))));
    if (removed)
        return;
    change(kind, row, {{column, value}});
    t.touched.insert(row);
}

void PageSession::changeSelected(DbKind kind) {
    Table& t = table(kind);
    if (!t.loaded)
        return;
    showPage(kind);
    m_app.trigger(QStringLiteral("Table1"));
    TableWindow* window = m_app.form().tableWindow(kind);
    QTableView* view = window->view();
    QCoreApplication::processEvents();
    const int rows = view->model()->rowCount();
    if (rows == 0)
        return;
    // The selection below is added to what is there, so rows left from an earlier command would
    // otherwise be changed too.
    view->clearSelection();
    const int first = int(m_random.bounded(rows));
    // Selects one to three neighbouring rows, cut off at the last: with 5 rows and first at 4,
    // only row 4 is selected.
    const int last = std::min(rows - 1, first + int(m_random.bounded(3)));
    view->selectionModel()->select(
        QItemSelection(view->model()->index(first, 0), view->model()->index(last, 0)),
        QItemSelectionModel::Select | QItemSelectionModel::Rows);
    const std::vector<int> records = window->selectedRecords();
    const QByteArray value = randomNumber();
    note(QStringLiteral("change selected %1 (records %2 to %3 of the table): %4 set to %5")
             .arg(QLatin1String(nameOf(kind)))
             .arg(first)
             .arg(last)
             .arg(numberField(kind), QString::fromLatin1(value)));
    std::vector<std::pair<int, Cells>> changes;
    bool refused = false;
    // Records that hold the value already are left out before the removal mark is looked at. A
    // removed record therefore refuses the change only if its field would really change.
    for (int r : records) {
        if (t.records[r].fields[numberColumn(kind) - 1] != value) {
            changes.push_back({r, {{numberColumn(kind), value}}});
            refused = refused || t.records[r].removed;
        }
    }
    ChangeDialogState answer;
    answer.request = {numberColumn(kind), BulkEdit::Change::Set, QString::fromLatin1(value)};
    m_app.dialogs().answerChange(answer);
    // There are three outcomes: refused, nothing to change, or a question to confirm. The
    // confirmation is queued for the last one alone, since an answer that is not used counts as an
    // error.
    if (refused) {
        // A removed record among those that would change refuses the whole change.
        expectMessage(QStringLiteral("is removed: its fields cannot be changed"));
        changes.clear();
    } else if (changes.empty())
        expectMessage(QStringLiteral("The selected records hold that value already."));
    else
        m_app.dialogs().answerConfirm(true);
    m_app.trigger(QStringLiteral("ChangeSelected1"));
    // The records go into one step, so a single undo has to bring them all back. With an empty
    // list no step is made.
    changeMany(kind, changes);
}

void PageSession::replace(DbKind kind) {
    Table& t = table(kind);
    if (!t.loaded)
        return;
    static const QString with[] = {QStringLiteral("Fern"), QStringLiteral("x"), QString()};
    ReplaceDialogState answer;
    answer.request.find = Words[m_random.bounded(int(std::size(Words)))];
    answer.request.replaceWith = with[m_random.bounded(int(std::size(with)))];
    answer.request.matchCase = m_random.bounded(2) == 0;
    answer.request.column = nameColumn(kind);
    // A name that is the database name is a key field: the user ticks "Also in the ID and DB
    // Name" to replace in it.
    answer.request.keyFields = nameColumn(kind) <= 2;
    // Restricting to the records shown is drawn only while a filter is set.
    answer.onlyShown = !t.filter.isEmpty() && m_random.bounded(2) == 0;
    note(QStringLiteral("replace \"%1\" with \"%2\" in the %3' names%4%5")
             .arg(answer.request.find, answer.request.replaceWith, QLatin1String(nameOf(kind)))
             .arg(answer.request.matchCase ? QStringLiteral(", matching case") : QString())
             .arg(answer.onlyShown ? QStringLiteral(", only the records shown") : QString()));
    std::vector<int> scope;
    if (answer.onlyShown) {
        RecordListModel& model = *list(kind).recordModel();
        // The scope is read from the list itself, so the pass has to be complete first; rows not
        // yet reached by the filter would be missing from the expected changes.
        model.finishPass();
        for (int p = 0; p < model.count(); ++p)
            scope.push_back(model.rowOf(p));
        std::sort(scope.begin(), scope.end());
    } else {
        for (int r = 0; r < t.records.size(); ++r)
            scope.push_back(r);
    }
    std::vector<std::pair<int, Cells>> changes;
    const Qt::CaseSensitivity cs =
        answer.request.matchCase ? Qt::CaseSensitive : Qt::CaseInsensitive;
    for (int r : scope) {
        if (t.records[r].removed)
            continue; // not written to the file: nothing to replace there
        // Replacing is done on decoded text and the result encoded again. With "moss" replaced by
        // "x", "MOSSBACK" becomes "xBACK" when case is ignored and stays as it is when case has to
        // match; a name left as it was is not booked.
        const QString name = decode(kind, t.records[r].fields[nameColumn(kind) - 1]);
        const QString replaced =
            QString(name).replace(answer.request.find, answer.request.replaceWith, cs);
        if (replaced != name)
            changes.push_back({r, {{nameColumn(kind), encode(kind, replaced)}}});
    }
    m_app.dialogs().answerReplace(answer);
    if (changes.empty())
        expectMessage(QStringLiteral("No field holds"));
    else
        m_app.dialogs().answerConfirm(true);
    showPage(kind);
    // Asked from the main window, as a user would after clicking into it: an active table
    // window would have Replace act on its own database.
    m_app.form().activateWindow();
    QApplication::setActiveWindow(&m_app.form());
    m_app.trigger(QStringLiteral("Replace1"));
    changeMany(kind, changes);
}

void PageSession::undo() {
    note(QStringLiteral("undo"));
    auto* action = m_app.find<QAction>(QStringLiteral("Undo1"));
    // The menu item has to be enabled exactly when the model has a step to undo. This is checked
    // before triggering, because triggering a disabled action does nothing.
    if (action->isEnabled() != (m_done > 0)) {
        unexpected(QStringLiteral("Undo is %1").arg(action->isEnabled() ? "enabled" : "disabled"));
        return;
    }
    if (m_done == 0)
        return;
    action->trigger();
    // The step is taken back but stays in the list behind m_done, where redo() finds it. The
    // history is shared, so the table changed may be of another kind than the one drawn for this
    // step.
    apply(m_steps[--m_done], false);
}

void PageSession::redo() {
    note(QStringLiteral("redo"));
    auto* action = m_app.find<QAction>(QStringLiteral("Redo1"));
    if (action->isEnabled() != (m_done < m_steps.size())) {
        unexpected(QStringLiteral("Redo is %1").arg(action->isEnabled() ? "enabled" : "disabled"));
        return;
    }
    if (m_done == m_steps.size())
        return;
    action->trigger();
    // The step at m_done is the first one undone; it is played forward again and then counts as
    // done.
    apply(m_steps[m_done++], true);
}

void PageSession::save(DbKind kind) {
    Table& t = table(kind);
    if (!t.loaded)
        return;
    note(QStringLiteral("save %1").arg(QLatin1String(nameOf(kind))));
    showPage(kind);
    m_app.trigger(QStringLiteral("T1"));
    // The current state becomes the unchanged one. Undoing past it makes the table changed again,
    // and redoing back to it makes it unchanged.
    t.saved = t.version;
    m_savedKind = kind;
    // Tells compare() to read the file this once. It does so even if the table had no changes, and
    // then a file loaded with LF ends is still expected with CR LF.
    m_savedNow = true;
}

// --- The model's history -----------------------------------------------------------------------

void PageSession::forget(DbKind kind) {
    // Drops the steps of one kind and keeps the others in order, counting again how many are done.
    // With steps Mob, Item, Mob, Item and three of them done, forgetting Mob leaves two Item steps
    // with one done, so the next undo takes the first and the next redo the second.
    size_t done = 0;
    std::vector<Step> kept;
    for (size_t i = 0; i < m_steps.size(); ++i) {
        if (m_steps[i].kind == kind)
            continue;
        done += i < m_done;
        kept.push_back(m_steps[i]);
    }
    m_steps = kept;
    m_done = done;
}

void PageSession::change(DbKind kind, int row, const Cells& cells) {
    changeMany(kind, {{row, cells}});
}

// Turns wanted values into a step of old and new ones. The old values are read from the model, so
// this has to run before the model is changed. Cells that do not differ are left out, then rows
// without cells, and a step without rows is not pushed: the version and the steps waiting for redo
// stay as they are.
void PageSession::changeMany(DbKind kind, const std::vector<std::pair<int, Cells>>& rows) {
    const Table& t = table(kind);
    Step step{kind, false, {}, t.version, 0};
    for (const auto& [row, cells] : rows) {
        const Record& record = t.records[row];
        RowChange rc{row, {}};
        for (const auto& [column, value] : cells) {
            const QByteArray old =
                column == 0 ? QByteArray(record.removed ? "R" : "") : record.fields[column - 1];
            if (old != value)
                rc.cells.push_back({column, old, value});
        }
        if (!rc.cells.empty())
            step.rows.push_back(std::move(rc));
    }
    if (!step.rows.empty())
        push(std::move(step));
}

void PageSession::append(DbKind kind, const Cells& cells) {
    // The present number of records is the row the new one will get, because apply() adds it at
    // the end.
    RowChange rc{int(table(kind).records.size()), {}};
    for (const auto& [column, value] : cells)
        rc.cells.push_back({column, {}, value});
    push(Step{kind, true, {std::move(rc)}, table(kind).version, 0});
}

void PageSession::push(Step step) {
    step.versionAfter = m_nextVersion++;
    // A new change drops the steps that were undone: with 2 of 5 done, three go and the new one
    // becomes the third. If the saved state was among those dropped, no undo or redo leads back to
    // its number, and the table stays changed until the next save.
    m_steps.resize(m_done);
    m_steps.push_back(std::move(step));
    m_done = m_steps.size();
    apply(m_steps.back(), true);
}

// Plays a step in either direction. Steps are undone in the reverse of the order they were done
// in, so the record an appending step added is the last one again when that step is taken back,
// and rows named in other steps still fit.
void PageSession::apply(const Step& step, bool forward) {
    Table& t = table(step.kind);
    if (step.appends && forward) {
        Record record;
        record.fields = QList<QByteArray>(fieldCount(step.kind));
        for (const Cell& c : step.rows.front().cells)
            record.fields[c.column - 1] = c.after;
        t.records.append(record);
    } else if (step.appends) {
        t.records.removeLast();
    } else {
        for (const RowChange& rc : step.rows) {
            Record& record = t.records[rc.row];
            for (const Cell& c : rc.cells) {
                const QByteArray& value = forward ? c.after : c.before;
                if (c.column == 0)
                    record.removed = !value.isEmpty();
                else
                    record.fields[c.column - 1] = value;
            }
        }
    }
    for (const RowChange& rc : step.rows)
        t.touched.insert(rc.row);
    // Goes back to the number the state had before, not to a new one. If the table was saved at 7
    // and a change made it 8, undoing gives 7 again and the table counts as unchanged.
    t.version = forward ? step.versionAfter : step.versionBefore;
}

// --- Comparing ---------------------------------------------------------------------------------

QString PageSession::compare() {
    // A problem noted during the command comes first, since the model may no longer fit the
    // program after it. An empty result means that nothing differs.
    if (!m_problem.isEmpty())
        return m_problem;
    // Each kind is compared, not only the one the command was for, so a change that reaches the
    // wrong table is found. The records come before the screen, because the screen is checked
    // against the model's rows.
    for (DbKind kind : m_kinds) {
        QString difference = compareRecords(kind);
        if (difference.isEmpty())
            difference = compareScreen(kind);
        if (!difference.isEmpty())
            return difference;
    }
    if (m_savedNow) {
        if (QString difference = compareFile(m_savedKind); !difference.isEmpty())
            return difference;
    }
    return compareDialogs();
}

QString PageSession::compareRecords(DbKind kind) {
    const Table& t = table(kind);
    const Database& db = m_app.form().workspace().db(kind);
    const QString name = QLatin1String(nameOf(kind));
    if (db.isLoaded() != t.loaded)
        return QStringLiteral("the %1 are %2loaded").arg(name, db.isLoaded() ? "" : "not ");
    if (!t.loaded)
        return {};
    const TMatrix& m = db.table();
    // last() is the number of the last row, one less than the number of records. Removed records
    // still count, since they keep their rows.
    if (m.last() != t.records.size() - 1)
        return QStringLiteral("the %1 have %2 records, the model %3")
            .arg(name)
            .arg(m.last() + 1)
            .arg(t.records.size());
    for (int r = 0; r < t.records.size(); ++r) {
        const Record& record = t.records[r];
        if (m.isRemoved(r) != record.removed)
            return QStringLiteral("%1 row %2 is %3removed")
                .arg(name)
                .arg(r)
                .arg(record.removed ? "not " : "");
        for (int c = 1; c <= fieldCount(kind); ++c) {
            if (m.cell(r, c) != record.fields[c - 1])
                return QStringLiteral("%1 row %2 column %3 holds \"%4\", the model \"%5\"")
                    .arg(name)
                    .arg(r)
                    .arg(c)
                    .arg(decode(kind, m.cellBytes(r, c)), decode(kind, record.fields[c - 1]));
        }
    }
    // The program's mark has to follow the versions both ways: set after a change, and gone again
    // once undo or redo returns to the saved state.
    if (db.isModified() != (t.version != t.saved))
        return QStringLiteral("the %1 are %2marked as changed")
            .arg(name, db.isModified() ? "" : "not ");
    return {};
}

// The list, its selection, its counters and the boxes agree with each other and the model: the
// list holds every record the filter matches (and maybe the records changed since the filter
// was typed, kept in view), the counter says how many of how many, the selected entry's record
// is the one in the boxes.
QString PageSession::compareScreen(DbKind kind) {
    const Table& t = table(kind);
    if (!t.loaded)
        return {};
    const QString name = QLatin1String(nameOf(kind));
    RecordListView& view = list(kind);
    RecordListModel& model = *view.recordModel();
    model.finishPass();
    const int records = int(t.records.size());
    // Collects the rows seen so far, so that a record listed twice is reported like a row outside
    // the table.
    QSet<int> listed;
    int outside = 0; // entries of records the filter does not match
    for (int p = 0; p < model.count(); ++p) {
        const int row = model.rowOf(p);
        if (row < 0 || row >= records || listed.contains(row))
            return QStringLiteral("the %1 list's entry %2 names row %3").arg(name).arg(p).arg(row);
        listed.insert(row);
        if (matches(kind, row))
            continue;
        // Only the record in the boxes keeps an entry the filter does not match.
        ++outside;
        // Rows in the list are distinct and only one can be the row in the boxes, so a list that
        // passes here has at most one entry outside the filter.
        if (row != page(kind).shownRow())
            return QStringLiteral("the %1 list shows row %2, which the filter \"%3\" hides")
                .arg(name)
                .arg(row)
                .arg(t.filter);
    }
    int matching = 0;
    for (int r = 0; r < records; ++r) {
        if (!matches(kind, r))
            continue;
        ++matching;
        if (!listed.contains(r))
            return QStringLiteral("the %1 list does not show row %2, which the filter \"%3\" "
                                  "matches")
                .arg(name)
                .arg(r)
                .arg(t.filter);
    }
    const RecordPage::Controls& controls = page(kind).controls();
    auto* status = controls.filter->findChild<QLabel*>("FilterStatus");
    // Asks whether the label would show if its parent did. The page may be behind another tab,
    // where a plain visibility test would be false even for a counter that is switched on.
    const QString counter =
        status->isVisibleTo(status->parentWidget()) ? status->text() : QString();
    // With 12 records, 3 of them matching and the record in the boxes kept outside the filter, the
    // text is "3 of 12 (+1 shown outside the filter)". Without a filter the counter has to be
    // hidden or empty.
    QString wanted;
    if (!t.filter.isEmpty())
        wanted = QStringLiteral("%1 of %2").arg(matching).arg(records);
    if (!t.filter.isEmpty() && outside > 0)
        wanted += QStringLiteral(" (+%1 shown outside the filter)").arg(outside);
    if (counter != wanted)
        return QStringLiteral("the %1 counter says \"%2\", not \"%3\"").arg(name, counter, wanted);
    const int selected = view.selectedPosition();
    const QString position = controls.position->text();
    if (selected >= 0 && position != QString::number(selected))
        return QStringLiteral("the %1 position says %2 with entry %3 selected")
            .arg(name, position)
            .arg(selected);
    const QString last = controls.last->text();
    if (last != QString::number(records - 1))
        return QStringLiteral("the %1 counter of the last row says %2, not %3")
            .arg(name, last)
            .arg(records - 1);
    // A loaded table has at least one record, and removing keeps its entry, so without a filter
    // there is always something to select.
    if (selected < 0 && t.filter.isEmpty())
        return QStringLiteral("no entry of the %1 list is selected").arg(name);
    // The boxes show the selected entry's record; with none selected (the filter hides it),
    // the record last shown.
    const int row = selected >= 0 ? model.rowOf(selected) : page(kind).shownRow();
    if (row < 0 || row >= records)
        return QStringLiteral("the %1 boxes show row %2").arg(name).arg(row);
    for (const FieldSpec& f : schemaOf(kind)) {
        const int column = f.column;
        const QString shown = named<CellEdit>(&page(kind), f.box)->text();
        const QString expected = decode(kind, t.records[row].fields[column - 1]);
        if (shown != expected)
            return QStringLiteral(
                       "the %1 box of column %2 shows \"%3\" where row %4%5 holds \"%6\"")
                .arg(name)
                .arg(column)
                .arg(shown)
                .arg(row)
                .arg(selected >= 0 ? QStringLiteral(" (the selected entry %1)").arg(selected)
                                   : QStringLiteral(" (shown, not selected)"))
                .arg(expected);
    }
    return {};
}

QString PageSession::compareFile(DbKind kind) {
    QFile in(pathOf(kind));
    if (!in.open(QIODevice::ReadOnly))
        return QStringLiteral("the saved %1 file cannot be read").arg(QLatin1String(nameOf(kind)));
    const QByteArray bytes = in.readAll();
    const QByteArray expected = bytesOf(table(kind));
    if (bytes == expected)
        return {};
    qsizetype at = 0;
    // Stops at the first byte that differs, or at the end of the shorter text if one is the
    // beginning of the other.
    while (at < bytes.size() && at < expected.size() && bytes[at] == expected[at])
        ++at;
    // Shows up to 40 bytes from there. Percent encoding makes line ends and other bytes beyond
    // plain text readable, CR LF as %0D%0A, while spaces, commas, slashes and braces stay as they
    // are.
    return QStringLiteral("the saved %1 file differs from byte %2: \"%3\" where the model has "
                          "\"%4\"")
        .arg(QLatin1String(nameOf(kind)))
        .arg(at)
        .arg(QString::fromLatin1(bytes.mid(at, 40).toPercentEncoding(" ,/{}")),
             QString::fromLatin1(expected.mid(at, 40).toPercentEncoding(" ,/{}")));
}

// Every box shown was one the command asks for or may show; every answer given was used.
QString PageSession::compareDialogs() {
    ScriptedDialogs& dialogs = m_app.dialogs();
    for (const ScriptedDialogs::Shown& s : dialogs.shown) {
        using Kind = ScriptedDialogs::Kind;
        // An error box fails the step even if its text is among those expected.
        if (s.kind == Kind::Error)
            return QStringLiteral("an error box: \"%1\" %2").arg(s.text, s.detail);
        // Boxes that are neither errors nor messages are not judged by their text; the two checks
        // after the loop find questions without an answer and answers without a question.
        if (s.kind != Kind::Message)
            continue;
        const bool expected = std::any_of(m_expected.begin(), m_expected.end(),
                                          [&](const QString& e) { return s.text.contains(e); });
        if (!expected)
            return QStringLiteral("a message: \"%1\"").arg(s.text);
    }
    if (!dialogs.unscripted.isEmpty())
        return QStringLiteral("a question nobody expected: %1").arg(dialogs.unscripted.join(", "));
    if (!dialogs.allAnswersUsed())
        return QStringLiteral("a dialog the command should show did not show");
    return {};
}
