#include "settings/OptionsCommands.h"

#include "settings/SettingsFile.h"

void OptionsCommands::Load1Click() {
    SettingsFile::loadDefault(m_ctx.ws);
}

void OptionsCommands::Save2Click() {
    SettingsFile::saveAsDefault(m_ctx.ws);
}

void OptionsCommands::Set1Click() {
    Workspace& ws = m_ctx.ws;
    const struct {
        FilePath& path;
        const char* title;
        const char* name;
    } steps[] = {
        {ws.MobDbPath, "Select MONSTER database file...", "monster database"},
        {ws.ItemDbPath, "Select ITEM database file...", "item database"},
        {ws.SkillDbPath, "Select MONSTER SKILL database file...", "monster skill database"},
    };
    FileDialogState& dialog = m_ctx.OpenDialog1;
    for (const auto& step : steps) {
        dialog.title = QLatin1String(step.title);
        dialog.defaultExtension = QStringLiteral("txt");
        dialog.fileName = step.path.display();
        const std::optional<QString> chosen = m_ctx.dialogs.openFile(dialog);
        if (!chosen)
            continue;
        // The path must stay one line of the settings file.
        if (!SettingsFile::fitsOnLine(*chosen)) {
            m_ctx.dialogs.message(QStringLiteral("The chosen %1 path holds a line break, which "
                                                 "the settings file cannot hold. The default "
                                                 "%1 path stays as it was.")
                                      .arg(QLatin1String(step.name)));
            continue;
        }
        step.path = FilePath::fromUser(*chosen, step.path);
    }
}
