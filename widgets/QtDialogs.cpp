#include "widgets/QtDialogs.h"

#include <QFileDialog>
#include <QInputDialog>
#include <QLabel>
#include <QMessageBox>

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

} // namespace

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
    if (!dialog.fileName.isEmpty())
        box.selectFile(dialog.fileName);
    if (box.exec() != QDialog::Accepted || box.selectedFiles().isEmpty())
        return std::nullopt;
    dialog.fileName = box.selectedFiles().constFirst();
    return dialog.fileName;
}
