/*
 * Lets the user settle the conflicts of one database: a list of conflicts, and for the current one
 * a table of its base, ours, theirs and present values. The choices live in the database's
 * ConflictSet, not in the window: the buttons pass a choice and the undo history to the set, and
 * its changed signal makes the window draw itself again. follow() keeps that connection on the set
 * the database holds now, so refresh() calls it before it reads anything. m_lines runs parallel to
 * the rows of the table and leads from a row back to the item and column it shows.
 */
#include "shell/ConflictsWindow.h"

#include "store/database/ConflictSet.h"
#include "store/database/Workspace.h"
#include "store/format/FieldRefusal.h"
#include "store/format/KindFields.h"
#include "store/models/TextListModel.h"
#include "store/text/CellText.h"
#include "widgets/Dialogs.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

namespace {

using Take = ConflictSet::Take;

// addLine() puts value v at BaseColumn + v, so the four columns from BaseColumn to ResultColumn
// must stay together and in the order of Shown::values. The header labels in buildControls()
// follow the same order.
enum Column { FieldColumn, BaseColumn, OursColumn, TheirsColumn, ResultColumn };

// Backgrounds of the lines in conflict: still to choose, and chosen.
const QColor OpenColour(255, 214, 214);
const QColor ChosenColour(214, 240, 214);

QPushButton* button(QWidget* parent, const char* name, const QString& caption) {
    auto* b = new QPushButton(caption, parent);
    b->setObjectName(QLatin1String(name));
    // Return in ValueEdit has its own connection to useValue(); an auto-default button of the
    // dialog would be pressed by it as well.
    b->setAutoDefault(false);
    return b;
}

// Comment lines as the table keeps them, each ended by CR LF, shown one under the other.
QByteArray shownLines(QByteArrayView lines) {
    // The last line end is dropped so that the cell shows no blank line below the text:
    // "a\r\nb\r\n" becomes "a\nb". Just one is dropped, so a blank line that ends the comment
    // lines stays visible.
    QByteArray out = lines.toByteArray();
    out.replace("\r\n", "\n");
    if (out.endsWith('\n'))
        out.chop(1);
    return out;
}

} // namespace

ConflictsWindow::ConflictsWindow(Workspace& ws, DbKind kind, Dialogs& dialogs, QWidget* mainWindow)
    : QDialog(mainWindow, Qt::Window), m_ws(ws), m_db(ws.db(kind)), m_kind(kind),
      m_dialogs(dialogs), m_model(std::make_unique<TextListModel>()) {
    setObjectName(QStringLiteral("ConflictsWindow"));
    setWindowTitle(QStringLiteral("Conflicts: %1").arg(QLatin1String(kindInfo(kind).pageCaption)));
    buildControls();
    resize(900, 480);
    // A load or reset may bring other conflicts and other rows, so everything is drawn again. A
    // changed row can alter the "Now" column, so the fields of the current conflict are rebuilt.
    connect(&m_db, &Database::loaded, this, &ConflictsWindow::refresh);
    connect(&m_db, &Database::reset, this, &ConflictsWindow::refresh);
    connect(&m_db, &Database::rowChanged, this, [this] { showConflict(currentConflict()); });
    connect(&m_db, &Database::encodingChanged, this, &ConflictsWindow::refresh);
    refresh();
}

// Defined where TextListModel is complete, for the unique_ptr.
ConflictsWindow::~ConflictsWindow() = default;

