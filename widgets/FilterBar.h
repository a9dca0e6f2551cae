#pragma once

#include <QWidget>

class QLabel;
class QLineEdit;

// The filter box above a record list: an edit box whose accessible name and placeholder are
// "Filter", and under it how many entries the list shows ("12 of 40") or, in red, what is wrong
// with what was typed. Escape in the box empties it.
class FilterBar : public QWidget {
    Q_OBJECT
public:
    explicit FilterBar(QWidget* parent = nullptr);

    QLineEdit* edit() const { return m_edit; }
    QString query() const;
    // "12 of 40"; "(+1 shown outside the filter)" after it for entries the filter does not
    // match that the list shows all the same.
    void showCount(int shown, int total, int outside = 0);
    void showError(const QString& error);
    // Nothing typed: nothing to say.
    void clearStatus();

signals:
    void queryChanged(const QString& query);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QLineEdit* m_edit;
    QLabel* m_status;
};
