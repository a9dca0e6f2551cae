/*
 * Creates named controls and works out the widths and tab order that page layouts share. pageFrame
 * sets up a page's two sides and hands back an empty body for the caller to fill. The width
 * functions measure with the font and text a widget has at the time of the call, so later changes
 * to either are not followed.
 */
#include "forms/FormParts.h"

#include "widgets/BodyScrollArea.h"
#include "widgets/ClickLabel.h"

#include <QAbstractScrollArea>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QList>
#include <QPushButton>
#include <QStyle>
#include <QStyleOptionFrame>
#include <QVBoxLayout>
#include <QWidget>

#include <algorithm>

namespace FormParts {

QLabel* label(const QString& text, QWidget* parent, const char* name) {
    auto* l = new QLabel(text, parent);
    if (name)
        l->setObjectName(QLatin1String(name));
    return l;
}

ClickLabel* caption(const QString& text, QWidget* parent, const char* name) {
    auto* c = new ClickLabel(text, parent);
    if (name)
        c->setObjectName(QLatin1String(name));
    return c;
}

QPushButton* button(const QString& text, QWidget* parent, const char* name) {
    auto* b = new QPushButton(text, parent);
    b->setObjectName(QLatin1String(name));
    // Inside a QDialog a push button is auto-default unless told otherwise, and Enter could then
    // press it.
    b->setAutoDefault(false);
    return b;
}

void tabChain(const QList<QWidget*>& widgets) {
    // Links each widget to the one before it, so a list of none or one sets nothing.
    for (qsizetype i = 1; i < widgets.size(); ++i)
        QWidget::setTabOrder(widgets[i - 1], widgets[i]);
}

void tabChain(std::initializer_list<QWidget*> widgets) {
    // The explicit QList picks the other overload; passing the initializer list on as it is would
    // call this function again without end.
    tabChain(QList<QWidget*>(widgets));
}

QWidget* pageFrame(QWidget* page, QLabel* listTitle, QWidget* filter, QWidget* list,
                   bool bodyGrows) {
    auto* columns = new QHBoxLayout(page);
    columns->setContentsMargins(4, 4, 0, 4);
    columns->setSpacing(6);
    auto* listColumn = new QVBoxLayout;
    listColumn->setSpacing(2);
    listTitle->setParent(page);
    list->setParent(page);
    listColumn->addWidget(listTitle);
    filter->setParent(page);
    listColumn->addWidget(filter);
    // The stretch of 1 gives the list all the height that the title and the filter leave.
    listColumn->addWidget(list, 1);
    // No stretch factors: each side first gets the width it asks for, and only the spare width
    // beyond goes to the sides that expand.
    list->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    columns->addLayout(listColumn);
    auto* scroll = new BodyScrollArea(page);
    scroll->setSizePolicy(bodyGrows ? QSizePolicy::Expanding : QSizePolicy::Preferred,
                          QSizePolicy::Expanding);
    columns->addWidget(scroll);
    auto* body = new QWidget(scroll);
    scroll->setWidget(body);
    return body;
}

int widthFor(const QWidget* box, const QString& sample) {
    const int text = box->fontMetrics().horizontalAdvance(sample);
    if (auto* edit = qobject_cast<const QLineEdit*>(box)) {
        // What the style adds around the text: frame and margins.
        QStyleOptionFrame option;
        option.initFrom(edit);
        option.rect = edit->rect();
        option.lineWidth = edit->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &option, edit);
        const QMargins margins = edit->textMargins();
        const QSize contents(text + margins.left() + margins.right() + 4,
                             edit->fontMetrics().height());
        return edit->style()
            ->sizeFromContents(QStyle::CT_LineEdit, &option, contents, edit)
            .width();
    }
    // QAbstractScrollArea is itself a QFrame, so this test has to come first or the room for the
    // scroll bar would be lost.
    if (auto* area = qobject_cast<const QAbstractScrollArea*>(box))
        return text + 2 * area->frameWidth() + 6 +
               area->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, area);
    // A sample 40 pixels wide in a frame of 1 gives 40 + 2 + 6 = 48.
    if (auto* frame = qobject_cast<const QFrame*>(box))
        return text + 2 * frame->frameWidth() + 6;
    return text;
}

void fixWidth(std::initializer_list<QWidget*> widgets, const QString& sample) {
    for (QWidget* w : widgets)
        w->setFixedWidth(widthFor(w, sample));
}

// The first pass finds the widest hint and the second applies it: 70, 92 and 81 give 92 to all
// three. It is a minimum, so a layout may still stretch the buttons.
void sameWidth(std::initializer_list<QPushButton*> buttons) {
    int width = 0;
    for (QPushButton* b : buttons)
        width = std::max(width, b->sizeHint().width());
    for (QPushButton* b : buttons)
        b->setMinimumWidth(width);
}

} // namespace FormParts
