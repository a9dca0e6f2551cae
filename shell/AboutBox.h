#pragma once

#include "forms/AboutForm.h"

#include <QDialog>

// The About window: created hidden at start-up, shown and hidden, never rebuilt. While it is
// shown the main window is disabled; closing it in any way enables the main window again.
class AboutBox : public QDialog, public AboutForm {
    Q_OBJECT
public:
    explicit AboutBox(QWidget* mainWindow);

    // Shows the window (not modally) centred over the main window.
    void showOver(QWidget* mainWindow);

public slots:
    void onCloseLabel();
    // Every way of closing a dialog ends here: the close button, Escape and close().
    void reject() override;

private:
    void enableMainWindow();
    QWidget* m_mainWindow;
};
