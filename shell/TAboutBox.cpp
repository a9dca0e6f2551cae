/*
 * Shows a small window centred over the main window and, when it closes, enables the main window
 * again, which TForm1::About1Click disabled on opening it.
 */
#include "shell/TAboutBox.h"

#include <QCloseEvent>

TAboutBox::TAboutBox(QWidget* mainWindow) : QDialog(nullptr), m_mainWindow(mainWindow) {
    setObjectName(QStringLiteral("AboutBox"));
    setWindowTitle(QStringLiteral("About"));
}

void TAboutBox::showOver(QWidget* mainWindow) {
    move(mainWindow->geometry().center() - rect().center());
    show();
}

void TAboutBox::OKClick() {
    close();
}

void TAboutBox::closeEvent(QCloseEvent* event) {
    FormClose();
    QDialog::closeEvent(event);
}

void TAboutBox::FormClose() {
    if (m_mainWindow)
        m_mainWindow->setEnabled(true);
}
