/*
 * Builds the dialogs first, since the window is constructed with them, then hands them that window
 * as parent. If startUp() returns false, the program exits with code 0 without entering the event
 * loop.
 */
#include "shell/AboutBox.h"
#include "shell/MainWindow.h"
#include "widgets/QtDialogs.h"

#include <QApplication>
#include <QIcon>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Tarnwick"));
    // The installed menu entry and icon (packaging/) belong to this window.
    QGuiApplication::setDesktopFileName(QStringLiteral("tarnwick"));
    QApplication::setWindowIcon(QIcon::fromTheme(QStringLiteral("tarnwick")));

    QtDialogs dialogs;
    MainWindow form(dialogs);
    dialogs.setParent(&form);
    if (!form.startUp())
        return 0;
    AboutBox about(&form);
    form.setAboutBox(&about);
    form.show();
    return app.exec();
}
