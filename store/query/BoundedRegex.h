#pragma once

#include <QRegularExpression>
#include <QString>

#include <optional>

// Regular expressions the user types, with a limit on the steps one search may take: repeats
// inside repeats, as in (a+)+, would otherwise try every way to split a long field, for hours.
// A search that runs out of steps gives an invalid match (QRegularExpressionMatch::isValid()).
namespace BoundedRegex {

// The steps one search may take.
constexpr int StepLimit = 1000000;

// The pattern with the limit written before it.
QRegularExpression compile(const QString& pattern, QRegularExpression::PatternOptions options);

// Where in the pattern as typed the expression cannot be read (from 0).
qsizetype errorOffset(const QRegularExpression& expression);

// text with every match replaced by after (\1 naming a group), as QString::replace does it; or
// nothing when a search ran out of steps, where QString::replace would stop without a word.
std::optional<QString> replaceAll(const QRegularExpression& expression, const QString& text,
                                  const QString& after);

// What to say of a search that ran out of steps.
QString tooManySteps();

} // namespace BoundedRegex
