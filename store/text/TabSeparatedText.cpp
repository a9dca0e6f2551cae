/*
 * Converts between rows of cells and tab-separated text with plain joins and splits, without
 * quoting.
 */
#include "store/text/TabSeparatedText.h"

#include <QRegularExpression>

namespace TabSeparatedText {

QString join(const QList<QStringList>& rows) {
    QStringList lines;
    lines.reserve(rows.size());
    for (const QStringList& row : rows)
        lines.append(row.join(QLatin1Char('\t')));
    return lines.join(QLatin1Char('\n'));
}

QList<QStringList> split(const QString& text) {
    if (text.isEmpty())
        return {};
    // The pair comes first in the pattern, so "\r\n" counts as one break and not two.
    static const QRegularExpression lineBreak(QStringLiteral("\r\n|\n|\r"));
    QStringList lines = text.split(lineBreak);
    // "a\n" splits into "a" and "", and becomes one row.
    if (lines.size() > 1 && lines.last().isEmpty())
        lines.removeLast();
    QList<QStringList> rows;
    rows.reserve(lines.size());
    for (const QString& line : lines)
        rows.append(line.split(QLatin1Char('\t')));
    return rows;
}

} // namespace TabSeparatedText
