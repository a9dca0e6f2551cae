/*
 * Replaces QListView's layout of entries with arithmetic: an entry's place is its row times one
 * cached height, less the scroll offset, and hit tests, painting and selection rest on that. The
 * vertical scroll bar counts entries, so pixel offsets are derived from its value, and its range
 * has to be up to date before scrolling to a row. Mouse and keyboard input passes through a
 * wrapper that compares the selected row before and after to decide whether to emit userClicked.
 * Reselecting after a removal and prefix type-ahead need the model to come in through
 * setRecordModel.
 */
#include "widgets/RecordListView.h"

#include "store/io/RuntimeErrors.h"
#include "store/models/RecordListModel.h"

#include "widgets/FullTextTip.h"

#include <QCursor>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QScrollBar>
#include <QStyle>
#include <QStyledItemDelegate>
#include <QToolTip>

#include <algorithm>
#include <climits>

namespace {

// The entry of the record shown outside the filter reads in italics and in the colour of text
// not in force, so it stands apart from the entries the filter matches.
class EntryDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

protected:
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override {
        // The base call fills the option from the index, so the changes have to follow it or they
        // would be overwritten.
        QStyledItemDelegate::initStyleOption(option, index);
        if (index.data(RecordListModel::OutsideFilterRole).toBool()) {
            // The colour is taken from the disabled group but set for the Text role in all groups,
            // so it holds whether or not the window is active.
            option->font.setItalic(true);
            option->palette.setColor(QPalette::Text,
                                     option->palette.color(QPalette::Disabled, QPalette::Text));
        }
    }
};

} // namespace

