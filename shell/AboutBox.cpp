#include "shell/AboutBox.h"

#include "widgets/ClickLabel.h"

// No parent: a child window would be disabled together with the main window.
AboutBox::AboutBox(QWidget* mainWindow)
    : QDialog(nullptr,
              Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint),
      m_mainWindow(mainWindow) {
    setObjectName(QStringLiteral("AboutBox"));
    // A hidden or forgotten About window never keeps the program running.
    setAttribute(Qt::WA_QuitOnClose, false);
    setupUi(this);
    connect(closeLabel, &ClickLabel::clicked, this, &AboutBox::onCloseLabel);
}

void AboutBox::showOver(QWidget* mainWindow) {
    // The frame is known only once the window is shown: centre it before and after.
    auto centre = [&] {
        QRect r = frameGeometry();
        r.moveCenter(mainWindow->frameGeometry().center());
        move(r.topLeft());
    };
    centre();
    show();
    centre();
    raise();
    activateWindow();
}

void AboutBox::onCloseLabel() {
    close();
}

void AboutBox::reject() {
    QDialog::reject();
    enableMainWindow();
}

void AboutBox::enableMainWindow() {
    if (m_mainWindow)
        m_mainWindow->setEnabled(true);
}
