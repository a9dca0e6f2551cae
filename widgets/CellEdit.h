#pragma once

#include "store/text/TextEncoding.h"

#include <QByteArray>
#include <QLineEdit>

#include <optional>

// An edit box that shows one cell. It keeps the cell's bytes, so a box whose text was not changed
// stores exactly the bytes it was given.
class CellEdit : public QLineEdit {
    Q_OBJECT
public:
    explicit CellEdit(QWidget* parent = nullptr);

    // Shows a cell of a table in that table's encoding.
    void showCell(QByteArrayView bytes, TextEncoding encoding = TextEncoding::Utf8);
    // The bytes to store: the shown cell's own bytes while the text is unchanged, else the text in
    // the table's encoding; nothing when the encoding cannot hold a character of it.
    std::optional<QByteArray> encoded() const;
    // The same bytes, for finding the value in a table (UTF-8 where the encoding cannot hold it).
    QByteArray cell() const;
    // True when the text is wider than the box shows.
    bool textCutOff() const;

signals:
    void clicked();
    void focusEntered();
    void focusLeft();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    // A value wider than the box shows in full in the tool tip, under the box's hint.
    bool event(QEvent* event) override;

private:
    QByteArray m_shown;
    TextEncoding m_encoding = TextEncoding::Utf8;
};