RecordListView::RecordListView(QWidget* parent) : QListView(parent) {
    setSelectionMode(QAbstractItemView::SingleSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setUniformItemSizes(true);
    // As a list box scrolls: by whole entries, the top one always shown in full.
    setVerticalScrollMode(ScrollPerItem);
    setHorizontalScrollMode(ScrollPerPixel);
    setItemDelegate(new EntryDelegate(this));
}

void RecordListView::setRecordModel(RecordListModel* model) {
    m_model = model;
    setModel(model);
    // When the selected entry leaves the list (its record is gone), the entry that takes its
    // place is selected.
    connect(model, &QAbstractItemModel::rowsAboutToBeRemoved, this,
            [this](const QModelIndex&, int first, int last) {
                // The rows are still in the model at this signal, so their numbers can be compared
                // with the selection. If selectedPosition gives 4 while rows 3 to 5 go, 3 is
                // remembered; a removal elsewhere stores -1.
                const int selected = selectedPosition();
                m_reselect = selected >= first && selected <= last ? first : -1;
            });
    // Once the rows are gone, the remembered position holds the entry that followed them. If the
    // tail was removed, the last entry left is taken: with 8 remembered and eight entries
    // remaining, min(8, 7) selects 7. An emptied list selects nothing.
    connect(model, &QAbstractItemModel::rowsRemoved, this, [this] {
        if (m_reselect >= 0 && m_model->count() > 0)
            selectPosition(std::min(m_reselect, m_model->count() - 1));
        m_reselect = -1;
    });
}

int RecordListView::selectedPosition() const {
    const QModelIndex current = currentIndex();
    // An entry can be current without being selected, so both are checked.
    if (!current.isValid() || !selectionModel()->isSelected(current))
        return -1;
    return current.row();
}

void RecordListView::selectPosition(int position) {
    if (position < 0) {
        // Clears the current index along with the selection, so the next cursor key starts at the
        // first entry.
        selectionModel()->clear();
        return;
    }
    // Positions count from 0: in a list of five entries 4 is accepted and 5 throws.
    if (position >= model()->rowCount())
        throw EListError(position);
    const QModelIndex at = model()->index(position, 0);
    selectionModel()->setCurrentIndex(at, QItemSelectionModel::ClearAndSelect);
    scrollTo(at);
}

// --- One height for every entry ---

int RecordListView::entries() const {
    return model() ? model()->rowCount(rootIndex()) : 0;
}

// Measures the first entry once and keeps the result until reset or changeEvent zeroes it. The
// result is at least 1 because other methods divide by it.
int RecordListView::entryHeight() const {
    if (m_entryHeight > 0)
        return m_entryHeight;
    // The font's height stands in for an empty list and is not cached, so the first real entry
    // still gets measured.
    if (entries() == 0)
        return std::max(1, fontMetrics().height());
    QStyleOptionViewItem option;
    initViewItemOption(&option);
    const QModelIndex first = model()->index(0, 0, rootIndex());
    m_entryHeight = std::max(1, itemDelegate()->sizeHint(option, first).height());
    return m_entryHeight;
}

int RecordListView::entryAtY(int y) const {
    // With entries 20 high and entry 10 at the top, the offset is 200, so y = 45 gives 245 / 20 =
    // row 12. An empty list also gives 0, so callers must check for entries themselves.
    const qint64 row = (qint64(y) + verticalOffset()) / entryHeight();
    return int(std::clamp<qint64>(row, 0, std::max(entries() - 1, 0)));
}

QRect RecordListView::visualRect(const QModelIndex& index) const {
    if (!index.isValid() || index.parent() != rootIndex() || index.column() != modelColumn())
        return {};
    const int height = entryHeight();
    // The product is taken in 64 bits, as row times height can exceed an int in a long list.
    // Clamping to half the int range leaves room for QRect to add the height without overflow.
    const qint64 top = qint64(index.row()) * height - verticalOffset();
    return QRect(-horizontalOffset(), int(std::clamp<qint64>(top, INT_MIN / 2, INT_MAX / 2)),
                 viewport()->width(), height);
}

// Unlike entryAtY this does not clamp: a point beside or below the entries gives an invalid index,
// which mousePressEvent relies on.
QModelIndex RecordListView::indexAt(const QPoint& point) const {
    if (!model() || point.x() < 0 || point.x() >= viewport()->width())
        return {};
    const qint64 y = qint64(point.y()) + verticalOffset();
    // Negative values need their own test, since integer division rounds -5 / 20 to 0, which would
    // pass for the first row.
    if (y < 0 || y / entryHeight() >= entries())
        return {};
    return model()->index(int(y / entryHeight()), modelColumn(), rootIndex());
}

int RecordListView::entriesShown() const {
    // Entries cut off at the bottom don't count: a viewport 110 high with entries of 20 shows 5.
    // The minimum of 1 keeps page steps moving in a very low list.
    return std::max(1, viewport()->height() / entryHeight());
}

// The vertical scroll bar counts entries: its value is the entry at the top.
void RecordListView::scrollTo(const QModelIndex& index, ScrollHint hint) {
    if (!index.isValid())
        return;
    executeDelayedItemsLayout(); // the scroll bar's range follows the entries there are now
    const int row = index.row();
    const int shown = entriesShown();
    QScrollBar* bar = verticalScrollBar();
    int top = bar->value();
    switch (hint) {
    case PositionAtTop:
        top = row;
        break;
    case PositionAtBottom:
        top = row - shown + 1;
        break;
    case PositionAtCenter:
        top = row - shown / 2;
        break;
    // Scrolls no further than needed. With entry 10 at the top and 5 shown, row 17 moves the top
    // to 13, so 17 becomes the last full entry; row 12 changes nothing.
    case EnsureVisible:
        if (row < top)
            top = row;
        else if (row >= top + shown)
            top = row - shown + 1;
        break;
    }
    // The top worked out above may lie outside the range: row 2 placed at the bottom of 5 gives
    // -2, which becomes 0.
    bar->setValue(std::clamp(top, bar->minimum(), bar->maximum()));
}

void RecordListView::scrollContentsBy(int dx, int dy) {
    // dy arrives in scroll bar units, which are entries here, and must become pixels: going from
    // entry 10 to 13 gives dy = -3, or -60 pixels at a height of 20.
    viewport()->scroll(
        dx, int(std::clamp<qint64>(qint64(dy) * entryHeight(), -QWIDGETSIZE_MAX, QWIDGETSIZE_MAX)));
}

// Nothing to place: every entry's place follows from its row.
void RecordListView::doItemsLayout() {
    // The base class still calls updateGeometries, so a layout pass brings the scroll bar's range
    // up to date.
    QAbstractItemView::doItemsLayout();
}

void RecordListView::updateGeometries() {
    const int shown = entriesShown();
    QScrollBar* bar = verticalScrollBar();
    bar->setSingleStep(1);
    bar->setPageStep(shown);
    // The highest value is the top entry that leaves the last one at the bottom: 100 entries with
    // 5 shown give 0 to 95. A list that fits gets 0 to 0.
    bar->setRange(0, std::max(entries() - shown, 0));
    // Entries are as wide as the viewport, so there is nothing to scroll sideways.
    horizontalScrollBar()->setRange(0, 0);
    QAbstractItemView::updateGeometries();
}

int RecordListView::horizontalOffset() const {
    return horizontalScrollBar()->value();
}

int RecordListView::verticalOffset() const {
    return int(std::min<qint64>(qint64(verticalScrollBar()->value()) * entryHeight(), INT_MAX));
}

QModelIndex RecordListView::moveCursor(CursorAction action, Qt::KeyboardModifiers) {
    const int count = entries();
    if (count == 0)
        return {};
    const QModelIndex current = currentIndex();
    // Without a current entry, whichever cursor key is pressed goes to the first one.
    if (!current.isValid())
        return model()->index(0, modelColumn(), rootIndex());
    const int page = entriesShown();
    int row = current.row();
    switch (action) {
    case MoveUp:
    case MovePrevious:
        --row;
        break;
    case MoveDown:
    case MoveNext:
        ++row;
        break;
    case MovePageUp:
        row -= page;
        break;
    case MovePageDown:
        row += page;
        break;
    case MoveHome:
        row = 0;
        break;
    case MoveEnd:
        row = count - 1;
        break;
    case MoveLeft:
    case MoveRight:
        return current; // one column: nothing beside
    }
    // Steps past either end stop there: a page of 5 up from row 3 gives -2, clamped to 0.
    return model()->index(std::clamp(row, 0, count - 1), modelColumn(), rootIndex());
}

void RecordListView::setSelection(const QRect& rect, QItemSelectionModel::SelectionFlags command) {
    if (!selectionModel())
        return;
    const QRect area = rect.normalized();
    const qint64 height = entryHeight();
    // The rectangle is in viewport coordinates; adding the offset makes it relative to the first
    // entry. With an offset of 200 and a height of 20, y from 45 to 85 covers rows 245 / 20 = 12
    // to 285 / 20 = 14.
    const qint64 top = qint64(area.top()) + verticalOffset();
    const qint64 bottom = qint64(area.bottom()) + verticalOffset();
    if (entries() == 0 || area.right() < 0 || area.left() >= viewport()->width() || bottom < 0 ||
        top >= entries() * height) {
        // A rectangle that touches no entry still passes the command on, so a flag that clears the
        // old selection takes effect.
        selectionModel()->select(QItemSelection(), command);
        return;
    }
    const int first = int(std::max<qint64>(top / height, 0));
    const int last = int(std::min<qint64>(bottom / height, entries() - 1));
    const QModelIndex root = rootIndex();
    selectionModel()->select(QItemSelection(model()->index(first, modelColumn(), root),
                                            model()->index(last, modelColumn(), root)),
                             command);
}

QRegion RecordListView::visualRegionForSelection(const QItemSelection& selection) const {
    QRegion region;
    const QRect area = viewport()->rect();
    for (const QItemSelectionRange& range : selection) {
        if (range.parent() != rootIndex() || modelColumn() < range.left() ||
            modelColumn() > range.right())
            continue;
        const QRect top = visualRect(model()->index(range.top(), modelColumn(), rootIndex()));
        const QRect bottom = visualRect(model()->index(range.bottom(), modelColumn(), rootIndex()));
        // A range holds consecutive rows, so the first and last rectangles united cover those
        // between. Clipping to the viewport drops whatever is scrolled out of sight.
        region += top.united(bottom).intersected(area);
    }
    return region;
}

void RecordListView::paintEvent(QPaintEvent* event) {
    const int count = entries();
    // This return is needed because entryAtY gives 0 for an empty list, and the loop below would
    // then ask for a row that does not exist.
    if (count == 0)
        return;
    QPainter painter(viewport());
    QStyleOptionViewItem option;
    initViewItemOption(&option);
    // One option serves all the rows, so the common state is kept here and restored per row;
    // otherwise selection and focus flags would carry over to the next entry.
    const QStyle::State state = option.state;
    const QModelIndex current = currentIndex();
    const bool focus = (hasFocus() || viewport()->hasFocus()) && current.isValid();
    const QModelIndex hover = viewport()->underMouse()
                                  ? indexAt(viewport()->mapFromGlobal(QCursor::pos()))
                                  : QModelIndex();
    // Only rows that meet the exposed area are drawn, so the cost does not grow with the length of
    // the list.
    const int last = entryAtY(event->rect().bottom());
    for (int row = entryAtY(event->rect().top()); row <= last; ++row) {
        const QModelIndex index = model()->index(row, modelColumn(), rootIndex());
        option.rect = visualRect(index);
        option.state = state;
        if (selectionModel() && selectionModel()->isSelected(index))
            option.state |= QStyle::State_Selected;
        if ((state & QStyle::State_Enabled) && !(model()->flags(index) & Qt::ItemIsEnabled)) {
            option.state &= ~QStyle::State_Enabled;
            option.palette.setCurrentColorGroup(QPalette::Disabled);
        }
        if (focus && index == current)
            option.state |= QStyle::State_HasFocus;
        option.state.setFlag(QStyle::State_MouseOver, index == hover);
        itemDelegate()->paint(&painter, option, index);
    }
}

// QListView's own bookkeeping of places is left out: it would place every entry again.
void RecordListView::rowsInserted(const QModelIndex& parent, int start, int end) {
    // Calls the grandparent class on purpose to pass over QListView. The layout scheduled below
    // then refreshes the scroll range.
    QAbstractItemView::rowsInserted(parent, start, end);
    if (parent == rootIndex())
        scheduleDelayedItemsLayout();
}

void RecordListView::rowsAboutToBeRemoved(const QModelIndex& parent, int start, int end) {
    QAbstractItemView::rowsAboutToBeRemoved(parent, start, end);
    // The rows are still present here. The layout is delayed, so it counts the entries after they
    // have gone.
    if (parent == rootIndex())
        scheduleDelayedItemsLayout();
}

void RecordListView::reset() {
    // Zeroed before the base call, so any measuring that call leads to uses the new contents.
    m_entryHeight = 0;
    QListView::reset();
}

void RecordListView::changeEvent(QEvent* event) {
    // Font and style both feed the delegate's size hint, so either change makes the cached height
    // stale.
    if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange)
        m_entryHeight = 0;
    QListView::changeEvent(event);
}

