/*
 * Adjusts two things for menu bars, the answers to two style hints and the drawing of the entry
 * chosen by keyboard, and passes everything else to the base style.
 */
#include "widgets/MenuBarStyle.h"

#include <QMenuBar>
#include <QStyleOptionMenuItem>

int MenuBarStyle::styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                            QStyleHintReturn* returnData) const {
    // The cast gives null for a null widget too, so other callers get the base style's answer.
    if (qobject_cast<const QMenuBar*>(widget)) {
        if (hint == SH_DrawMenuBarSeparator || hint == SH_MenuBar_AltKeyNavigation)
            return 1;
    }
    return QProxyStyle::styleHint(hint, option, widget, returnData);
}

void MenuBarStyle::drawControl(ControlElement element, const QStyleOption* option,
                               QPainter* painter, const QWidget* widget) const {
    if (element == CE_MenuBarItem && widget && widget->hasFocus() &&
        (option->state & State_Selected)) {
        // The bar has the focus only while it is worked from the keyboard.
        if (const auto* item = qstyleoption_cast<const QStyleOptionMenuItem*>(option)) {
            // The option is const, so a copy takes the added state; State_Sunken is how an entry
            // with an open menu is drawn.
            QStyleOptionMenuItem chosen(*item);
            chosen.state |= State_Sunken;
            QProxyStyle::drawControl(element, &chosen, painter, widget);
            return;
        }
    }
    QProxyStyle::drawControl(element, option, painter, widget);
}
