#include "shell/TableWindow.h"

#include "shell/BulkCommands.h"
#include "shell/WindowPlacement.h"
#include "store/CellText.h"
#include "store/FieldRefusal.h"
#include "store/KindFields.h"
#include "store/RecordFilter.h"
#include "store/RecordTableModel.h"
#include "store/Workspace.h"
#include "widgets/BusyCursor.h"
#include "widgets/FilterBar.h"

#include <QAction>
#include <QCloseEvent>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QSettings>
#include <QTableView>
#include <QTimer>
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
    linkFilters();
    applyFilter();
    restoreColumns();
}

// In their tab order: the filter, the table, the button.
void TableWindow::buildControls() {
    TableFilter = new FilterBar(this);
    TableFilter->setObjectName(QStringLiteral("TableFilter"));
    Table = new QTableView(this);
    Table->setObjectName(QStringLiteral("Table"));
    Table->setModel(m_model.get());
    B_ChangeSelected = new QPushButton(QStringLiteral("Change selected…"), this);
    B_ChangeSelected->setObjectName(QStringLiteral("B_ChangeSelected"));
    B_ChangeSelected->setAutoDefault(false);

    auto* bottom = new QHBoxLayout;
    bottom->addStretch(1);
    bottom->addWidget(B_ChangeSelected);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(TableFilter);
    layout->addWidget(Table, 1);
    layout->addLayout(bottom);
    resize(900, 500);
}

void TableWindow::setUpView() {
    Table->setSelectionBehavior(QAbstractItemView::SelectRows);
    Table->setSelectionMode(QAbstractItemView::ExtendedSelection);
    // Typing or F2 edits a cell; a double-click, like Return, shows the record on its page.
    Table->setEditTriggers(QAbstractItemView::EditKeyPressed | QAbstractItemView::AnyKeyPressed);
    Table->verticalHeader()->setDefaultSectionSize(Table->fontMetrics().height() + 6);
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
                m_model->sort(column, order);
            });
    connect(Table->horizontalHeader(), &QHeaderView::customContextMenuRequested, this,
            &TableWindow::chooseColumns);
    connect(Table, &QTableView::activated, this, [this](const QModelIndex& at) {
        emit showRecord(m_kind, m_model->recordAt(at.row()));
    });
    connect(B_ChangeSelected, &QPushButton::clicked, this, [this] { changeSelected(); });
}

// The window's filter box and the page's are one filter, typed in either. A load or an edit may
// change what matches.
void TableWindow::linkFilters() {
    m_filterDelay = new QTimer(this);
    m_filterDelay->setSingleShot(true);
    m_filterDelay->setInterval(200);
    connect(m_filterDelay, &QTimer::timeout, this, &TableWindow::applyFilter);
    connect(TableFilter, &FilterBar::queryChanged, this, [this](const QString& query) {
        if (m_pageFilter && m_pageFilter->query() != query)
            m_pageFilter->edit()->setText(query);
        m_filterDelay->start();
    });
    if (m_pageFilter) {
        connect(m_pageFilter, &FilterBar::queryChanged, this, [this](const QString& query) {
            if (TableFilter->query() != query)
                TableFilter->edit()->setText(query);
        });
        TableFilter->edit()->setText(m_pageFilter->query());
    }
    for (auto signal : {&Database::loaded, &Database::reset})
        connect(&m_db, signal, this, [this] { m_filterDelay->start(); });
}

TableWindow::~TableWindow() = default;

void TableWindow::closeEvent(QCloseEvent* event) {
    saveColumns();
    QDialog::closeEvent(event);
}

std::vector<int> TableWindow::selectedRecords() const {
    std::vector<int> records;
    for (const QModelIndex& at : Table->selectionModel()->selectedRows())
        records.push_back(m_model->recordAt(at.row()));
    std::sort(records.begin(), records.end());
    return records;
}

void TableWindow::changeSelected() {
    m_bulk.changeSelected(m_db, selectedRecords());
}

// What a cell takes is what Update takes: text the encoding can hold, a value that reads back.
bool TableWindow::storeCell(int row, int column, const QString& text) {
    const TMatrix& table = m_db.table();
    const QString field = QString::fromUtf8(fieldLabel(m_kind, column));
    if (table.isRemoved(row)) {
        m_dialogs.message(FieldRefusal::recordRemoved(row));
        return false;
    }
    const std::optional<QByteArray> bytes =
        storedCell(table.cell(row, column), text, table.encoding());
    if (!bytes) {
        m_dialogs.message(FieldRefusal::encodingCannotHold(field));
        return false;
    }
    std::vector<QByteArray> fields;
    for (int c = 1; c < table.columns(); ++c)
        fields.push_back(c == column ? *bytes : table.cellBytes(row, c));
    if (const FieldCheck check = CheckFields(m_kind, fields)) {
        m_dialogs.message(FieldRefusal::wouldNotReadBack(
            QString::fromUtf8(fieldLabel(m_kind, check.column)), check.problem));
        return false;
    }
    const QString name = decodeCell(table.cell(row, 2), table.encoding());
    m_ws.history.change(
        m_db, QStringLiteral("Edit %1 %2").arg(QLatin1String(kindInfo(m_kind).noun), name), row,
        {{column, *bytes}});
    return true;
}

void TableWindow::applyFilter() {
    const RecordFilter filter(TableFilter->query(), filterFields(m_kind));
    if (!filter.error().isEmpty())
        TableFilter->showError(filter.error());
    if (filter.isEmpty()) {
        if (filter.error().isEmpty())
            TableFilter->clearStatus();
        m_model->showAll();
        return;
    }
    const BusyCursor busy;
    const TMatrix& table = m_db.table();
    std::vector<int> rows;
    for (int r = 0; r <= table.last(); ++r) {
        if (filter.matches(table, r))
            rows.push_back(r);
    }
    // A regular expression stopped on some record would leave the table silently short.
    if (const QString reason = filter.stopReason(table); !reason.isEmpty()) {
        TableFilter->showError(reason);
        m_model->showAll();
        return;
    }
    TableFilter->showCount(int(rows.size()), table.last() + 1);
    m_model->showOnly(std::move(rows));
}

void TableWindow::chooseColumns(const QPoint& at) {
    QHeaderView* header = Table->horizontalHeader();
    QMenu menu(this);
    for (int c = 0; c < m_model->columnCount(); ++c) {
        QAction* column =
            menu.addAction(m_model->headerData(c, Qt::Horizontal, Qt::DisplayRole).toString());
        column->setCheckable(true);
        column->setChecked(!header->isSectionHidden(c));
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

void TableWindow::saveColumns() const {
    QSettings settings(WindowPlacement::settingsPath(), QSettings::IniFormat);
    settings.setValue(settingsKey(m_kind), Table->horizontalHeader()->saveState());
}
