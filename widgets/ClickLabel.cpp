/*
 * Turns a left press and release inside the label into clicked(), with m_pressed carrying the
 * press over to the release; other buttons go to QLabel.
 */
#include "widgets/ClickLabel.h"

#include <QMouseEvent>

ClickLabel::ClickLabel(const QString& text, QWidget* parent, Qt::Alignment alignment)
    : QLabel(text, parent) {
    setAlignment(alignment);
    setFrameStyle(QFrame::Panel | QFrame::Sunken);
}

void ClickLabel::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) {
        m_pressed = true;
        // Once the press is accepted, the release comes here even when the pointer has left the
        // label.
        event->accept();
        return;
    }
    QLabel::mousePressEvent(event);
}

void ClickLabel::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton && m_pressed) {
        m_pressed = false;
        event->accept();
        // A press that slides off the text before the release is no click.
        if (rect().contains(event->position().toPoint()))
            emit clicked();
        return;
    }
    QLabel::mouseReleaseEvent(event);
}
