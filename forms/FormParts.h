#pragma once

#include <QList>
#include <QString>

#include <initializer_list>

class ClickLabel;
class QGridLayout;
class QLabel;
class QPushButton;
class QWidget;

// Small builders shared by the page layouts.
namespace FormParts {

QLabel* label(const QString& text, QWidget* parent, const char* name = nullptr);
// A static caption in a sunken frame (right-aligned, as beside the edit boxes).
ClickLabel* caption(const QString& text, QWidget* parent, const char* name = nullptr);
QPushButton* button(const QString& text, QWidget* parent, const char* name);
// Chains the keyboard tab order through the widgets in the order given.
void tabChain(std::initializer_list<QWidget*> widgets);
void tabChain(const QList<QWidget*>& widgets);

// The page's frame: the record list column (its title over the list, which takes the page's
// height) stands on the page itself, beside a scroll area that holds the rest of the page. Only
// that rest scrolls, and only when the window is smaller than it; the list never scrolls away,
// so its selected entry stays in view. The contents go on the returned body.
// Width beyond what both ask for goes to the list, and to the body as well when bodyGrows.
// The list's filter bar stands between its title and the list.
QWidget* pageFrame(QWidget* page, QLabel* listTitle, QWidget* filter, QWidget* list,
                   bool bodyGrows = false);
// Width of an edit box (or a label) that shows `sample` in full in its own font.
int widthFor(const QWidget* box, const QString& sample);
// Gives each widget the width that shows `sample` in full, and no more.
void fixWidth(std::initializer_list<QWidget*> widgets, const QString& sample);
// Gives the buttons one width, the widest text's, so that a column of them lines up.
void sameWidth(std::initializer_list<QPushButton*> buttons);

// Samples of the widest values a box is sized for.
inline const QString Number = QStringLiteral("000000");
inline const QString ShortNumber = QStringLiteral("00000");

} // namespace FormParts
