#include "shell/TableWindow.h"

#include "pages/ListFilter.h"
#include "shell/BulkCommands.h"
#include "shell/SelectionByRecord.h"
#include "shell/TableWindowView.h"
#include "shell/WindowPlacement.h"
#include "store/database/Workspace.h"
#include "store/format/FieldRefusal.h"
#include "store/format/KindFields.h"
#include "store/models/RecordTableModel.h"
#include "store/query/FilterMatches.h"
#include "store/query/KindFilterFields.h"
#include "store/query/RecordFilter.h"
#include "store/text/CellText.h"
#include "store/text/TabSeparatedText.h"
#include "widgets/BusyCursor.h"
#include "widgets/FilterBar.h"

#include <QAction>
#include <QClipboard>
#include <QCloseEvent>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QSettings>
#include <QStyle>
#include <QTableView>
#include <QVBoxLayout>

namespace {

std::vector<bool> numbersOf(DbKind kind) {
    std::vector<bool> numbers(size_t(kindInfo(kind).columns()), false);
    for (int column : numberColumns(kind))
        numbers[size_t(column)] = true;
    return numbers;
}

QString settingsKey(DbKind kind) {
    return QStringLiteral("Table/%1/header").arg(QLatin1String(kindInfo(kind).cliName));
}

// The record's first field and its name, which stay in view while the table scrolls sideways:
// the ID and the Name of a monster or an item, the monster's ID and name of a skill.
std::vector<int> frozenColumns(DbKind kind) {
    return {0, kindInfo(kind).nameColumn - 1};
}

// The table rows whose texts a column's width is fitted to: the first screens and rows spread
// over the rest. Measuring every row of a large table would take seconds.
std::vector<int> sampleRows(int rows) {
    constexpr int First = 60;
    constexpr int Spread = 60;
    std::vector<int> sample;
    for (int r = 0; r < std::min(rows, First); ++r)
        sample.push_back(r);
    for (int k = 1; rows > First && k <= Spread; ++k)
        sample.push_back(First + int(qint64(rows - First - 1) * k / Spread));
    return sample;
}

QString fieldName(DbKind kind, int column) {
    return QString::fromUtf8(fieldLabel(kind, column));
}

QString counted(qsizetype count, const char* noun) {
    return QStringLiteral("%1 %2%3").arg(count).arg(QLatin1String(noun)).arg(count == 1 ? "" : "s");
}

} // namespace

TableWindow::TableWindow(Workspace& ws, DbKind kind, Dialogs& dialogs, BulkCommands& bulk,
                         FilterBar* pageFilter, QWidget* mainWindow)
    : QDialog(mainWindow, Qt::Window), m_ws(ws), m_kind(kind), m_db(ws.db(kind)),
      m_dialogs(dialogs), m_bulk(bulk), m_pageFilter(pageFilter),
      m_model(std::make_unique<RecordTableModel>(m_db, fieldLabels(kind), numbersOf(kind))) {
    setObjectName(QStringLiteral("TableWindow_%1").arg(QLatin1String(kindInfo(kind).cliName)));
    setWindowTitle(QStringLiteral("Table of %1s").arg(QLatin1String(kindInfo(kind).noun)));
    m_model->setEdit(
        [this](int row, int column, const QString& text) { return storeCell(row, column, text); });
    buildControls();
    setUpView();
    connectView();
    addKeys();
    linkFilters();
    applyFilter();
    restoreColumns();
    Table->freeze(frozenColumns(kind));
    fitColumns();
}

// In their tab order: the filter, the table, the buttons.
void TableWindow::buildControls() {
    TableFilter = new FilterBar(this);
    TableFilter->setObjectName(QStringLiteral("TableFilter"));
    Table = new TableWindowView(this);
    Table->setObjectName(QStringLiteral("Table"));
    // Before the model: set afterwards, the height is given to each of a million rows in turn.
    Table->verticalHeader()->setDefaultSectionSize(Table->fontMetrics().height() + 6);
    Table->setModel(m_model.get());
    changeSelectedButton = new QPushButton(QStringLiteral("Change selected…"), this);
    changeSelectedButton->setObjectName(QStringLiteral("B_ChangeSelected"));
    changeSelectedButton->setAutoDefault(false);
    exportButton = new QPushButton(QStringLiteral("Export…"), this);
    exportButton->setObjectName(QStringLiteral("B_Export"));
    exportButton->setAutoDefault(false);

    auto* bottom = new QHBoxLayout;
    bottom->addStretch(1);
    bottom->addWidget(changeSelectedButton);
    bottom->addWidget(exportButton);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(TableFilter);
    layout->addWidget(Table, 1);
    layout->addLayout(bottom);
    resize(900, 500);
}

