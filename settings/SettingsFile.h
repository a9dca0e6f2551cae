#pragma once

#include "store/FilePath.h"

#include <QString>

struct Workspace;

// The settings file: a marker line "#7" and the item, monster and skill database paths. The paths
// are kept as the bytes the file holds.
namespace SettingsFile {

// Where the settings file lives on this platform: TWK.cfg in the user's configuration folder
// ($XDG_CONFIG_HOME, by default ~/.config). On Windows "C:\TWK.cfg" where that file exists or
// C:\ takes new files, else TWK.cfg in the user's application data (%APPDATA%\Tarnwick); there
// too XDG_CONFIG_HOME names the folder when it is set.
FilePath defaultPath();

// Start-up: sets CfgPath, creates the file with placeholder lines (and its folder) when missing,
// reads it. Returns false when the marker is wrong: the file has then been erased and the
// program must end. Throws EInOutError when the file cannot be created, read or erased (a
// settings file that is not a regular file is refused as access denied, never waited on).
bool startupRead(Workspace& ws);

// Options -> "Load default": reads the four lines again without checking the marker. Throws
// EInOutError and changes nothing when the file cannot be read.
void loadDefault(Workspace& ws);

// Options -> "Save as default": writes the four lines, replacing the file atomically. A value
// that holds a line break would not read back and is refused with a RuntimeError naming it,
// before the file is touched. Throws EInOutError when the file cannot be written.
void saveAsDefault(const Workspace& ws);

// True when text can stand as one line of the file: it holds no CR and no LF.
bool fitsOnLine(const QString& text);

} // namespace SettingsFile
