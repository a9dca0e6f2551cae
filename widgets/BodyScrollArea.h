#pragma once

#include <QScrollArea>

// The scrolling part of a page. It asks for room to show its whole contents (a plain scroll area
// caps its wish at a few dozen lines), so the window's first size can show every page whole, yet
// it lets the window shrink below that and scrolls then. It is no stop of the tab order: the
// first Tab on a page goes to the page's list.
class BodyScrollArea : public QScrollArea {
    Q_OBJECT
public:
    explicit BodyScrollArea(QWidget* parent = nullptr);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    // True when the contents do not fit and a scroll bar is shown.
    bool scrolls() const;
};
