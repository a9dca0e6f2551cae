#include "store/query/BoundedRegex.h"

#include <algorithm>

namespace BoundedRegex {

namespace {

QString limitPrefix() {
    return QStringLiteral("(*LIMIT_MATCH=%1)").arg(StepLimit);
}

} // namespace

QRegularExpression compile(const QString& pattern, QRegularExpression::PatternOptions options) {
    return QRegularExpression(limitPrefix() + pattern, options);
}

qsizetype errorOffset(const QRegularExpression& expression) {
    return std::max<qsizetype>(expression.patternErrorOffset() - limitPrefix().size(), 0);
}

std::optional<QString> replaceAll(const QRegularExpression& expression, const QString& text,
                                  const QString& after) {
    // Most fields do not match: one search says so.
    const QRegularExpressionMatch first = expression.match(text);
    if (!first.isValid())
        return std::nullopt;
    if (!first.hasMatch())
        return text;
    // QString::replace ends at the first search that fails, for want of a match or of steps:
    // the search after its last match is made again to tell which.
    QRegularExpressionMatchIterator matches = expression.globalMatch(text);
    QRegularExpressionMatch last = first;
    while (matches.hasNext())
        last = matches.next();
    const qsizetype from = last.capturedEnd() + (last.capturedLength() == 0 ? 1 : 0);
    if (from <= text.size() && !expression.match(text, from).isValid())
        return std::nullopt;
    QString replaced = text;
    replaced.replace(expression, after);
    return replaced;
}

QString tooManySteps() {
    return QStringLiteral("Repeats inside repeats, as in (a+)+, try every way to split a long "
                          "field; write the pattern without them.");
}

} // namespace BoundedRegex