void ConflictsWindow::buildControls() {
    Summary = new QLabel(this);
    Summary->setObjectName(QStringLiteral("Summary"));
    Summary->setWordWrap(true);
    ConflictList = new QListView(this);
    ConflictList->setObjectName(QStringLiteral("ConflictList"));
    ConflictList->setModel(m_model.get());
    ConflictList->setUniformItemSizes(true);
    ConflictList->setEditTriggers(QAbstractItemView::NoEditTriggers);
    ConflictFields = new QTableWidget(0, 5, this);
    ConflictFields->setObjectName(QStringLiteral("ConflictFields"));
    ConflictFields->setHorizontalHeaderLabels({QStringLiteral("Field"), QStringLiteral("Base"),
                                               QStringLiteral("Ours"), QStringLiteral("Theirs"),
                                               QStringLiteral("Now")});
    ConflictFields->setEditTriggers(QAbstractItemView::NoEditTriggers);
    ConflictFields->setSelectionBehavior(QAbstractItemView::SelectRows);
    ConflictFields->setSelectionMode(QAbstractItemView::SingleSelection);
    ConflictFields->verticalHeader()->hide();
    ConflictFields->horizontalHeader()->setStretchLastSection(true);
    ValueEdit = new QLineEdit(this);
    ValueEdit->setObjectName(QStringLiteral("ValueEdit"));
    takeOursButton = button(this, "B_TakeOurs", QStringLiteral("Take ours"));
    takeTheirsButton = button(this, "B_TakeTheirs", QStringLiteral("Take theirs"));
    useValueButton = button(this, "B_UseValue", QStringLiteral("Use this value"));
    oursForAllButton = button(this, "B_OursForAll", QStringLiteral("Take ours for all"));
    theirsForAllButton = button(this, "B_TheirsForAll", QStringLiteral("Take theirs for all"));

    auto* choice = new QHBoxLayout;
    choice->addWidget(takeOursButton);
    choice->addWidget(takeTheirsButton);
    choice->addWidget(ValueEdit, 1);
    choice->addWidget(useValueButton);
    auto* right = new QVBoxLayout;
    right->addWidget(ConflictFields, 1);
    right->addLayout(choice);
    auto* middle = new QHBoxLayout;
    middle->addWidget(ConflictList, 1);
    middle->addLayout(right, 3);
    auto* bottom = new QHBoxLayout;
    bottom->addWidget(Summary, 1);
    bottom->addWidget(oursForAllButton);
    bottom->addWidget(theirsForAllButton);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(middle, 1);
    layout->addLayout(bottom);

    // setModel() gives the view a new selection model, so this connection has to come after it.
    connect(ConflictList->selectionModel(), &QItemSelectionModel::currentChanged, this,
            [this](const QModelIndex& at) {
                showConflict(at.row());
                const ConflictSet* set = conflicts();
                // The row of a conflict over comment lines can lie past the last record, and then
                // there is no record to show.
                if (set && at.isValid() && set->conflicts()[size_t(at.row())].row <= m_db.last())
                    emit showRecord(m_kind, set->conflicts()[size_t(at.row())].row);
            });
    connect(ConflictFields, &QTableWidget::currentCellChanged, this, [this] { lineChosen(); });
    connect(takeOursButton, &QPushButton::clicked, this, [this] { take(int(Take::Ours)); });
    connect(takeTheirsButton, &QPushButton::clicked, this, [this] { take(int(Take::Theirs)); });
    connect(useValueButton, &QPushButton::clicked, this, &ConflictsWindow::useValue);
    connect(ValueEdit, &QLineEdit::returnPressed, this, &ConflictsWindow::useValue);
    connect(oursForAllButton, &QPushButton::clicked, this, [this] { takeAll(int(Take::Ours)); });
    connect(theirsForAllButton, &QPushButton::clicked, this,
            [this] { takeAll(int(Take::Theirs)); });
}

ConflictSet* ConflictsWindow::conflicts() const {
    return m_db.conflicts();
}

// The window follows the choices of the conflicts of the database's last load.
void ConflictsWindow::follow() {
    ConflictSet* set = conflicts();
    // A set already followed is left alone: a second connection would draw the window twice for
    // one choice.
    if (set == m_followed)
        return;
    disconnect(m_following);
    m_followed = set;
    if (set)
        m_following = connect(set, &ConflictSet::changed, this, [this] {
            showList();
            showConflict(currentConflict());
        });
}

void ConflictsWindow::refresh() {
    follow();
    showList();
    const ConflictSet* set = conflicts();
    // Where no conflict is current, start on the first. This also runs the currentChanged handler,
    // which shows the record on its page.
    if (set && !set->conflicts().empty() && currentConflict() < 0)
        ConflictList->setCurrentIndex(m_model->index(0));
    // Needed although the handler above does the same: when the current conflict did not change no
    // signal comes, yet its values or their encoding may have.
    showConflict(currentConflict());
}

QString ConflictsWindow::text(QByteArrayView bytes) const {
    return decodeCell(bytes, m_db.encoding());
}