void TableWindow::setUpView() {
    // Cells are selected as in a spreadsheet; a click on a row's header selects the record.
    Table->setSelectionBehavior(QAbstractItemView::SelectItems);
    Table->setSelectionMode(QAbstractItemView::ExtendedSelection);
    // Typing or F2 edits a cell; a double-click, like Return, shows the record on its page.
    Table->setEditTriggers(QAbstractItemView::EditKeyPressed | QAbstractItemView::AnyKeyPressed);
    QHeaderView* header = Table->horizontalHeader();
    header->setSectionsMovable(true);
    header->setSortIndicatorShown(true);
    header->setSortIndicator(-1, Qt::AscendingOrder);
    header->setContextMenuPolicy(Qt::CustomContextMenu);
}

void TableWindow::connectView() {
    connect(Table->horizontalHeader(), &QHeaderView::sortIndicatorChanged, this,
            [this](int column, Qt::SortOrder order) {
                const BusyCursor busy;
                QItemSelectionModel& selection = *Table->selectionModel();
                const SelectionByRecord kept = SelectionByRecord::takeFrom(selection, *m_model);
                m_model->sort(column, order);
                kept.putBack(selection, *m_model);
            });
    connect(Table->horizontalHeader(), &QHeaderView::customContextMenuRequested, this,
            &TableWindow::chooseColumns);
    for (QTableView* part : {static_cast<QTableView*>(Table), Table->frozenPart()}) {
        connect(part, &QTableView::activated, this, [this](const QModelIndex& at) {
            emit showRecord(m_kind, m_model->recordAt(at.row()));
        });
    }
    connect(changeSelectedButton, &QPushButton::clicked, this, [this] { changeSelected(); });
    connect(exportButton, &QPushButton::clicked, this, &TableWindow::exportRequested);
}

// The window's own keys; the Edit menu's reach it through the main window's actions it shares.
void TableWindow::addKeys() {
    auto* filter = new QAction(this);
    filter->setObjectName(QStringLiteral("TableFilterKey"));
    filter->setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_F));
    addAction(filter);
    connect(filter, &QAction::triggered, this, [this] {
        TableFilter->edit()->setFocus(Qt::ShortcutFocusReason);
        TableFilter->edit()->selectAll();
    });
    // On the table alone: in the filter box and in a cell being edited the keys copy and paste
    // text as usual.
    auto* copy = new QAction(QStringLiteral("Copy"), Table);
    copy->setObjectName(QStringLiteral("TableCopy"));
    copy->setShortcut(QKeySequence::Copy);
    copy->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    connect(copy, &QAction::triggered, this, [this] { this->copy(); });
    auto* paste = new QAction(QStringLiteral("Paste"), Table);
    paste->setObjectName(QStringLiteral("TablePaste"));
    paste->setShortcut(QKeySequence::Paste);
    paste->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    connect(paste, &QAction::triggered, this, [this] { this->paste(); });
    Table->addActions({copy, paste});
    Table->setContextMenuPolicy(Qt::ActionsContextMenu);
}

void TableWindow::placeBeside(const QWidget& other) {
    const int step = std::max(24, fontMetrics().height() * 2);
    move(other.frameGeometry().topLeft() + QPoint(step, step));
}

// The window's filter box and the page's are one filter, typed in either. A load may change what
// matches. The count follows the rows as the filter's slices place them.
void TableWindow::linkFilters() {
    if (m_pageFilter)
        TableFilter->edit()->setText(m_pageFilter->query());
    connect(TableFilter, &FilterBar::queryChanged, this, [this](const QString& query) {
        if (m_pageFilter && m_pageFilter->query() != query)
            m_pageFilter->edit()->setText(query);
        applyFilter();
    });
    if (m_pageFilter) {
        connect(m_pageFilter, &FilterBar::queryChanged, this, [this](const QString& query) {
            if (TableFilter->query() != query)
                TableFilter->edit()->setText(query);
        });
    }
    for (auto signal : {&Database::loaded, &Database::reset})
        connect(&m_db, signal, this, &TableWindow::applyFilter);
    connect(&m_db, &Database::loaded, this, &TableWindow::fitColumns);
    const auto count = [this] {
        showCount();
        // After the model's signal, not inside it: a stopped filter sets the model anew.
        if (m_filter && !m_filter->isEmpty())
            QMetaObject::invokeMethod(this, &TableWindow::checkStopped, Qt::QueuedConnection);
    };
    connect(m_model.get(), &QAbstractItemModel::rowsInserted, this, count);
    connect(m_model.get(), &QAbstractItemModel::rowsRemoved, this, count);
    connect(m_model.get(), &QAbstractItemModel::modelReset, this, count);
    connect(m_model.get(), &RecordTableModel::passFinished, this, &TableWindow::checkStopped);
    connect(&m_db, &Database::rowAppended, this, &TableWindow::showCount);
    const auto fitWhenRowsArrive = [this] {
        if (m_fitPending && m_model->rowCount() > 0)
            fitColumns();
    };
    connect(m_model.get(), &QAbstractItemModel::rowsInserted, this, fitWhenRowsArrive);
    connect(m_model.get(), &QAbstractItemModel::modelReset, this, fitWhenRowsArrive);
    connect(m_model.get(), &QAbstractItemModel::layoutChanged, this, fitWhenRowsArrive);
}

