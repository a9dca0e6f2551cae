#pragma once

#include <QLabel>

// A word-wrapped label for help text whose lines may hold tab-separated columns: the text is
// kept as given (helpText) and shown with the text before the tabs of each line in one column
// and the text after them in a second one. Text without tabs is shown as it is.
class HelpLabel : public QLabel {
    Q_OBJECT
    Q_PROPERTY(QString helpText READ helpText WRITE setHelpText)
public:
    explicit HelpLabel(QWidget* parent = nullptr);

    QString helpText() const { return m_help; }
    void setHelpText(const QString& text);

    // The rich text that shows text as two columns.
    static QString columnsHtml(const QString& text);

private:
    QString m_help;
};
