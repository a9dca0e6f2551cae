#pragma once

#include <QTableView>

#include <vector>

// The table of a table window, whose first columns stay in view while it scrolls sideways: a
// second view over the same model and selection lies over its left part, showing those columns
// alone, and scrolls up and down with it. The columns keep the same widths in both, and a click
// on either header sorts.
class TableWindowView : public QTableView {
    Q_OBJECT
public:
    explicit TableWindowView(QWidget* parent = nullptr);

    // After setModel: these columns, in this order, come first on screen and stay in view.
    void freeze(std::vector<int> columns);
    QTableView* frozenPart() const;
    bool isFrozen(int column) const;
    // How wide the column must be to show these rows' cells whole, as the view paints them.
    int widthToShow(int column, const std::vector<int>& rows) const;

protected:
    void resizeEvent(QResizeEvent* event) override;
    void updateGeometries() override;
    void scrollTo(const QModelIndex& index, ScrollHint hint = EnsureVisible) override;
    bool edit(const QModelIndex& index, EditTrigger trigger, QEvent* event) override;

private:
    class FrozenPart;
    void connectParts();
    void showFrozenColumns();
    void keepFrozenFirst();
    void placeFrozenPart();
    int frozenWidth() const;

    FrozenPart* m_frozen;
    std::vector<int> m_columns;
    bool m_moving = false;
};
