#pragma once

#include <QList>
#include <QRect>
#include <QSize>
#include <QString>

#include <optional>

// Where the main window starts, and how it is remembered between runs.
namespace WindowPlacement {

// The size the window asks for at least: the stated 673 x 505.
inline constexpr QSize LeastSize{673, 505};
// Room left around the window for the frame the window manager adds, where it must be squeezed
// onto a screen.
inline constexpr int FrameAllowance = 40;

// The first size: the content's wish, at least LeastSize.
QSize startSize(QSize content);

// The window's geometry (without its frame) at start. A saved geometry is used when its centre
// still lies on one of the screens (a screen unplugged since gives the default place instead);
// otherwise the window of `size` is centred on the primary screen. Either way the window is
// made to fit the screen it is on, and moved onto it.
QRect place(const std::optional<QRect>& saved, QSize size, const QList<QRect>& screens,
            QRect primary);

// The remembered geometry lives in Qt's settings file in the user's configuration folder, beside
// the program's own settings file (which keeps its four lines).
QString settingsPath();
struct Saved {
    std::optional<QRect> geometry; // the normal (not maximised) geometry
    bool maximized = false;
    // A message for the user when the file is not read (a pipe, a device, a file larger than
    // 1 MB): the window starts at its default place, and its place is not written there either.
    QString passedOver;
};
Saved load();
// Writes nothing to a file that load() would not read.
void save(const QRect& normalGeometry, bool maximized);

} // namespace WindowPlacement