void ConflictsWindow::showList() {
    const ConflictSet* set = conflicts();
    // Read before the model is filled and set again afterwards, so the list stays on the same
    // position through a redraw.
    const int current = currentConflict();
    const auto itemName = [&](const ConflictSet::Item& item) -> QByteArray {
        if (item.column == ConflictSet::Lines)
            return "comment lines";
        if (item.column == 0)
            return item.ours.isEmpty()
                       ? (item.hasBase ? "removed in theirs" : "only ours holds it")
                       : (item.hasBase ? "removed in ours" : "only theirs holds it");
        // Fields are numbered from 1 to columns() - 1; a column beyond them stands for the text
        // after the last field.
        if (item.column >= m_db.table().columns())
            return "the rest of the line";
        return fieldLabel(m_kind, item.column);
    };
    const size_t count = set ? set->conflicts().size() : 0;
    m_model->setEncoding(m_db.encoding());
    m_model->assign(count, [&](size_t k, QByteArray& out) {
        const ConflictSet::Conflict& c = set->conflicts()[k];
        if (c.isLines())
            out += "comment lines before ";
        out += set->title(int(k)) + " (line " + QByteArray::number(c.fileLine) + "): ";
        if (!c.isOpen()) {
            out += "chosen";
            return;
        }
        for (size_t i = 0; i < c.items.size(); ++i) {
            // The text still ends in ": " before the first name, which therefore gets no comma.
            if (!c.items[i].chosen)
                out += (out.endsWith(": ") ? "" : ", ") + itemName(c.items[i]);
        }
    });
    // A set with fewer conflicts may no longer have this position; refresh() then falls back to
    // the first.
    if (current >= 0 && current < int(count))
        ConflictList->setCurrentIndex(m_model->index(current));
    const int open = set ? set->openRecords() + set->openLines() : 0;
    if (!set || count == 0)
        Summary->setText(QStringLiteral("The file of this database held no conflicts."));
    else if (open > 0)
        Summary->setText(QStringLiteral("%1 of %2 conflicts are open. The database is not saved "
                                        "while one is.")
                             .arg(open)
                             .arg(count));
    else
        Summary->setText(QStringLiteral("Every conflict is resolved: Save writes the file "
                                        "without its markers."));
    // Without an open conflict there is nothing left to take for all, and a missing set counts as
    // none open.
    oursForAllButton->setEnabled(open > 0);
    theirsForAllButton->setEnabled(open > 0);
}

int ConflictsWindow::currentConflict() const {
    const QModelIndex at = ConflictList->currentIndex();
    const ConflictSet* set = conflicts();
    // The list can still hold lines of an earlier set, so the position is checked against the
    // present one. A result of 0 or more also means that conflicts() is not null, which take() and
    // useValue() rely on.
    return at.isValid() && set && at.row() < int(set->conflicts().size()) ? at.row() : -1;
}

int ConflictsWindow::currentItem() const {
    const int line = ConflictFields->currentRow();
    // Gives -1 both when no line is current and when the current line is a field without a
    // conflict, since such lines are stored with item -1.
    return line >= 0 && line < int(m_lines.size()) ? m_lines[size_t(line)].item : -1;
}

void ConflictsWindow::showConflict(int conflict) {
    // Read before the rows go, because emptying the table loses the current row.
    const int line = ConflictFields->currentRow();
    ConflictFields->setRowCount(0);
    m_lines.clear();
    if (conflict >= 0) {
        const ConflictSet::Conflict& c = conflicts()->conflicts()[size_t(conflict)];
        // The index of the item for a column, or -1 where that column is not in conflict.
        const auto itemOf = [&](int column) {
            for (size_t i = 0; i < c.items.size(); ++i) {
                if (c.items[i].column == column)
                    return int(i);
            }
            return -1;
        };
        if (c.isLines()) {
            // A conflict over comment lines is one line of the table and uses the first item.
            addLine(conflict, 0, ConflictSet::Lines);
        } else {
            // Whether the record exists at all is shown just when that is itself in conflict.
            if (itemOf(0) >= 0)
                addLine(conflict, itemOf(0), 0);
            // Runs one past the last field to reach the rest of the line. With columns() at 4,
            // fields 1 to 3 are shown whether in conflict or not, so the user sees the whole
            // record, and column 4 just when it has an item.
            for (int column = 1; column <= m_db.table().columns(); ++column) {
                if (column < m_db.table().columns() || itemOf(column) >= 0)
                    addLine(conflict, itemOf(column), column);
            }
        }
        ConflictFields->resizeRowsToContents();
        // The first field still to choose, else the line chosen before.
        int first = -1;
        for (size_t l = 0; l < m_lines.size() && first < 0; ++l) {
            if (m_lines[l].item >= 0 && !c.items[size_t(m_lines[l].item)].chosen)
                first = int(l);
        }
        // The row number from before the rebuild is kept while the table still has it; otherwise
        // the first open line is taken, and row 0 when none is open. m_lines is complete by now,
        // as lineChosen() reads it when the current cell changes.
        ConflictFields->setCurrentCell(line >= 0 && line < int(m_lines.size()) ? line
                                       : first >= 0                            ? first
                                                                               : 0,
                                       FieldColumn);
    }
    // Called directly because an empty table may send no signal, and the buttons must still be
    // switched off.
    lineChosen();
}