TableWindow::~TableWindow() = default;

QTableView* TableWindow::view() const {
    return Table;
}

void TableWindow::closeEvent(QCloseEvent* event) {
    saveColumns();
    QDialog::closeEvent(event);
}

// A record counts when any of its cells is selected.
std::vector<int> TableWindow::selectedRecords() const {
    std::vector<int> records;
    for (const QItemSelectionRange& range : Table->selectionModel()->selection()) {
        for (int r = range.top(); r <= range.bottom(); ++r)
            records.push_back(m_model->recordAt(r));
    }
    std::sort(records.begin(), records.end());
    records.erase(std::unique(records.begin(), records.end()), records.end());
    return records;
}

std::vector<int> TableWindow::fieldsShown() const {
    std::vector<int> fields = columnsOnScreen();
    for (int& column : fields)
        column = RecordTableModel::fieldColumn(column);
    return fields;
}

QString TableWindow::filterText() const {
    return TableFilter->query();
}

void TableWindow::changeSelected() {
    m_bulk.changeSelected(m_db, selectedRecords());
}

bool TableWindow::storeCell(int row, int column, const QString& text) {
    Database::Cells cells;
    if (const QString why = refusal(row, {{column, text}}, cells); !why.isEmpty()) {
        m_dialogs.message(why);
        return false;
    }
    const QString name = decodeCell(m_db.table().cell(row, 2), m_db.encoding());
    m_ws.history.change(
        m_db, QStringLiteral("Edit %1 %2").arg(QLatin1String(kindInfo(m_kind).noun), name), row,
        cells);
    return true;
}

// What a cell takes is what Update takes: text the encoding can hold, a record that reads back.
QString TableWindow::refusal(int row, const std::vector<std::pair<int, QString>>& texts,
                             Database::Cells& cells) const {
    const TMatrix& table = m_db.table();
    if (table.isRemoved(row))
        return FieldRefusal::recordRemoved(row);
    cells.clear();
    for (const auto& [column, text] : texts) {
        const std::optional<QByteArray> bytes =
            storedCell(table.cell(row, column), text, table.encoding());
        if (!bytes)
            return FieldRefusal::encodingCannotHold(fieldName(m_kind, column));
        cells.emplace_back(column, *bytes);
    }
    std::vector<QByteArray> fields;
    for (int c = 1; c < table.columns(); ++c)
        fields.push_back(table.cellBytes(row, c));
    for (const auto& [column, bytes] : cells)
        fields[size_t(column - 1)] = bytes;
    if (const FieldCheck check = CheckFields(m_kind, fields))
        return FieldRefusal::wouldNotReadBack(fieldName(m_kind, check.column), check.problem);
    return {};
}

std::vector<int> TableWindow::columnsOnScreen() const {
    const QHeaderView* header = Table->horizontalHeader();
    std::vector<int> columns;
    for (int v = 0; v < header->count(); ++v) {
        if (const int c = header->logicalIndex(v); !header->isSectionHidden(c))
            columns.push_back(c);
    }
    return columns;
}

// The rows and columns that hold a selected cell, as they stand on screen; a cell between them
// that is not selected copies as empty.
QList<QStringList> TableWindow::selectedTexts() const {
    const QItemSelection selection = Table->selectionModel()->selection();
    std::vector<int> rows;
    for (const QItemSelectionRange& range : selection) {
        for (int r = range.top(); r <= range.bottom(); ++r)
            rows.push_back(r);
    }
    std::sort(rows.begin(), rows.end());
    rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
    std::vector<int> columns = columnsOnScreen();
    std::erase_if(columns, [&](int c) {
        return std::none_of(selection.begin(), selection.end(), [c](const QItemSelectionRange& r) {
            return c >= r.left() && c <= r.right();
        });
    });
    QList<QStringList> texts;
    texts.reserve(qsizetype(rows.size()));
    for (int r : rows) {
        QStringList line;
        for (int c : columns) {
            const QModelIndex at = m_model->index(r, c);
            line.append(selection.contains(at) ? at.data().toString() : QString());
        }
        texts.append(line);
    }
    return texts;
}

