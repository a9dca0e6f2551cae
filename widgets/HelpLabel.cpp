/*
 * Shows help text whose lines end in CR, choosing the form by whether the text holds a tab: a
 * two-column HTML table if so, plain text if not. Both branches set the text format, since one
 * label may be given either sort in turn.
 */
#include "widgets/HelpLabel.h"

#include <QStringList>

HelpLabel::HelpLabel(QWidget* parent) : QLabel(parent) {
    setWordWrap(true);
    setAlignment(Qt::AlignLeft | Qt::AlignTop);
    setTextFormat(Qt::PlainText);
}

void HelpLabel::setHelpText(const QString& text) {
    m_help = text;
    if (text.contains(QLatin1Char('\t'))) {
        setTextFormat(Qt::RichText);
        setText(columnsHtml(text));
    } else {
        setTextFormat(Qt::PlainText);
        QString shown = text;
        shown.replace(QLatin1Char('\r'), QLatin1Char('\n'));
        setText(shown);
    }
}

QString HelpLabel::columnsHtml(const QString& text) {
    QString html = QStringLiteral("<table cellspacing=\"0\" cellpadding=\"1\">");
    for (const QString& line : text.split(QLatin1Char('\r'))) {
        // The first run of tabs parts the two columns; a line starting with tabs continues the
        // description above it.
        const qsizetype tab = line.indexOf(QLatin1Char('\t'));
        // "A\t\tB\tC" gives "A" and "B C": the first run of tabs is skipped whole, later tabs
        // become blanks. A line without tabs goes entirely into the right column.
        QString left = tab < 0 ? QString() : line.left(tab);
        qsizetype rest = tab < 0 ? 0 : tab;
        while (rest < line.size() && line.at(rest) == QLatin1Char('\t'))
            ++rest;
        QString right = line.mid(rest);
        right.replace(QLatin1Char('\t'), QLatin1Char(' '));
        html += QStringLiteral("<tr><td style=\"white-space:pre\">%1&nbsp;&nbsp;&nbsp;</td>"
                               "<td>%2</td></tr>")
                    .arg(left.toHtmlEscaped(), right.toHtmlEscaped());
    }
    html += QStringLiteral("</table>");
    return html;
}
