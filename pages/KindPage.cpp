/*
 * Puts the keyboard focus into a page's filter box, if it has one.
 */
#include "pages/KindPage.h"

#include "widgets/FilterBar.h"

#include <QLineEdit>

void KindPage::focusFilter() {
    if (FilterBar* bar = filterBar()) {
        bar->edit()->setFocus(Qt::ShortcutFocusReason);
        bar->edit()->selectAll();
    }
}
