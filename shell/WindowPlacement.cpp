#include "shell/WindowPlacement.h"

#include "settings/SettingsFile.h"

#include <QDir>
#include <QFileInfo>
#include <QSettings>

#include <algorithm>

namespace WindowPlacement {

QSize startSize(QSize content) {
    return content.expandedTo(LeastSize);
}

namespace {

// A window of size on screen: no larger than the screen less the frame, and inside it.
QRect fit(QRect window, QRect screen) {
    const QRect room = screen.adjusted(FrameAllowance / 2, FrameAllowance, -FrameAllowance / 2,
                                       -FrameAllowance / 4);
    const QRect usable = room.isValid() ? room : screen;
    window.setSize(window.size().boundedTo(usable.size()));
    window.moveLeft(std::clamp(window.left(), usable.left(), usable.right() - window.width() + 1));
    window.moveTop(std::clamp(window.top(), usable.top(), usable.bottom() - window.height() + 1));
    return window;
}

} // namespace

QRect place(const std::optional<QRect>& saved, QSize size, const QList<QRect>& screens,
            QRect primary) {
    if (saved && saved->isValid()) {
        for (const QRect& screen : screens) {
            if (screen.contains(saved->center()))
                return fit(*saved, screen);
        }
    }
    QRect window(QPoint(), size);
    window.moveCenter(primary.center());
    return fit(window, primary);
}

namespace {
std::optional<QString> whyNotRead() {
    return SettingsFile::whyNotRead(FilePath::fromUser(QDir::toNativeSeparators(settingsPath())));
}
} // namespace

QString settingsPath() {
    // Beside the settings file, which stands where a user may write.
    return QFileInfo(SettingsFile::defaultPath().forQt()).absolutePath() +
           QStringLiteral("/Tarnwick.conf");
}

Saved load() {
    Saved saved;
    // QSettings reads the whole file, and would wait for ever on a pipe.
    if (const std::optional<QString> why = whyNotRead()) {
        saved.passedOver =
            QStringLiteral("%1, where Tarnwick remembers the window's size and place, %2, so it "
                           "was not read and is left as it is. The window starts at its default "
                           "size and place, which are not remembered when Tarnwick closes.")
                .arg(QDir::toNativeSeparators(settingsPath()), *why);
        return saved;
    }
    const QSettings settings(settingsPath(), QSettings::IniFormat);
    const QRect geometry = settings.value(QStringLiteral("window/geometry")).toRect();
    if (geometry.isValid())
        saved.geometry = geometry;
    saved.maximized = settings.value(QStringLiteral("window/maximized"), false).toBool();
    return saved;
}

void save(const QRect& normalGeometry, bool maximized) {
    // QSettings reads the file before it writes it; one that became a pipe meanwhile is
    // passed over too.
    if (whyNotRead())
        return;
    QSettings settings(settingsPath(), QSettings::IniFormat);
    settings.setValue(QStringLiteral("window/geometry"), normalGeometry);
    settings.setValue(QStringLiteral("window/maximized"), maximized);
}

} // namespace WindowPlacement
