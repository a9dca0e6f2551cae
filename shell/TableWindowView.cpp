#include "shell/TableWindowView.h"

#include <QHeaderView>
#include <QItemSelectionModel>
#include <QPointer>
#include <QScrollBar>
#include <QSignalBlocker>

#include <algorithm>

namespace {

// The header over the columns marks those the selection reaches, as Qt's does, but from the
// selection's ranges. Qt asks every row of a range whether it may be selected, for each section
// painted and for its neighbours, so a repaint took a fifth of a second while a column of a
// million records was selected; Qt is given a selection of its own that stays empty.
class ColumnHeader : public QHeaderView {
public:
    explicit ColumnHeader(QWidget* parent) : QHeaderView(Qt::Horizontal, parent) {
        setSectionsClickable(true);
        setHighlightSections(false);
    }

    void setSelectionModel(QItemSelectionModel* selection) override {
        if (m_selection)
            disconnect(m_selection, nullptr, this, nullptr);
        m_selection = selection;
        if (!m_empty || m_empty->model() != selection->model())
            m_empty = new QItemSelectionModel(selection->model(), this);
        QHeaderView::setSelectionModel(m_empty);
        connect(selection, &QItemSelectionModel::selectionChanged, viewport(),
                qOverload<>(&QWidget::update));
    }

protected:
    void initStyleOptionForIndex(QStyleOptionHeader* option, int logicalIndex) const override {
        QHeaderView::initStyleOptionForIndex(option, logicalIndex);
        if (!m_selection || !model())
            return;
        std::vector<std::pair<int, int>> rows; // the ranges over the column, top and bottom
        for (const QItemSelectionRange& range : m_selection->selection()) {
            if (range.left() <= logicalIndex && logicalIndex <= range.right())
                rows.emplace_back(range.top(), range.bottom());
        }
        if (rows.empty())
            return;
        option->state |= QStyle::State_On; // every cell of the table may be selected
        std::sort(rows.begin(), rows.end());
        int covered = -1; // rows 0..covered are selected
        for (const auto& [top, bottom] : rows) {
            if (top > covered + 1)
                return;
            covered = std::max(covered, bottom);
        }
        if (covered >= model()->rowCount() - 1)
            option->state |= QStyle::State_Sunken;
    }

private:
    QPointer<QItemSelectionModel> m_selection;
    QItemSelectionModel* m_empty = nullptr;
};

} // namespace

// The left part; the table hands it the editing of its cells, which it alone shows.
class TableWindowView::FrozenPart : public QTableView {
public:
    using QAbstractItemView::edit;
    explicit FrozenPart(QWidget* parent) : QTableView(parent) {
        setHorizontalHeader(new ColumnHeader(this));
    }
};

TableWindowView::TableWindowView(QWidget* parent)
    : QTableView(parent), m_frozen(new FrozenPart(this)) {
    setHorizontalHeader(new ColumnHeader(this));
    m_frozen->setObjectName(QStringLiteral("FrozenColumns"));
    // The keys stay with the table; a click on the left part selects in the one selection.
    m_frozen->setFocusPolicy(Qt::NoFocus);
    m_frozen->verticalHeader()->hide();
    m_frozen->setFrameShape(QFrame::NoFrame);
    m_frozen->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_frozen->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_frozen->horizontalHeader()->setSortIndicatorShown(true);
    m_frozen->horizontalHeader()->setSectionsClickable(true);
    m_frozen->hide();
    viewport()->stackUnder(m_frozen);
    // Whole pixels, so a column is never half under the left part.
    setHorizontalScrollMode(ScrollPerPixel);
}

QTableView* TableWindowView::frozenPart() const {
    return m_frozen;
}

bool TableWindowView::isFrozen(int column) const {
    return std::find(m_columns.begin(), m_columns.end(), column) != m_columns.end();
}

void TableWindowView::freeze(std::vector<int> columns) {
    const bool first = m_columns.empty();
    m_columns = std::move(columns);
    // Before the model, as for the table: afterwards each of a million rows takes it in turn.
    m_frozen->verticalHeader()->setDefaultSectionSize(verticalHeader()->defaultSectionSize());
    m_frozen->setModel(model());
    m_frozen->setSelectionModel(selectionModel());
    m_frozen->setEditTriggers(editTriggers());
    m_frozen->setSelectionBehavior(selectionBehavior());
    m_frozen->setSelectionMode(selectionMode());
    if (first)
        connectParts();
    keepFrozenFirst();
    showFrozenColumns();
    {
        const QSignalBlocker quiet(m_frozen->horizontalHeader());
        m_frozen->horizontalHeader()->setSortIndicator(horizontalHeader()->sortIndicatorSection(),
                                                       horizontalHeader()->sortIndicatorOrder());
    }
    m_frozen->show();
    placeFrozenPart();
}