void RecordListView::keyboardSearch(const QString& search) {
    if (!m_model) {
        QListView::keyboardSearch(search);
        return;
    }
    if (search.isEmpty())
        return;
    // The timer restarts at each key, so the interval runs from the previous key, not the first:
    // a, b and c typed 400 ms apart search for "abc", while a pause of 500 ms starts a new word.
    if (!m_lastKey.isValid() || m_lastKey.elapsed() >= TypeAheadInterval)
        m_typed.clear();
    m_typed += search;
    m_lastKey.start();
    const int found = m_model->findPrefix(m_typed);
    // With no match the selection stays and the typed text is kept. selectPosition emits nothing
    // itself; for typed keys userClicked comes from the asUser call in keyPressEvent.
    if (found >= 0)
        selectPosition(found);
}

// Emits after the action has finished, so receivers see the new selection. An action that leaves
// the same row selected, or none, stays silent.
template <class F> void RecordListView::asUser(F&& action) {
    const int before = selectedPosition();
    action();
    const int after = selectedPosition();
    if (after >= 0 && after != before)
        emit userClicked();
}

void RecordListView::mousePressEvent(QMouseEvent* event) {
    // A click below the last entry keeps the selection, as a list box does.
    const QModelIndex at = indexAt(event->position().toPoint());
    if (!at.isValid())
        return;
    // Has to be decided before the base class handles the press, while selectedPosition still
    // gives the old row. asUser would find no change for this entry, so the signal is emitted
    // directly.
    if (m_everyClickCounts && at.row() == selectedPosition()) {
        QListView::mousePressEvent(event);
        emit userClicked();
        return;
    }
    asUser([&] { QListView::mousePressEvent(event); });
}

