#pragma once

#include "store/io/FilePath.h"

#include <QString>

#include <optional>

struct Workspace;

// The settings file: a marker line "#7" and the item, monster and skill database paths. The paths
// are kept as the bytes the file holds.
namespace SettingsFile {

// Where the settings file lives on this platform: TWK.cfg in the user's configuration folder
// ($XDG_CONFIG_HOME, by default ~/.config). On Windows "C:\TWK.cfg" where that file exists or
// C:\ takes new files, else TWK.cfg in the user's application data (%APPDATA%\Tarnwick); there
// too XDG_CONFIG_HOME names the folder when it is set.
FilePath defaultPath();

// Settings files are small: a larger one is refused rather than read whole.
inline constexpr qint64 MaxBytes = qint64(1) << 20;

// Why a settings file (this one, or the window's Tarnwick.conf) is not to be read at all, as the
// end of a sentence that names it: "is a folder", "is not a regular file" (a pipe, which would
// hold the program until some other program wrote to it, or a device), "is larger than 1 MB".
// Nothing when it may be read, or nothing is there.
std::optional<QString> whyNotRead(const FilePath& path);

struct Startup {
    // False when the marker is wrong: the file has then been erased and the program must end.
    bool markerValid = true;
    // A message for the user when the file was passed over (see whyNotRead): it was neither
    // read, nor replaced, nor erased, and the values in memory are a first run's placeholders.
    QString passedOver;
};

// Start-up: sets CfgPath, creates the file with placeholder lines (and its folder) when missing,
// reads it. Throws EInOutError when the file cannot be created, read or erased.
Startup startupRead(Workspace& ws);

// Options -> "Load default": reads the four lines again without checking the marker. Throws
// EInOutError (a file that is not a regular file is refused as access denied, never waited on),
// or a RuntimeError for a file larger than MaxBytes, and changes nothing then.
void loadDefault(Workspace& ws);

// Options -> "Save as default": writes the four lines, replacing the file atomically. A value
// that holds a line break would not read back and is refused with a RuntimeError naming it,
// before the file is touched. Throws EInOutError when the file cannot be written.
void saveAsDefault(const Workspace& ws);

// True when text can stand as one line of the file: it holds no CR and no LF.
bool fitsOnLine(const QString& text);

} // namespace SettingsFile
