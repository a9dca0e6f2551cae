#include "widgets/QtDialogs.h"

#include "widgets/BulkDialogs.h"
#include "widgets/BusyCursor.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QInputDialog>
#include <QLabel>
#include <QMessageBox>
#include <QProgressDialog>
#include <QPushButton>

#include <algorithm>

namespace {

const QString Title = QStringLiteral("Tarnwick");

// Our texts break lines with a single CR; Qt's labels only break on LF.
QString forDisplay(QString text) {
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    return text;
}

void showBox(QWidget* parent, QMessageBox::Icon icon, const QString& text,
             const QString& detail = {}) {
    QMessageBox box(icon, Title, forDisplay(text), QMessageBox::Ok, parent);
    box.setObjectName(QStringLiteral("MessageBox"));
    // A path is shown as it is, never read as rich text.
    box.setTextFormat(Qt::PlainText);
    box.setInformativeText(detail);
    if (auto* secondary = box.findChild<QLabel*>(QStringLiteral("qt_msgbox_informativelabel")))
        secondary->setTextFormat(Qt::PlainText);
    box.exec();
}

// A busy cursor from the start; a progress dialog once the work has run half a second. The
// dialog is made only then, so short work pays nothing for it. It is modal, so while it lets the
// windows repaint nothing else takes input; it is updated a few dozen times a second at most, so
// it costs the work little. Before it shows, the windows repaint too, with input held back until
// the work is done, so that the window never freezes.
class ProgressFeedback : public WorkFeedback {
public:
    ProgressFeedback(QWidget* parent, QString label) : m_parent(parent), m_label(std::move(label)) {
        m_started.start();
        m_sinceEvents.start();
    }

    bool update(qint64 done, qint64 total) override {
        // The last report always lets the dialog take a Cancel pressed since the one before.
        const bool last = done >= total;
        if (!m_dialog) {
            if (m_started.elapsed() < ShowAfter) {
                if (m_sinceEvents.elapsed() >= EventsEvery) {
                    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
                    m_sinceEvents.restart();
                }
                return true;
            }
            makeDialog();
        } else if (m_sinceUpdate.elapsed() < 40 && !last) {
            return !m_dialog->wasCanceled();
        }
        m_sinceUpdate.restart();
        const int step = total > 0 ? int(std::min(done, total) * Steps / total) : 0;
        // The dialog lets events run from here on.
        m_dialog->setValue(std::max(step, 1));
        return !m_dialog->wasCanceled();
    }

private:
    static constexpr int Steps = 1000;
    static constexpr int ShowAfter = 500; // ms
    static constexpr int EventsEvery = 16;

    void makeDialog() {
        m_dialog = std::make_unique<QProgressDialog>(m_label, QStringLiteral("Cancel"), 0, Steps,
                                                     m_parent);
        m_dialog->setObjectName(QStringLiteral("WorkProgress"));
        m_dialog->setWindowTitle(Title);
        m_dialog->setWindowModality(Qt::ApplicationModal);
        m_dialog->setAutoClose(false);
        m_dialog->setAutoReset(false);
        m_dialog->setMinimumDuration(0);
        m_dialog->setValue(0); // starts the dialog's clock; the next value shows it
        m_sinceUpdate.start();
    }

    QWidget* m_parent;
    QString m_label;
    BusyCursor m_busy;
    QElapsedTimer m_started;
    QElapsedTimer m_sinceEvents;
    QElapsedTimer m_sinceUpdate;
    std::unique_ptr<QProgressDialog> m_dialog;
};

} // namespace

std::unique_ptr<WorkFeedback> QtDialogs::startWork(const QString& label) {
    return std::make_unique<ProgressFeedback>(m_parent, label);
}

QString QtDialogs::prompt(const QString& caption, const QString& text, const QString& defaultText) {
    bool ok = false;
    const QString answer = QInputDialog::getText(m_parent, caption, forDisplay(text).trimmed(),
                                                 QLineEdit::Normal, defaultText, &ok);
    return ok ? answer : defaultText;
}

