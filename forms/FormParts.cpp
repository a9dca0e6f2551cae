#include "forms/FormParts.h"

#include "shell/ClickLabel.h"

#include <QLabel>
#include <QList>
#include <QPushButton>
#include <QWidget>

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
    b->setAutoDefault(false);
    return b;
}

void tabChain(const QList<QWidget*>& widgets) {
    for (qsizetype i = 1; i < widgets.size(); ++i)
        QWidget::setTabOrder(widgets[i - 1], widgets[i]);
}

void tabChain(std::initializer_list<QWidget*> widgets) {
    tabChain(QList<QWidget*>(widgets));
}

} // namespace FormParts
