#include "settings/SettingsFile.h"

#include "store/database/Workspace.h"
#include "store/io/FileIo.h"
#include "store/io/RuntimeErrors.h"
#include "store/text/CellText.h"

#include <QDir>
#include <QFile>
#include <QTemporaryFile>

#include <array>
#include <cstring>

namespace SettingsFile {

namespace {

// The marker, then one line for each kind.
using Lines = std::array<QByteArray, 1 + KindCount>;

const QByteArray Marker = QByteArrayLiteral("#7");

const QString TooLarge = QStringLiteral("is larger than 1 MB");

// Lines end at LF; a CR just before the LF is not part of the line. Lines missing at the end
// read as empty, lines after the fourth are ignored.
Lines readLines(const FilePath& path) {
    // One byte past the bound tells a file that is too large, however large it is.
    const QByteArray bytes = FileIo::readHead(path, MaxBytes + 1);
    if (bytes.size() > MaxBytes)
        throw RuntimeError(
            QStringLiteral("The settings file %1, so it was not read").arg(TooLarge));
    const char* pos = bytes.constData();
    const char* const end = pos + bytes.size();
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

// What the first run writes: the marker and a placeholder for each path.
Lines firstRunLines() {
    Lines lines{Marker};
    for (const KindInfo& kind : DbKinds)
        lines[size_t(kind.settingsLine)] = QByteArray(kind.noun) + " database here";
    return lines;
}

void writeLines(const FilePath& path, const Lines& lines) {
    FileIo::SafeWriter out(path);
    for (const QByteArray& line : lines) {
        out.write(line.constData(), line.size());
        out.write("\r\n", 2);
    }
    out.commit();
}

// Line 1 is the marker, then the item, monster and skill paths (each kind knows its line).
void assign(Workspace& ws, const Lines& lines) {
    ws.CfgMarker = decodeCell(lines[0]);
    ws.CfgMarkerBytes = lines[0];
    for (const KindInfo& kind : DbKinds)
        ws.db(kind.kind).setPath(FilePath::fromNative(lines[size_t(kind.settingsLine)]));
}

bool fitsOnLine(QByteArrayView bytes) {
    return !bytes.contains('\n') && !bytes.contains('\r');
}

[[noreturn]] void refuseLineBreak(const QString& name) {
    throw RuntimeError(QStringLiteral("The default paths were not saved: the %1 holds a line "
                                      "break, which the settings file cannot hold")
                           .arg(name));
}

} // namespace

#ifdef Q_OS_WIN
namespace {
// Whether a new file can be made in the folder: C:\ takes none from a user without rights.
bool takesNewFiles(const QString& folder) {
    QTemporaryFile probe(folder + QStringLiteral("/TWK-XXXXXX.tmp"));
    return probe.open();
}
} // namespace
#endif

FilePath defaultPath() {
#ifdef Q_OS_WIN
    // XDG_CONFIG_HOME names the folder where it is set, as elsewhere: tests keep their own.
    // Read as qputenv writes it: the C runtime's wide copy of the environment may lag behind.
    const QString isolated = QString::fromLocal8Bit(qgetenv("XDG_CONFIG_HOME"));
    if (QDir::isAbsolutePath(isolated))
        return FilePath::fromUser(QDir::toNativeSeparators(isolated + QStringLiteral("/TWK.cfg")));
    const FilePath atRoot = FilePath::fromUser(QStringLiteral("C:\\TWK.cfg"));
    if (FileIo::exists(atRoot) || takesNewFiles(QStringLiteral("C:/")))
        return atRoot;
    // Else the user's application data, where a user may always write.
    QString appData = qEnvironmentVariable("APPDATA");
    if (!QDir::isAbsolutePath(appData))
        appData = QDir::homePath() + QStringLiteral("/AppData/Roaming");
    return FilePath::fromUser(
        QDir::toNativeSeparators(appData + QStringLiteral("/Tarnwick/TWK.cfg")));
#else
    // The environment gives bytes; they stay bytes.
    QByteArray folder = qgetenv("XDG_CONFIG_HOME");
    if (!folder.startsWith('/')) {
        folder = qgetenv("HOME");
        if (folder.isEmpty())
            folder = QFile::encodeName(QDir::homePath());
        folder += "/.config";
    }
    return FilePath::fromNative(folder + "/TWK.cfg");
#endif
}

bool fitsOnLine(const QString& text) {
    return !text.contains(QLatin1Char('\n')) && !text.contains(QLatin1Char('\r'));
}

std::optional<QString> whyNotRead(const FilePath& path) {
    if (!FileIo::identityOf(path))
        return std::nullopt;
    if (!FileIo::exists(path))
        return QStringLiteral("is a folder");
    const qint64 size = FileIo::regularFileSize(path);
    if (size < 0)
        return QStringLiteral("is not a regular file");
    if (size > MaxBytes)
        return TooLarge;
    return std::nullopt;
}

Startup startupRead(Workspace& ws) {
    ws.CfgPath = defaultPath();
    // A pipe or a device the user put there is left alone: reading a pipe would wait for a
    // writer, and replacing or erasing it would destroy what they set up. A huge file is not
    // judged by a marker that was never read, so it is not erased either.
    if (const std::optional<QString> why = whyNotRead(ws.CfgPath)) {
        assign(ws, firstRunLines());
        return {true, QStringLiteral("The settings file %1 %2, so Tarnwick did not read it and "
                                     "left it as it is. It starts as on a first run, with "
                                     "placeholder default paths.")
                          .arg(ws.CfgPath.display(), *why)};
    }
    if (!FileIo::exists(ws.CfgPath)) {
        FileIo::makeFolderOf(ws.CfgPath);
        writeLines(ws.CfgPath, firstRunLines());
    }
    const Lines lines = readLines(ws.CfgPath);
    ws.CfgMarker = decodeCell(lines[0]);
    ws.CfgMarkerBytes = lines[0];
    if (lines[0] != Marker) {
        FileIo::erase(ws.CfgPath);
        return {false, {}};
    }
    assign(ws, lines);
    return {};
}

void loadDefault(Workspace& ws) {
    assign(ws, readLines(ws.CfgPath));
}

void saveAsDefault(const Workspace& ws) {
    if (!fitsOnLine(ws.CfgMarker))
        refuseLineBreak(QStringLiteral("version marker"));
    Lines lines;
    lines[0] = storedCell(ws.CfgMarkerBytes, ws.CfgMarker);
    // Each kind's path on its line, in the order of the lines.
    for (int line = 1; line < int(lines.size()); ++line) {
        for (const KindInfo& kind : DbKinds) {
            if (kind.settingsLine != line)
                continue;
            const FilePath& path = ws.db(kind.kind).path();
            if (!fitsOnLine(QByteArrayView(path.native())))
                refuseLineBreak(QLatin1String(kind.noun) + QStringLiteral(" database path"));
            lines[size_t(line)] = path.native();
        }
    }
    writeLines(ws.CfgPath, lines);
}

} // namespace SettingsFile
