#include "widgets/CellEdit.h"

#include "store/CellText.h"

CellEdit::CellEdit(QWidget* parent) : QLineEdit(parent) {}

void CellEdit::showCell(QByteArrayView bytes) {
    m_shown = bytes.toByteArray();
    setText(decodeCell(bytes));
    // A long value shows from its start, as an edit box does.
    setCursorPosition(0);
}

QByteArray CellEdit::cell() const {
    return storedCell(m_shown, text());
}

void CellEdit::mousePressEvent(QMouseEvent* event) {
    QLineEdit::mousePressEvent(event);
    emit clicked();
}

void CellEdit::focusInEvent(QFocusEvent* event) {
    QLineEdit::focusInEvent(event);
    emit focusEntered();
}

void CellEdit::focusOutEvent(QFocusEvent* event) {
    QLineEdit::focusOutEvent(event);
    emit focusLeft();
}