// The caption of a line of the fields' table and the values it shows: the base's, OURS', THEIRS'
// and the record's now.
ConflictsWindow::Shown ConflictsWindow::shownValues(const ConflictSet::Conflict& c, int item,
                                                    int column) const {
    const TMatrix& table = m_db.table();
    Shown s;
    // Fills base, ours and theirs; the fourth value, the record's present one, is left to the
    // caller.
    const auto sides = [&](const ConflictSet::Item& it, auto show) {
        s.values = {text(show(it.base)), text(show(it.ours)), text(show(it.theirs)), {}};
    };
    if (column == ConflictSet::Lines) {
        s.caption = QStringLiteral("Comment lines");
        sides(c.items.front(), shownLines);
        // A row past the last record stands for the comment lines at the end of the table.
        s.values[3] = text(
            shownLines(c.row <= table.last() ? table.linesBefore(c.row) : table.trailingLines()));
    } else if (column == 0) {
        s.caption = QStringLiteral("The record");
        for (size_t side = 0; side < 3; ++side)
            s.values[side] =
                c.records[side] ? QStringLiteral("there") : QStringLiteral("not there");
        // Without a base the cell stays blank, since "not there" would claim that a base was
        // known.
        if (!c.items.front().hasBase)
            s.values[0].clear();
        s.values[3] = table.isRemoved(c.row) ? QStringLiteral("removed") : QStringLiteral("there");
    } else if (column >= table.columns()) {
        s.caption = QStringLiteral("The rest of the line");
        // item is valid here, because showConflict() adds this line just when the column has an
        // item.
        sides(c.items[size_t(item)], [](const QByteArray& b) { return b; });
        s.values[3] = text(table.restOfLine(c.row));
    } else {
        s.caption = QString::fromUtf8(fieldLabel(m_kind, column));
        // Columns count from 1 and the fields of a side from 0, so column 3 reads fields[2]. A
        // side without the record leaves its cell blank.
        for (size_t side = 0; side < 3; ++side) {
            if (c.records[side])
                s.values[side] = text(c.records[side]->fields[size_t(column - 1)]);
        }
        s.values[3] = text(table.cell(c.row, column));
    }
    // The sides that hold the value, holding it differently.
    const bool fieldLine = column > 0 && column < table.columns();
    const QString* first = nullptr;
    for (size_t side = 0; side < 3; ++side) {
        // A field counts for the sides that have the record. On the other lines ours and theirs
        // count even when empty, so a text removed on one side shows as a difference.
        const bool holds =
            fieldLine ? c.records[side].has_value() : side > 0 || c.items.front().hasBase;
        if (!holds)
            continue;
        // Each value is compared with the first one held: with base 10, ours 10 and theirs 12, the
        // third sets differs. One differing value is enough, and later equal ones do not clear it.
        s.differs = s.differs || (first && *first != s.values[side]);
        first = first ? first : &s.values[side];
    }
    return s;
}

