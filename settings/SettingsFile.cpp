#include "settings/SettingsFile.h"

#include "store/CellText.h"
#include "store/FileIo.h"
#include "store/RuntimeErrors.h"
#include "store/Workspace.h"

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

// Line 1 is the marker, then the item, monster and skill paths (each kind knows its line).
void assign(Workspace& ws, const Lines& lines) {
    ws.CfgMarker = decodeCell(lines[0]);
    for (const KindInfo& kind : DbKinds)
        ws.db(kind.kind).setPath(decodeCell(lines[size_t(kind.settingsLine)]));
    ws.CfgLineBytes = lines;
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
    struct Value {
        QString text;
        QString name;
    };
    std::array<Value, 4> values;
    values[0] = {ws.CfgMarker, QStringLiteral("version marker")};
    for (const KindInfo& kind : DbKinds)
        values[size_t(kind.settingsLine)] = {
            ws.db(kind.kind).path(), QLatin1String(kind.noun) + QStringLiteral(" database path")};
    Lines lines;
    for (size_t i = 0; i < lines.size(); ++i) {
        if (!fitsOnLine(values[i].text)) {
            throw RuntimeError(QStringLiteral("The default paths were not saved: the %1 holds a "
                                              "line break, which the settings file cannot hold")
                                   .arg(values[i].name));
        }
        lines[i] = storedCell(ws.CfgLineBytes[i], values[i].text);
    }
    writeLines(ws.CfgPath, lines);
}

} // namespace SettingsFile