void TableWindowView::connectParts() {
    QHeaderView* header = horizontalHeader();
    QHeaderView* frozenHeader = m_frozen->horizontalHeader();
    connect(header, &QHeaderView::sectionResized, this, [this](int column, int, int size) {
        if (isFrozen(column)) {
            m_frozen->setColumnWidth(column, size);
            placeFrozenPart();
        }
    });
    connect(frozenHeader, &QHeaderView::sectionResized, this,
            [this](int column, int, int size) { setColumnWidth(column, size); });
    connect(header, &QHeaderView::sortIndicatorChanged, this,
            [frozenHeader](int column, Qt::SortOrder order) {
                const QSignalBlocker quiet(frozenHeader);
                frozenHeader->setSortIndicator(column, order);
            });
    connect(frozenHeader, &QHeaderView::sortIndicatorChanged, header,
            &QHeaderView::setSortIndicator);
    connect(header, &QHeaderView::sectionMoved, this, [this] { keepFrozenFirst(); });
    connect(m_frozen->verticalScrollBar(), &QScrollBar::valueChanged, verticalScrollBar(),
            &QScrollBar::setValue);
    connect(verticalScrollBar(), &QScrollBar::valueChanged, m_frozen->verticalScrollBar(),
            &QScrollBar::setValue);
    // After an edit in the left part the keys go on to the table.
    connect(m_frozen->itemDelegate(), &QAbstractItemDelegate::closeEditor, this,
            [this] { setFocus(); });
    // A reset may forget which sections the left part hides.
    connect(model(), &QAbstractItemModel::modelReset, this, [this] { showFrozenColumns(); });
}

void TableWindowView::showFrozenColumns() {
    for (int c = 0; c < model()->columnCount(); ++c) {
        m_frozen->setColumnHidden(c, !isFrozen(c));
        if (isFrozen(c)) {
            setColumnHidden(c, false);
            m_frozen->setColumnWidth(c, columnWidth(c));
        }
    }
    QHeaderView* frozenHeader = m_frozen->horizontalHeader();
    for (size_t i = 0; i < m_columns.size(); ++i)
        frozenHeader->moveSection(frozenHeader->visualIndex(m_columns[i]), int(i));
}

// A column dragged before the frozen ones, or a frozen one dragged away, goes back.
void TableWindowView::keepFrozenFirst() {
    if (m_moving)
        return;
    m_moving = true;
    QHeaderView* header = horizontalHeader();
    for (size_t i = 0; i < m_columns.size(); ++i) {
        if (const int at = header->visualIndex(m_columns[i]); at != int(i))
            header->moveSection(at, int(i));
    }
    m_moving = false;
}

int TableWindowView::frozenWidth() const {
    int width = 0;
    for (int column : m_columns)
        width += columnWidth(column);
    return width;
}

void TableWindowView::placeFrozenPart() {
    if (m_columns.empty())
        return;
    m_frozen->setGeometry(verticalHeader()->width() + frameWidth(), frameWidth(), frozenWidth(),
                          viewport()->height() + horizontalHeader()->height());
    m_frozen->horizontalHeader()->setFixedHeight(horizontalHeader()->height());
}

void TableWindowView::resizeEvent(QResizeEvent* event) {
    QTableView::resizeEvent(event);
    placeFrozenPart();
}

void TableWindowView::updateGeometries() {
    QTableView::updateGeometries();
    placeFrozenPart();
}

// A frozen column needs no sideways scroll; any other must not end up under the left part.
void TableWindowView::scrollTo(const QModelIndex& index, ScrollHint hint) {
    QScrollBar* sideways = horizontalScrollBar();
    if (isFrozen(index.column())) {
        const int x = sideways->value();
        QTableView::scrollTo(index, hint);
        sideways->setValue(x);
        return;
    }
    QTableView::scrollTo(index, hint);
    if (const int hidden = frozenWidth() - visualRect(index).left(); hidden > 0)
        sideways->setValue(sideways->value() - hidden);
}

// A frozen column's cells show in the left part, so their editor opens there.
bool TableWindowView::edit(const QModelIndex& index, EditTrigger trigger, QEvent* event) {
    if (index.isValid() && isFrozen(index.column()) && m_frozen->isVisible())
        return m_frozen->edit(index, trigger, event);
    return QTableView::edit(index, trigger, event);
}

int TableWindowView::widthToShow(int column, const std::vector<int>& rows) const {
    QStyleOptionViewItem option;
    initViewItemOption(&option);
    int width = 0;
    for (int row : rows) {
        const QModelIndex index = model()->index(row, column);
        width = std::max(width, itemDelegateForIndex(index)->sizeHint(option, index).width());
    }
    return width + (showGrid() ? 1 : 0); // the grid line takes a pixel of the cell
}
