#include "settings/SettingsFile.h"

#include "shell/Workspace.h"
#include "store/CellText.h"
#include "store/FileIo.h"
#include "store/RuntimeErrors.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace SettingsFile {

namespace {

using Lines = std::array<QByteArray, 4>;

const QByteArray Marker = QByteArrayLiteral("#7");

// Lines end at LF; a CR just before the LF is not part of the line. Lines missing at the end
// read as empty, lines after the fourth are ignored.
Lines readLines(const QString& path) {
    const FileIo::FileBuffer file = FileIo::readFile(path, 0, 0);
    const char* pos = file.data.get();
    const char* const end = pos + file.size;
    Lines lines;
    for (QByteArray& line : lines) {
        if (pos == end)
            break;
        const char* lineEnd = static_cast<const char*>(std::memchr(pos, '\n', size_t(end - pos)));
        const char* next = lineEnd ? lineEnd + 1 : end;
        if (!lineEnd)
            lineEnd = end;
        else if (lineEnd > pos && lineEnd[-1] == '\r')
            --lineEnd;
        line = QByteArray(pos, lineEnd - pos);
        pos = next;
    }
    return lines;
}

void writeLines(const QString& path, const Lines& lines) {
    FileIo::SafeWriter out(path);
    for (const QByteArray& line : lines) {
        out.write(line.constData(), line.size());
        out.write("\r\n", 2);
    }
    out.commit();
}

void erase(const QString& path) {
    if (std::remove(QFile::encodeName(path).constData()) != 0)
        throw EInOutError(FileIo::runtimeCode(errno));
}

// Line 1 is the marker, then the item, monster and skill paths.
void assign(Workspace& ws, const Lines& lines) {
    QString* values[] = {&ws.CfgMarker, &ws.ItemDbPath, &ws.MobDbPath, &ws.SkillDbPath};
    for (size_t i = 0; i < lines.size(); ++i) {
        *values[i] = decodeCell(lines[i]);
        ws.CfgLineBytes[i] = lines[i];
    }
}

} // namespace

QString defaultPath() {
#ifdef Q_OS_WIN
    return QStringLiteral("C:\\TWK.cfg");
#else
    QString folder = qEnvironmentVariable("XDG_CONFIG_HOME");
    if (folder.isEmpty() || QDir::isRelativePath(folder))
        folder = QDir::homePath() + QStringLiteral("/.config");
    return folder + QStringLiteral("/TWK.cfg");
#endif
}

bool fitsOnLine(const QString& text) {
    return !text.contains(QLatin1Char('\n')) && !text.contains(QLatin1Char('\r'));
}

bool startupRead(Workspace& ws) {
    ws.CfgPath = defaultPath();
    if (!QFileInfo::exists(ws.CfgPath)) {
        QDir().mkpath(QFileInfo(ws.CfgPath).absolutePath());
        writeLines(ws.CfgPath, {Marker, QByteArrayLiteral("item database here"),
                                QByteArrayLiteral("monster database here"),
                                QByteArrayLiteral("monster skill database here")});
    }
    const Lines lines = readLines(ws.CfgPath);
    ws.CfgMarker = decodeCell(lines[0]);
    ws.CfgLineBytes[0] = lines[0];
    if (lines[0] != Marker) {
        erase(ws.CfgPath);
        return false;
    }
    assign(ws, lines);
    return true;
}

void loadDefault(Workspace& ws) {
    assign(ws, readLines(ws.CfgPath));
}

void saveAsDefault(const Workspace& ws) {
    const struct {
        const QString& value;
        const char* name;
    } values[] = {{ws.CfgMarker, "version marker"},
                  {ws.ItemDbPath, "item database path"},
                  {ws.MobDbPath, "monster database path"},
                  {ws.SkillDbPath, "monster skill database path"}};
    Lines lines;
    for (size_t i = 0; i < lines.size(); ++i) {
        if (!fitsOnLine(values[i].value)) {
            throw RuntimeError(QStringLiteral("The default paths were not saved: the %1 holds a "
                                              "line break, which the settings file cannot hold")
                                   .arg(QLatin1String(values[i].name)));
        }
        lines[i] = storedCell(ws.CfgLineBytes[i], values[i].value);
    }
    writeLines(ws.CfgPath, lines);
}

} // namespace SettingsFile
