#include "settings/SettingsFile.h"

#include "shell/Workspace.h"

namespace SettingsFile {
QString defaultPath() { return {}; }
bool startupRead(Workspace&) { return true; }
void loadDefault(Workspace&) {}
void saveAsDefault(const Workspace&) {}
} // namespace SettingsFile