void TableWindow::copy() const {
    const QList<QStringList> texts = selectedTexts();
    if (!texts.isEmpty())
        QGuiApplication::clipboard()->setText(TabSeparatedText::join(texts));
}

void TableWindow::paste() {
    const QList<QStringList> pasted = TabSeparatedText::split(QGuiApplication::clipboard()->text());
    if (pasted.isEmpty())
        return;
    PastedTexts texts;
    Database::RowCells rows;
    QString why = placePaste(pasted, texts);
    if (why.isEmpty())
        why = checkPaste(texts, rows);
    if (!why.isEmpty()) {
        m_dialogs.message(why);
        return;
    }
    m_ws.history.changeMany(
        m_db,
        QStringLiteral("Paste into %1").arg(counted(qsizetype(rows.size()), kindInfo(m_kind).noun)),
        rows);
}

// Where each pasted text goes: one value into every selected cell, as a spreadsheet fills a
// selection; else the block from the top left selected cell on, in the columns as they stand on
// screen. Why not, when the block does not fit.
QString TableWindow::placePaste(const QList<QStringList>& pasted, PastedTexts& texts) const {
    QItemSelection selection = Table->selectionModel()->selection();
    if (selection.isEmpty() && Table->currentIndex().isValid())
        selection.select(Table->currentIndex(), Table->currentIndex());
    const std::vector<int> columns = columnsOnScreen();
    auto columnsIn = [&](const QItemSelectionRange& range) {
        std::vector<size_t> places; // in columns
        for (size_t p = 0; p < columns.size(); ++p) {
            if (columns[p] >= range.left() && columns[p] <= range.right())
                places.push_back(p);
        }
        return places;
    };
    qsizetype selected = 0;
    for (const QItemSelectionRange& range : selection)
        selected += range.height() * qsizetype(columnsIn(range).size());
    if (pasted.size() == 1 && pasted.front().size() == 1 && selected > 1) {
        for (const QItemSelectionRange& range : selection) {
            const std::vector<size_t> places = columnsIn(range);
            for (int r = range.top(); r <= range.bottom(); ++r) {
                for (size_t p : places)
                    texts[r].emplace_back(RecordTableModel::fieldColumn(columns[p]), pasted[0][0]);
            }
        }
        return {};
    }
    int top = m_model->rowCount();
    size_t left = columns.size();
    for (const QItemSelectionRange& range : selection) {
        const std::vector<size_t> places = columnsIn(range);
        top = std::min(top, range.top());
        if (!places.empty())
            left = std::min(left, places.front());
    }
    if (left == columns.size())
        return {}; // nothing selected
    qsizetype width = 0;
    for (const QStringList& line : pasted)
        width = std::max(width, line.size());
    if (left + size_t(width) > columns.size()) {
        const QString from =
            m_model->headerData(columns[left], Qt::Horizontal, Qt::DisplayRole).toString();
        return QStringLiteral("The pasted text has %1, but the table shows only %2 from \"%3\" "
                              "on. Nothing was changed.")
            .arg(counted(width, "column"))
            .arg(columns.size() - left)
            .arg(from.trimmed());
    }
    if (top + pasted.size() > m_model->rowCount()) {
        return QStringLiteral("The pasted text has %1, but the table shows only %2 from the "
                              "selected row on. Nothing was changed.")
            .arg(counted(pasted.size(), "row"))
            .arg(m_model->rowCount() - top);
    }
    for (qsizetype i = 0; i < pasted.size(); ++i) {
        for (qsizetype j = 0; j < pasted[i].size(); ++j) {
            texts[top + int(i)].emplace_back(
                RecordTableModel::fieldColumn(columns[left + size_t(j)]), pasted[i][j]);
        }
    }
    return {};
}

