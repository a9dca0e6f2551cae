/*
 * Loads and saves the default settings file, and lets the user choose the default path of each
 * kind in turn. Choosing changes only the paths in the workspace: it neither reads a database nor
 * writes the settings file, which takes a separate save.
 */
#include "settings/OptionsCommands.h"

#include "settings/SettingsFile.h"
#include "store/io/RuntimeErrors.h"

void OptionsCommands::onLoadDefaultPaths() {
    onFile(SettingsFile::defaultPath(), [&] { SettingsFile::loadDefault(m_ctx.ws); });
}

void OptionsCommands::onSaveDefaultPaths() {
    onFile(SettingsFile::defaultPath(), [&] { SettingsFile::saveAsDefault(m_ctx.ws); });
}

void OptionsCommands::onChooseDefaultPaths() {
    FileDialogState& dialog = m_ctx.openDialog;
    for (const KindInfo& kind : DbKinds) {
        Database& db = m_ctx.ws.db(kind.kind);
        dialog.title = QLatin1String(kind.openTitle);
        dialog.defaultExtension = QStringLiteral("txt");
        dialog.fileName = db.path().display();
        const std::optional<QString> chosen = m_ctx.dialogs.openFile(dialog);
        // Cancelling skips this kind alone: its path stays and the dialog for the next kind still
        // opens. Paths chosen earlier in the loop are already set and are not undone.
        if (!chosen)
            continue;
        // The path must stay one line of the settings file.
        if (!SettingsFile::fitsOnLine(*chosen)) {
            m_ctx.dialogs.message(QStringLiteral("The chosen %1 path holds a line break, which "
                                                 "the settings file cannot hold. The default "
                                                 "%1 path stays as it was.")
                                      .arg(QLatin1String(kind.noun) + QStringLiteral(" database")));
            continue;
        }
        db.setPath(FilePath::fromUser(*chosen, db.path()));
    }
}
