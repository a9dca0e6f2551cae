/*
 * Asks for the size of the widget inside plus the frame, and takes its minimum from the style's
 * scroll bar width.
 */
#include "widgets/BodyScrollArea.h"

#include <QScrollBar>
#include <QStyle>

BodyScrollArea::BodyScrollArea(QWidget* parent) : QScrollArea(parent) {
    setWidgetResizable(true);
    setFrameShape(QFrame::NoFrame);
    setFocusPolicy(Qt::NoFocus);
}

QSize BodyScrollArea::sizeHint() const {
    const int frame = 2 * frameWidth();
    if (!widget())
        return QScrollArea::sizeHint();
    return widget()->sizeHint().expandedTo(widget()->minimumSizeHint()) + QSize(frame, frame);
}

QSize BodyScrollArea::minimumSizeHint() const {
    // Room for the scroll bars and a little of the contents.
    const int bar = style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, this);
    // Bars 16 pixels wide give 64 by 64.
    return {4 * bar, 4 * bar};
}

bool BodyScrollArea::scrolls() const {
    // A bar's maximum stays 0 while the contents fit in its direction.
    return horizontalScrollBar()->maximum() > 0 || verticalScrollBar()->maximum() > 0;
}
