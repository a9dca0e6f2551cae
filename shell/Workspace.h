#pragma once

#include "store/FilePath.h"
#include "store/TMatrix.h"

#include <QByteArray>
#include <QString>

// The program's data for the whole run: the three record tables (each with its last-row index)
// and the strings of the settings file.
struct Workspace {
    TMatrix MobTable{56};
    TMatrix ItemTable{20};
    TMatrix SkillTable{18};

    FilePath CfgPath;
    QString CfgMarker;
    FilePath ItemDbPath;
    FilePath MobDbPath;
    FilePath SkillDbPath;
    // The marker line as last read: when its text did not change it is written back byte for
    // byte.
    QByteArray CfgMarkerBytes;
};