// The cells to store, by record; or why the first record that refuses its texts refuses them.
QString TableWindow::checkPaste(const PastedTexts& texts, Database::RowCells& rows) const {
    for (const auto& [tableRow, cellTexts] : texts) {
        const int record = m_model->recordAt(tableRow);
        Database::Cells cells;
        if (const QString why = refusal(record, cellTexts, cells); !why.isEmpty()) {
            const QString name = decodeCell(m_db.table().cell(record, 2), m_db.encoding());
            return QStringLiteral("Cannot paste into record %1 (%2). ").arg(record).arg(name) + why;
        }
        rows.emplace_back(record, std::move(cells));
    }
    std::sort(rows.begin(), rows.end(),
              [](const auto& a, const auto& b) { return a.first < b.first; });
    return {};
}

// What is typed becomes the model's filter; the box says how many records it shows or, in red,
// what is wrong with the query (the table then shows every record, never a silently empty one).
void TableWindow::applyFilter() {
    const QString query = TableFilter->query();
    // The page's list filters by the same query: what it found out already is not asked again.
    const ListFilter* pageList = m_pageFilter ? m_pageFilter->findChild<ListFilter*>() : nullptr;
    std::shared_ptr<FilterMatches> matches;
    if (pageList && pageList->matches() && pageList->matches()->query() == query)
        matches = pageList->matches();
    auto filter = matches ? matches->filter()
                          : std::make_shared<const RecordFilter>(query, filterFields(m_kind));
    m_filter = filter;
    if (!filter->error().isEmpty()) {
        m_model->setKeep({});
        TableFilter->showError(filter->error());
        return;
    }
    if (filter->isEmpty()) {
        m_model->setKeep({});
        TableFilter->clearStatus();
        return;
    }
    if (!matches)
        matches = std::make_shared<FilterMatches>(query, filter, m_db.table());
    m_model->setKeep([matches](int record) { return matches->matches(record); });
    showCount();
}

void TableWindow::showCount() {
    if (m_model->filtering())
        TableFilter->showCount(m_model->rowCount(), m_db.last() + 1);
}

// A regular expression stopped on some record matches nothing from there on: rather than a table
// that is silently short, every record shows and the box says why.
void TableWindow::checkStopped() {
    if (!m_filter || !m_model->filtering())
        return;
    const QString reason = m_filter->stopReason(m_db.table());
    if (reason.isEmpty())
        return;
    m_filter = std::make_shared<const RecordFilter>();
    m_model->setKeep({});
    TableFilter->showError(reason);
}

void TableWindow::chooseColumns(const QPoint& at) {
    QHeaderView* header = Table->horizontalHeader();
    QMenu menu(this);
    for (int c = 0; c < m_model->columnCount(); ++c) {
        QAction* column =
            menu.addAction(m_model->headerData(c, Qt::Horizontal, Qt::DisplayRole).toString());
        column->setCheckable(true);
        column->setChecked(!header->isSectionHidden(c));
        column->setEnabled(!Table->isFrozen(c));
        connect(column, &QAction::toggled, this,
                [header, c](bool shown) { header->setSectionHidden(c, !shown); });
    }
    menu.exec(header->mapToGlobal(at));
    saveColumns();
}

void TableWindow::restoreColumns() {
    const QSettings settings(WindowPlacement::settingsPath(), QSettings::IniFormat);
    const QByteArray state = settings.value(settingsKey(m_kind)).toByteArray();
    if (!state.isEmpty())
        Table->horizontalHeader()->restoreState(state);
    // The order of the records is not remembered: the table opens in file order.
    Table->horizontalHeader()->setSortIndicator(-1, Qt::AscendingOrder);
}

void TableWindow::fitColumns() {
    const std::vector<int> rows = sampleRows(m_model->rowCount());
    // A filter's first pass may not have placed a row yet: the columns are fitted again when the
    // first rows arrive, not left as narrow as their captions.
    m_fitPending = rows.empty();
    const QHeaderView* header = Table->horizontalHeader();
    const int margin = style()->pixelMetric(QStyle::PM_HeaderMargin, nullptr, header);
    const int sortMark = style()->pixelMetric(QStyle::PM_HeaderMarkSize, nullptr, header);
    const int widest = fontMetrics().averageCharWidth() * 40;
    for (int c = 0; c < m_model->columnCount(); ++c) {
        const QString caption = m_model->headerData(c, Qt::Horizontal, Qt::DisplayRole).toString();
        const int captionWidth =
            header->fontMetrics().horizontalAdvance(caption) + 3 * margin + sortMark;
        const int width = Table->widthToShow(c, rows);
        Table->setColumnWidth(c, std::max(captionWidth, std::min(width, widest)));
    }
}

void TableWindow::saveColumns() const {
    QSettings settings(WindowPlacement::settingsPath(), QSettings::IniFormat);
    settings.setValue(settingsKey(m_kind), Table->horizontalHeader()->saveState());
}