void QtDialogs::message(const QString& text) {
    showBox(m_parent, QMessageBox::NoIcon, text);
}

void QtDialogs::error(const QString& text, const QString& detail) {
    showBox(m_parent, QMessageBox::Critical, text, detail);
}

bool QtDialogs::messageOrStop(const QString& text, const QString& stopText) {
    QMessageBox box(QMessageBox::NoIcon, Title, forDisplay(text), QMessageBox::Ok, m_parent);
    QPushButton* stop = box.addButton(stopText, QMessageBox::RejectRole);
    box.setDefaultButton(QMessageBox::Ok);
    box.exec();
    return box.clickedButton() != stop;
}

SaveChoice QtDialogs::askSaveChanges(const QString& text) {
    QMessageBox box(QMessageBox::Warning, Title, forDisplay(text),
                    QMessageBox::Save | QMessageBox::Discard | QMessageBox::Cancel, m_parent);
    box.setDefaultButton(QMessageBox::Save);
    switch (box.exec()) {
    case QMessageBox::Save:
        return SaveChoice::Save;
    case QMessageBox::Discard:
        return SaveChoice::Discard;
    default:
        return SaveChoice::Cancel;
    }
}

int QtDialogs::ask(const QString& text, const QStringList& answers) {
    QMessageBox box(QMessageBox::Question, Title, forDisplay(text), QMessageBox::NoButton,
                    m_parent);
    box.setTextFormat(Qt::PlainText);
    QList<QAbstractButton*> buttons;
    for (qsizetype i = 0; i < answers.size(); ++i) {
        const bool last = i + 1 == answers.size();
        buttons.append(box.addButton(answers[i], last && i > 0 ? QMessageBox::RejectRole
                                                               : QMessageBox::AcceptRole));
    }
    if (!buttons.isEmpty()) {
        box.setDefaultButton(qobject_cast<QPushButton*>(buttons.front()));
        box.setEscapeButton(buttons.back());
    }
    box.exec();
    const qsizetype chosen = buttons.indexOf(box.clickedButton());
    return chosen < 0 ? int(answers.size()) - 1 : int(chosen);
}

bool QtDialogs::confirmChanges(const ChangesPreview& preview) {
    ChangesPreviewDialog dialog(preview, m_parent);
    return dialog.exec() == QDialog::Accepted;
}

bool QtDialogs::askReplace(ReplaceDialogState& state) {
    ReplaceDialog dialog(state, m_parent);
    if (dialog.exec() != QDialog::Accepted)
        return false;
    dialog.take(state);
    return true;
}

bool QtDialogs::askChange(ChangeDialogState& state) {
    ChangeDialog dialog(state, m_parent);
    if (dialog.exec() != QDialog::Accepted)
        return false;
    dialog.take(state);
    return true;
}

std::optional<QString> QtDialogs::openFile(FileDialogState& dialog) {
    return runFileDialog(dialog, false);
}

std::optional<QString> QtDialogs::saveFile(FileDialogState& dialog) {
    return runFileDialog(dialog, true);
}

std::optional<QString> QtDialogs::runFileDialog(FileDialogState& dialog, bool save) {
    QFileDialog box(m_parent, dialog.title);
    box.setAcceptMode(save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    // The open dialog accepts names of files that do not exist; the save dialog replaces
    // without asking.
    box.setFileMode(QFileDialog::AnyFile);
    if (save)
        box.setOption(QFileDialog::DontConfirmOverwrite);
    box.setDefaultSuffix(dialog.defaultExtension);
    if (!dialog.nameFilters.isEmpty())
        box.setNameFilters(dialog.nameFilters);
    if (!dialog.fileName.isEmpty())
        box.selectFile(dialog.fileName);
    if (box.exec() != QDialog::Accepted || box.selectedFiles().isEmpty())
        return std::nullopt;
    dialog.fileName = box.selectedFiles().constFirst();
    return dialog.fileName;
}
