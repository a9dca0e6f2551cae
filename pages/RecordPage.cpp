#include "pages/RecordPage.h"

#include "pages/ListFilter.h"
#include "store/format/KindFields.h"
#include "store/models/RecordListModel.h"
#include "store/query/KindFilterFields.h"
#include "widgets/RecordListView.h"

#include <QItemSelectionModel>
#include <QLabel>
#include <QPushButton>

namespace {
// An added record has its ID and its database name alone: its entry shows the database name
// until the list is next filled.
constexpr int DbNameColumn = 2;
} // namespace

RecordPage::RecordPage(PageContext& ctx, Database& db, FieldSchema schema, QWidget* parent)
    : QWidget(parent), m_ctx(ctx), m_db(db),
      m_list(std::make_unique<RecordListModel>(db.table(), db.info().labelColumn)),
      m_fields(std::make_unique<FieldBoxes>(schema, this)) {
    // The list follows first, so the page's own steps below find it up to date.
    m_list->follow(db, {true, DbNameColumn, {}});
}

RecordPage::~RecordPage() = default;

const TMatrix& RecordPage::table() const {
    return m_db.table();
}

void RecordPage::setUp(Controls controls, RecordCommandTexts texts) {
    m_controls = controls;
    m_controls.list->setRecordModel(m_list.get());
    m_commands = std::make_unique<RecordCommands>(
        m_ctx,
        RecordCommands::Page{
            m_db, *m_list, *m_controls.list, *m_fields, [this](int row) { show(row, false); },
            [this](bool showFirst) { fillList(showFirst); }, [this] { return m_shownRow; }},
        std::move(texts));
    connect(m_controls.list, &RecordListView::userClicked, this,
            m_ctx.catcher.wrap([this] { listClicked(); }));
    connectButtons();
    m_filter = new ListFilter(*m_controls.filter, *m_list, *m_controls.list, m_db,
                              filterFields(m_db.kind()), [this] { return m_shownRow; });
    followData();
    followSelection();
}

void RecordPage::connectButtons() {
    const ErrorCatcher& c = m_ctx.catcher;
    connect(m_controls.add, &QPushButton::clicked, this, c.wrap([this] { commands().add(); }));
    connect(m_controls.update, &QPushButton::clicked, this,
            c.wrap([this] { commands().update(); }));
    connect(m_controls.remove, &QPushButton::clicked, this,
            c.wrap([this] { commands().remove(); }));
    connect(m_controls.sortByName, &QPushButton::clicked, this,
            c.wrap([this] { commands().sort(true); }));
    connect(m_controls.sortById, &QPushButton::clicked, this,
            c.wrap([this] { commands().sort(false); }));
    // The search offers no text of its own: a cancelled prompt searches the empty text.
    connect(m_controls.search, &QPushButton::clicked, this,
            c.wrap([this] { commands().search(QString()); }));
}

void RecordPage::search() {
    if (m_controls.search->isEnabled())
        m_controls.search->click();
}

// The position counter names the selected entry wherever it goes: a filter typed or cleared, a
// sort, or another entry moving before it changes its position without a click.
void RecordPage::followSelection() {
    const auto showPosition = [this] {
        m_controls.position->setText(QString::number(m_controls.list->selectedPosition()));
    };
    QItemSelectionModel* selection = m_controls.list->selectionModel();
    connect(selection, &QItemSelectionModel::currentChanged, this, showPosition);
    connect(selection, &QItemSelectionModel::selectionChanged, this, showPosition);
    connect(m_list.get(), &QAbstractItemModel::rowsMoved, this, showPosition);
    connect(m_list.get(), &QAbstractItemModel::rowsInserted, this, showPosition);
    connect(m_list.get(), &QAbstractItemModel::rowsRemoved, this, showPosition);
    connect(m_list.get(), &QAbstractItemModel::layoutChanged, this, showPosition);
    connect(m_list.get(), &QAbstractItemModel::modelReset, this, showPosition);
}

// The boxes and counters follow the database; the list follows it by itself.
void RecordPage::followData() {
    const ErrorCatcher& c = m_ctx.catcher;
    connect(&m_db, &Database::loaded, this, c.wrap([this] {
        prepareIndexes();
        fillList(true);
    }));
    connect(&m_db, &Database::reset, this, c.wrap([this] {
        showCounters();
        show(0, false);
    }));
    connect(&m_db, &Database::rowChanged, this, [this](int row) {
        if (row == m_shownRow)
            show(row, false);
    });
    connect(&m_db, &Database::rowsChanged, this, [this](const QList<int>& rows) {
        if (rows.contains(m_shownRow))
            show(m_shownRow, false);
    });
    connect(&m_db, &Database::rowAppended, this, [this] { showCounters(); });
    connect(&m_db, &Database::rowDropped, this, [this](int row) { rowDropped(row); });
    connect(&m_db, &Database::encodingChanged, this, c.wrap([this] {
        const int row = m_shownRow;
        fillList(false);
        showRecord(m_db.isLoaded() && row >= 0 && row <= table().last() ? row : 0);
    }));
}

void RecordPage::rowDropped(int row) {
    showCounters();
    // The record shown is gone: the entry that took its place is shown.
    if (row == m_shownRow) {
        const int selected = m_controls.list->selectedPosition();
        show(selected >= 0 ? m_list->rowOf(selected) : 0, false);
    }
}

void RecordPage::showCounters() {
    m_controls.last->setText(QString::number(table().last()));
}

void RecordPage::show(int row, bool byClick) {
    m_shownRow = row;
    // Its entry stays in the list whatever the filter hides, until another record is shown.
    m_list->pin(row);
    m_fields->show(table(), row);
    m_controls.position->setText(QString::number(m_controls.list->selectedPosition()));
    showBeside(row, byClick);
}

// The list holds every record already (it follows the database); filling selects the first
// entry and brings what the scans keep up to date, so no later click pays for it.
void RecordPage::fillList(bool showFirst) {
    if (m_list->count() == 0 && table().last() >= 0)
        m_list->fill(table().last());
    if (m_list->count() == 0 && m_list->filtering() && table().last() >= 0) {
        // The filter hides every record: the first is shown, outside the filter.
        m_list->finishPass();
        if (m_list->count() == 0)
            m_list->pin(m_list->firstUnfilteredRow());
    }
    m_controls.list->selectPosition(0);
    showCounters();
    const int row = m_list->rowOf(m_controls.list->selectedPosition());
    m_list->prepareTypeAhead();
    m_commands->prepareSearch();
    if (showFirst)
        show(row, false);
}

void RecordPage::showRecord(int row) {
    m_commands->selectAndShow(row);
}

void RecordPage::listClicked() {
    show(m_list->rowOf(m_controls.list->selectedPosition()), true);
}
