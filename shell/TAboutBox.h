#pragma once

#include <QDialog>

// The About window: created hidden at start-up, shown and hidden, never rebuilt.
class TAboutBox : public QDialog {
    Q_OBJECT
public:
    explicit TAboutBox(QWidget* mainWindow);

    // Shows the window (not modally) centred over the main window.
    void showOver(QWidget* mainWindow);

public slots:
    void OKClick();

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void FormClose();
    QWidget* m_mainWindow;
};
