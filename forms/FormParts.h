#pragma once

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

} // namespace FormParts
