#include "widgets/RecordListView.h"

#include "store/RecordListModel.h"
#include "store/RuntimeErrors.h"

#include <QKeyEvent>
#include <QMouseEvent>

RecordListView::RecordListView(QWidget* parent) : QListView(parent) {
    setSelectionMode(QAbstractItemView::SingleSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setUniformItemSizes(true);
    setLayoutMode(QListView::Batched);
}

void RecordListView::setRecordModel(RecordListModel* model) {
    m_model = model;
    setModel(model);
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
