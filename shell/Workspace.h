#pragma once

#include "store/TMatrix.h"

#include <QByteArray>
#include <QString>

#include <array>

// The program's data for the whole run: the three record tables (each with its last-row index)
// and the strings of the settings file.
struct Workspace {
    TMatrix MobTable{56};
    TMatrix ItemTable{20};
    TMatrix SkillTable{18};

    QString CfgPath;
    QString CfgMarker;
    QString ItemDbPath;
    QString MobDbPath;
    QString SkillDbPath;
    // The four lines of the settings file as last read: a value whose text did not change is
    // written back byte for byte.
    std::array<QByteArray, 4> CfgLineBytes;
};
