#pragma once

#include <QString>

struct Workspace;

// The settings file: a marker line "#7" and the item, monster and skill database paths.
namespace SettingsFile {

// Where the settings file lives on this platform; its folder is created when missing.
QString defaultPath();

// Start-up: sets CfgPath, creates the file with placeholder lines when missing, reads it.
// Returns false when the marker is wrong: the file has then been erased and the program must end.
// Throws EInOutError when the file cannot be created or read.
bool startupRead(Workspace& ws);

// Options -> "Load default": reads the four lines again without checking the marker.
void loadDefault(Workspace& ws);

// Options -> "Save as default": writes the four lines, replacing the file atomically.
void saveAsDefault(const Workspace& ws);

} // namespace SettingsFile
