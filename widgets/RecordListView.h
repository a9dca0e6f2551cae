#pragma once

#include <QElapsedTimer>
#include <QListView>

class RecordListModel;

// A list box. It raises `userClicked` only when the user changes the selection with the mouse or
// the keyboard (type-ahead included); selecting from code raises nothing. Over a record list
// model its type-ahead matches whole entry texts from the top.
//
// Its entries are one line each, all of one height and as wide as the list: entry n stands n
// heights down, so a million entries take no layout at all (a QListView places each one, in
// batches while events run, a fifth of a second of them after every change of a long list).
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

    QRect visualRect(const QModelIndex& index) const override;
    QModelIndex indexAt(const QPoint& point) const override;
    void scrollTo(const QModelIndex& index, ScrollHint hint = EnsureVisible) override;
    void doItemsLayout() override;

signals:
    void userClicked();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    // An entry cut off by the list's edge shows in full in a tool tip.
    bool viewportEvent(QEvent* event) override;
    void changeEvent(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void updateGeometries() override;
    void scrollContentsBy(int dx, int dy) override;
    int horizontalOffset() const override;
    int verticalOffset() const override;
    QModelIndex moveCursor(CursorAction action, Qt::KeyboardModifiers modifiers) override;
    void setSelection(const QRect& rect, QItemSelectionModel::SelectionFlags command) override;
    QRegion visualRegionForSelection(const QItemSelection& selection) const override;
    void rowsInserted(const QModelIndex& parent, int start, int end) override;
    void rowsAboutToBeRemoved(const QModelIndex& parent, int start, int end) override;
    void reset() override;

private:
    template <class F> void asUser(F&& action);
    // The height of every entry: the first entry's.
    int entryHeight() const;
    int entries() const;
    // The entries the list shows in full.
    int entriesShown() const;
    // The entry whose line holds y (in the viewport), clamped to the entries there are.
    int entryAtY(int y) const;

    RecordListModel* m_model = nullptr;
    bool m_everyClickCounts = false;
    mutable int m_entryHeight = 0; // 0: not measured yet
    int m_reselect = -1;           // the position to select once the selected entry is gone
    QString m_typed;
    QElapsedTimer m_lastKey;
};
