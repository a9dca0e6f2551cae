/*
 * Takes the filter text and reports each change of it through queryChanged; the matching itself is
 * left to whoever listens. showCount(), showError() and clearStatus() share one label under the
 * box, hidden until there is something to say. An event filter sees the box's keys before the box
 * does, so that undo and redo pass it by and Escape can empty it.
 */
#include "widgets/FilterBar.h"

#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

FilterBar::FilterBar(QWidget* parent) : QWidget(parent) {
    m_edit = new QLineEdit(this);
    m_edit->setObjectName(QStringLiteral("Filter"));
    m_edit->setPlaceholderText(QStringLiteral("Filter"));
    m_edit->setAccessibleName(QStringLiteral("Filter"));
    m_edit->setClearButtonEnabled(true);
    m_edit->installEventFilter(this);
    m_status = new QLabel(this);
    m_status->setObjectName(QStringLiteral("FilterStatus"));
    m_status->setWordWrap(true);
    m_status->setTextFormat(Qt::PlainText);
    m_status->hide();
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(1);
    layout->addWidget(m_edit);
    layout->addWidget(m_status);
    connect(m_edit, &QLineEdit::textChanged, this, &FilterBar::queryChanged);
}

QString FilterBar::query() const {
    return m_edit->text();
}

void FilterBar::showCount(int shown, int total, int outside) {
    // Takes off the red that an earlier showError() may have left on the shared label.
    m_status->setStyleSheet(QString());
    QString text = QStringLiteral("%1 of %2").arg(shown).arg(total);
    if (outside > 0)
        text += QStringLiteral(" (+%1 shown outside the filter)").arg(outside);
    m_status->setText(text);
    m_status->show();
}

void FilterBar::showError(const QString& error) {
    m_status->setStyleSheet(QStringLiteral("color: #c00000;"));
    m_status->setText(error);
    m_status->show();
}

void FilterBar::clearStatus() {
    m_status->clear();
    m_status->hide();
}

namespace {

bool isUndoOrRedo(const QEvent* event) {
    if (event->type() != QEvent::ShortcutOverride && event->type() != QEvent::KeyPress)
        return false;
    const auto* key = static_cast<const QKeyEvent*>(event);
    const QKeyCombination pressed = key->keyCombination();
    // What matches() takes for redo depends on the platform, so both common key combinations are
    // also tested directly.
    return key->matches(QKeySequence::Undo) || key->matches(QKeySequence::Redo) ||
           pressed == (Qt::CTRL | Qt::Key_Y) || pressed == (Qt::CTRL | Qt::SHIFT | Qt::Key_Z);
}

} // namespace

bool FilterBar::eventFilter(QObject* watched, QEvent* event) {
    // Undo and redo are the window's, of the last change to the records: undoing the box's text
    // would change the list without a word.
    if (watched == m_edit && isUndoOrRedo(event)) {
        // Returning true keeps the key from the box, and ignoring it leaves it to the window: an
        // accepted ShortcutOverride would claim the key, and no shortcut would fire.
        event->ignore();
        return true;
    }
    if (watched == m_edit && event->type() == QEvent::KeyPress &&
        static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape && !m_edit->text().isEmpty()) {
        // clear() emits textChanged, so listeners get the empty query. In an empty box Escape is
        // not taken here and goes on as usual.
        m_edit->clear();
        return true;
    }
    return QWidget::eventFilter(watched, event);
}
