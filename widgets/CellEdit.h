#pragma once

#include <QByteArray>
#include <QLineEdit>

// An edit box that shows one cell. It keeps the cell's bytes, so a box whose text was not changed
// stores exactly the bytes it was given.
class CellEdit : public QLineEdit {
    Q_OBJECT
public:
    explicit CellEdit(QWidget* parent = nullptr);

    void showCell(QByteArrayView bytes);
    // The bytes to store: the shown cell's own bytes while the text is unchanged.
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
};
