#include "widgets/CellEdit.h"

#include "store/text/CellText.h"
#include "widgets/FullTextTip.h"

#include <QHelpEvent>
#include <QStyle>
#include <QStyleOptionFrame>
#include <QToolTip>

#include <limits>

CellEdit::CellEdit(QWidget* parent) : QLineEdit(parent) {
    // A box holds any length a cell holds: the line edit's own limit would cut long scripts.
    setMaxLength(std::numeric_limits<int>::max());
}

void CellEdit::showCell(QByteArrayView bytes, TextEncoding encoding) {
    m_shown = bytes.toByteArray();
    m_encoding = encoding;
    setText(decodeCell(bytes, encoding));
    // A long value shows from its start, as an edit box does.
    setCursorPosition(0);
}

std::optional<QByteArray> CellEdit::encoded() const {
    return storedCell(m_shown, text(), m_encoding);
}

QByteArray CellEdit::cell() const {
    return encoded().value_or(text().toUtf8());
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

bool CellEdit::textCutOff() const {
    QStyleOptionFrame option;
    initStyleOption(&option);
    const QRect inside = style()->subElementRect(QStyle::SE_LineEditContents, &option, this);
    const QMargins margins = textMargins();
    // The line edit keeps a couple of pixels free on each side of the text.
    const int room = inside.width() - margins.left() - margins.right() - 4;
    return fontMetrics().horizontalAdvance(text()) > room;
}

bool CellEdit::event(QEvent* event) {
    if (event->type() == QEvent::ToolTip && textCutOff()) {
        auto* help = static_cast<QHelpEvent*>(event);
        QToolTip::showText(help->globalPos(), fullTextTip(toolTip(), text()), this);
        return true;
    }
    return QLineEdit::event(event);
}