// Adds a row to the table and its entry to m_lines together, so that both keep the same index. An
// item of -1 marks a field shown for reading, with nothing to choose.
void ConflictsWindow::addLine(int conflict, int item, int column) {
    const ConflictSet::Conflict& c = conflicts()->conflicts()[size_t(conflict)];
    const Shown shown = shownValues(c, item, column);
    const int line = ConflictFields->rowCount();
    ConflictFields->insertRow(line);
    ConflictFields->setItem(line, FieldColumn, new QTableWidgetItem(shown.caption));
    for (int v = 0; v < 4; ++v)
        ConflictFields->setItem(line, BaseColumn + v,
                                new QTableWidgetItem(shown.values[size_t(v)]));
    // Held differently: in bold; both sides changed it: marked until it is chosen.
    const bool choosing = item >= 0;
    const bool open = choosing && !c.items[size_t(item)].chosen;
    for (int v = FieldColumn; v <= ResultColumn; ++v) {
        QTableWidgetItem* cell = ConflictFields->item(line, v);
        QFont font = cell->font();
        // A line in conflict is bold even if its sides read the same, for example when their bytes
        // differ but their shown text does not.
        font.setBold(shown.differs || choosing);
        cell->setFont(font);
        if (choosing) {
            cell->setBackground(open ? OpenColour : ChosenColour);
            cell->setToolTip(open ? QStringLiteral("Both sides changed this: take ours, theirs "
                                                   "or a value of your own.")
                                  : QStringLiteral("Chosen; Edit -> Undo takes the choice back."));
        }
    }
    m_lines.push_back({item, column});
}

void ConflictsWindow::lineChosen() {
    const int item = currentItem();
    const int line = ConflictFields->currentRow();
    // item is tested first: 0 or more proves that line is a valid index into m_lines. A typed
    // value is offered for real fields; whether the record exists and the rest of the line are
    // settled by taking a side.
    const bool field = item >= 0 && m_lines[size_t(line)].column > 0 &&
                       m_lines[size_t(line)].column < m_db.table().columns();
    takeOursButton->setEnabled(item >= 0);
    takeTheirsButton->setEnabled(item >= 0);
    ValueEdit->setEnabled(field);
    useValueButton->setEnabled(field);
    // Editing starts from the value the record holds now, and the box is emptied where no value
    // can be typed.
    ValueEdit->setText(field ? ConflictFields->item(line, ResultColumn)->text() : QString());
}

void ConflictsWindow::take(int how) {
    const int conflict = currentConflict();
    const int item = currentItem();
    if (conflict >= 0 && item >= 0)
        conflicts()->choose(m_ws.history, conflict, item, Take(how));
}

void ConflictsWindow::useValue() {
    const int conflict = currentConflict();
    const int item = currentItem();
    // Return in the box arrives here without the button, so the button's state is asked again. It
    // also keeps columns that are not fields away from refusal(), which reads a cell and a label
    // by column.
    if (conflict < 0 || item < 0 || !useValueButton->isEnabled())
        return;
    QByteArray bytes;
    if (const QString why = refusal(conflict, item, ValueEdit->text(), bytes); !why.isEmpty()) {
        m_dialogs.message(why);
        return;
    }
    conflicts()->choose(m_ws.history, conflict, item, Take::Value, bytes);
}

// A typed value is taken as Update takes it: text the encoding can hold, a record that reads
// back.
QString ConflictsWindow::refusal(int conflict, int item, const QString& typed,
                                 QByteArray& bytes) const {
    const ConflictSet::Conflict& c = conflicts()->conflicts()[size_t(conflict)];
    const int column = c.items[size_t(item)].column;
    const TMatrix& table = m_db.table();
    const QString name = QString::fromUtf8(fieldLabel(m_kind, column));
    const std::optional<QByteArray> stored =
        storedCell(table.cell(c.row, column), typed, table.encoding());
    // No result means that the encoding of the table has no bytes for some of the typed text.
    if (!stored)
        return FieldRefusal::encodingCannotHold(name);
    // The whole record is checked with the new value in its place, not the value alone. The other
    // fields are taken as they are now, so choices made earlier count, and the problem may be
    // reported for another column than the typed one.
    std::vector<QByteArray> fields;
    for (int col = 1; col < table.columns(); ++col)
        fields.push_back(col == column ? *stored : table.cellBytes(c.row, col));
    if (const FieldCheck check = CheckFields(m_kind, fields))
        return FieldRefusal::wouldNotReadBack(QString::fromUtf8(fieldLabel(m_kind, check.column)),
                                              check.problem);
    // Set just on success; after a refusal the caller's bytes are untouched and must not be used.
    bytes = *stored;
    return {};
}

void ConflictsWindow::takeAll(int how) {
    // The set may be gone, and then there is nothing to choose.
    if (ConflictSet* set = conflicts())
        set->chooseAll(m_ws.history, Take(how));
}
