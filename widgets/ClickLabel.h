#pragma once

#include <QLabel>

// A static text with a click event: a label in a sunken frame that emits clicked() when the
// left mouse button is pressed and released over it. Captions beside edit boxes are
// right-aligned (the default); other uses pass their own alignment.
class ClickLabel : public QLabel {
    Q_OBJECT
public:
    explicit ClickLabel(const QString& text, QWidget* parent = nullptr,
                        Qt::Alignment alignment = Qt::AlignRight | Qt::AlignVCenter);
    explicit ClickLabel(QWidget* parent = nullptr) : ClickLabel(QString(), parent) {}

signals:
    void clicked();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    bool m_pressed = false;
};
