#include "widgets/RecordListView.h"

#include "store/RecordListModel.h"
#include "store/RuntimeErrors.h"

#include "widgets/FullTextTip.h"

#include <QHelpEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QStyle>
#include <QStyledItemDelegate>
#include <QToolTip>

#include <algorithm>

namespace {

// The entry of the record shown outside the filter reads in italics and in the colour of text
// not in force, so it stands apart from the entries the filter matches.
class EntryDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

protected:
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override {
        QStyledItemDelegate::initStyleOption(option, index);
        if (index.data(RecordListModel::OutsideFilterRole).toBool()) {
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
    // A layout of a million entries takes some 30 ms in one pass; in batches it took ten
    // thousand turns of the event loop, and the entries on screen came last.
    setLayoutMode(QListView::SinglePass);
    setItemDelegate(new EntryDelegate(this));
}

void RecordListView::setRecordModel(RecordListModel* model) {
    m_model = model;
    setModel(model);
    // When the selected entry leaves the list (its record is gone), the entry that takes its
    // place is selected.
    connect(model, &QAbstractItemModel::rowsAboutToBeRemoved, this,
            [this](const QModelIndex&, int first, int last) {
                const int selected = selectedPosition();
                m_reselect = selected >= first && selected <= last ? first : -1;
            });
    connect(model, &QAbstractItemModel::rowsRemoved, this, [this] {
        if (m_reselect >= 0 && m_model->count() > 0)
            selectPosition(std::min(m_reselect, m_model->count() - 1));
        m_reselect = -1;
    });
}

void RecordListView::dataChanged(const QModelIndex& topLeft, const QModelIndex& bottomRight,
                                 const QList<int>& roles) {
    // A list view lays out all its entries again at any change of data: at a million entries
    // that is 30 ms for each edited record.
    if (topLeft.row() == 0)
        QListView::dataChanged(topLeft, bottomRight, roles);
    else
        QAbstractItemView::dataChanged(topLeft, bottomRight, roles);
}

int RecordListView::selectedPosition() const {
    const QModelIndex current = currentIndex();
    if (!current.isValid() || !selectionModel()->isSelected(current))
        return -1;
    return current.row();
}

void RecordListView::selectPosition(int position) {
    if (position < 0) {
        selectionModel()->clear();
        return;
    }
    if (position >= model()->rowCount())
        throw EListError(position);
    const QModelIndex at = model()->index(position, 0);
    selectionModel()->setCurrentIndex(at, QItemSelectionModel::ClearAndSelect);
    scrollTo(at);
    m_scrollPending = !visualRect(at).isValid();
}

void RecordListView::updateGeometries() {
    QListView::updateGeometries();
    if (!m_scrollPending)
        return;
    const QModelIndex current = currentIndex();
    if (!current.isValid()) {
        m_scrollPending = false;
    } else if (visualRect(current).isValid()) {
        m_scrollPending = false;
        scrollTo(current);
    }
}

void RecordListView::keyboardSearch(const QString& search) {
    if (!m_model) {
        QListView::keyboardSearch(search);
        return;
    }
    if (search.isEmpty())
        return;
    if (!m_lastKey.isValid() || m_lastKey.elapsed() >= TypeAheadInterval)
        m_typed.clear();
    m_typed += search;
    m_lastKey.start();
    const int found = m_model->findPrefix(m_typed);
    if (found >= 0)
        selectPosition(found);
}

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
    if (m_everyClickCounts && at.row() == selectedPosition()) {
        QListView::mousePressEvent(event);
        emit userClicked();
        return;
    }
    asUser([&] { QListView::mousePressEvent(event); });
}

void RecordListView::keyPressEvent(QKeyEvent* event) {
    asUser([&] { QListView::keyPressEvent(event); });
}

QSize RecordListView::sizeHint() const {
    QSize hint = QListView::sizeHint();
    if (minimumWidth() > 0)
        hint.setWidth(minimumWidth());
    return hint;
}

bool RecordListView::entryCutOff(int position) const {
    if (!model() || position < 0 || position >= model()->rowCount())
        return false;
    const QModelIndex at = model()->index(position, 0);
    const QRect rect = visualRect(at);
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
            QToolTip::showText(help->globalPos(),
                               fullTextTip(QString(), at.data(Qt::DisplayRole).toString()),
                               viewport(), visualRect(at));
            return true;
        }
    }
    return QListView::viewportEvent(event);
}