void RecordListView::keyPressEvent(QKeyEvent* event) {
    // Covers cursor keys, which reach moveCursor, and letters, which reach keyboardSearch, both
    // called by the base class.
    asUser([&] { QListView::keyPressEvent(event); });
}

QSize RecordListView::sizeHint() const {
    QSize hint = QListView::sizeHint();
    // A minimum width of 0 means none was set, and QListView's own hint stands.
    if (minimumWidth() > 0)
        hint.setWidth(minimumWidth());
    return hint;
}

bool RecordListView::entryCutOff(int position) const {
    if (!model() || position < 0 || position >= model()->rowCount())
        return false;
    const QModelIndex at = model()->index(position, 0);
    const QRect rect = visualRect(at);
    // QRect's right edge is inclusive, hence the - 1 and + 1. In a viewport 200 wide with a style
    // metric of 2, margins are 6, so text of 194 pixels fits and 195 counts as cut off.
    const int visible = std::min(rect.right(), viewport()->width() - 1) - rect.left() + 1;
    // The item's text margins, as the delegate draws them.
    const int margins = 2 * (style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, this) + 1);
    const QString text = at.data(Qt::DisplayRole).toString();
    return fontMetrics().horizontalAdvance(text) > visible - margins;
}

bool RecordListView::viewportEvent(QEvent* event) {
    if (event->type() == QEvent::ToolTip) {
        auto* help = static_cast<QHelpEvent*>(event);
        const QModelIndex at = indexAt(help->pos());
        if (at.isValid() && entryCutOff(at.row())) {
            // The entry's rectangle is passed along so that the tip disappears once the mouse
            // leaves that entry.
            QToolTip::showText(help->globalPos(),
                               fullTextTip(QString(), at.data(Qt::DisplayRole).toString()),
                               viewport(), visualRect(at));
            return true;
        }
    }
    return QListView::viewportEvent(event);
}
