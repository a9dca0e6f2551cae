#pragma once

#include <QElapsedTimer>
#include <QListView>

class RecordListModel;

// A list box. It raises `userClicked` only when the user changes the selection with the mouse or
// the keyboard (type-ahead included); selecting from code raises nothing. Over a record list
// model its type-ahead matches whole entry texts from the top.
class RecordListView : public QListView {
    Q_OBJECT
public:
    explicit RecordListView(QWidget* parent = nullptr);

    void setRecordModel(RecordListModel* model);
    RecordListModel* recordModel() const { return m_model; }

    // The selected position, -1 when none.
    int selectedPosition() const;
    // Selects a position from code (no click); -1 clears the selection.
    // Throws EListError for a position the list does not have.
    void selectPosition(int position);

    // Type-ahead: letters typed less than half a second apart select the first entry whose text
    // begins with them.
    static constexpr int TypeAheadInterval = 500;

    // A list whose entries are jumps (not a choice) raises a click for every mouse click on an
    // entry, the selected one too.
    void setEveryClickCounts(bool on) { m_everyClickCounts = on; }
    void keyboardSearch(const QString& search) override;
    // As wide as the form asks (its minimum width) at first; the window's spare width goes to
    // the list.
    QSize sizeHint() const override;
    // True when the entry at position is wider than the list shows.
    bool entryCutOff(int position) const;

signals:
    void userClicked();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    // An entry cut off by the list's edge shows in full in a tool tip.
    bool viewportEvent(QEvent* event) override;
    // An entry selected before the entries were laid out is scrolled into view once they are.
    void updateGeometries() override;
    // Entries of one height stay where they are when their texts change: only the first one,
    // whose size every entry takes, lays the list out again.
    void dataChanged(const QModelIndex& topLeft, const QModelIndex& bottomRight,
                     const QList<int>& roles = QList<int>()) override;

private:
    template <class F> void asUser(F&& action);

    RecordListModel* m_model = nullptr;
    bool m_everyClickCounts = false;
    bool m_scrollPending = false;
    int m_reselect = -1; // the position to select once the selected entry is gone
    QString m_typed;
    QElapsedTimer m_lastKey;
};
