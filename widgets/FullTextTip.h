#pragma once

#include <QString>

// The tool tip that lets a value read in full when its box or list entry is too narrow for it:
// the hint, if any, over the whole text, wrapped (a rich-text tip wraps; a plain one would run
// off the screen with a long script).
inline QString fullTextTip(const QString& hint, const QString& text) {
    QString tip = QStringLiteral("<p style='white-space:pre-wrap'>");
    if (!hint.isEmpty())
        tip += hint.toHtmlEscaped() + QStringLiteral("</p><p style='white-space:pre-wrap'>");
    return tip + text.toHtmlEscaped() + QStringLiteral("</p>");
}
