#pragma once

#include "store/format/DbKinds.h"

#include <QString>

class TMatrix;

// The numbered messages the program shows in its plain message box. The numbers are the ones
// users have always seen. Each kind has two messages of its own, a line with too many fields
// and a load into a loaded table, whose numbers its entry in the table of kinds gives and whose
// texts the catalogue composes for any kind.
enum class Message : int {
    NotImplemented = 1,
    SettingsCorrupted = 4,
    MonsterIdUsed = 5,
    MonsterNameUsed = 6,
    MonsterKeysNeeded = 7,
    ItemIdUsed = 8,
    ItemNameUsed = 9,
    ItemKeysNeeded = 10,
    NoDefaultFile = 11,
    AccountKeysNeeded = 14, // asked by nothing
    DangerousEdit = 20,
    LoadMonstersFirst = 21,
    MonsterHasNoSkills = 22,
    NoSuchSkill = 23,
    LoadSkillsFirst = 24,
    LoadSkillsBeforeSorting = 25,
};

// A kind's own messages.
inline Message corruptLineMessage(DbKind kind) {
    return Message(kindInfo(kind).corruptMessage);
}
inline Message alreadyLoadedMessage(DbKind kind) {
    return Message(kindInfo(kind).alreadyLoadedMessage);
}

// Where a line of a file stands: counted from 1 over every line of the file, as the checks count.
struct LineInFile {
    qint64 line = 0;
    QString fileName;
};

// The text of a numbered message. A kind's corrupted-line message is composed from the row
// behind the last row of `table` (that kind's table), which it names by its number, or by
// `where` its line stands in its file and its number; the other messages ignore both.
QString messageText(Message number, const TMatrix* table = nullptr,
                    const LineInFile* where = nullptr);

// True for the messages with a text of their own, which no kind's number may be.
bool hasFixedText(Message number);
