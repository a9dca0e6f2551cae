/*
 * Turns a message number into the text to show. messageText() first compares the number with the
 * two that each kind in DbKinds has, and composes those texts; other numbers go to fixedText(),
 * and one unknown there too gets a last-resort text. The kinds come first, so a kind's number
 * equal to a fixed one would hide the fixed text; hasFixedText() lets a caller test for that.
 */
#include "widgets/MessageCatalogue.h"

#include "store/table/TMatrix.h"
#include "store/text/CellText.h"

#include <optional>

namespace {

std::optional<QString> fixedText(Message number) {
    // Without a default label, a compiler can warn when a new enum value has no case here. Numbers
    // outside the named ones, such as a kind's own, are still valid values of the enum and fall
    // through to nullopt.
    switch (number) {
    case Message::NotImplemented:
        return QStringLiteral("Sorry, this function is not implemented yet.");
    case Message::SettingsCorrupted:
        return QStringLiteral(
            "Sorry, it seems that your settings are corrupted. Please restart this program.");
    case Message::MonsterIdUsed:
        return QStringLiteral("Sorry, this ID is already used.");
    case Message::MonsterNameUsed:
        return QStringLiteral("Sorry, this monster database name is already used.");
    case Message::MonsterKeysNeeded:
        return QStringLiteral(
            "Sorry, you have to enter BOTH monster ID and monster database name.");
    case Message::ItemIdUsed:
        return QStringLiteral("Sorry, this item ID is already used.");
    case Message::ItemNameUsed:
        return QStringLiteral("Sorry, this item database name is already used.");
    case Message::ItemKeysNeeded:
        return QStringLiteral("Sorry, you have to enter BOTH item ID and item database name.");
    case Message::NoDefaultFile:
        return QStringLiteral("Sorry, default file does not exist.");
    case Message::AccountKeysNeeded:
        return QStringLiteral("Sorry, you have to enter BOTH account ID and account name.");
    case Message::DangerousEdit:
        return QStringLiteral("Please note that editing this value may be dangerous.");
    case Message::LoadMonstersFirst:
        return QStringLiteral("Sorry, you have to load monster database first.");
    case Message::MonsterHasNoSkills:
        return QStringLiteral("Warning, this monster does not have any skills!");
    case Message::NoSuchSkill:
        return QStringLiteral("Sorry, there is no such skill.");
    case Message::LoadSkillsFirst:
        return QStringLiteral("Sorry, load monster skill database first. And buy me a beer too.");
    case Message::LoadSkillsBeforeSorting:
        return QStringLiteral(
            "Sorry, I am just too tired with apologizing already. Use your head, what do you want "
            "to sort anyway? Load the goddamnit monster skill database first, you maggot.");
    }
    // The switch names every message of the enum, so each has its text.
    return std::nullopt;
}

// A corrupted database line: the row being filled is the one behind the table's last row.
// Line breaks are single CRs; the message box shows each as a new line. The line is named by the
// row's number, or by where it stands in its file.
QString corruptedLineText(const TMatrix* table, const LineInFile* where) {
    // With last() at 41 the line being read belongs to row 42. Without a table, last counts as -1
    // and the row as 0.
    const int last = table ? table->last() : -1;
    const int row = last + 1;
    const QString line =
        where
            ? QStringLiteral("%1 of %2 (record %3)").arg(where->line).arg(where->fileName).arg(row)
            : QString::number(row);
    auto field = [&](int column) {
        // The row behind the last may lie outside the table's storage, and the table may have
        // fewer than four columns. Such a field is left empty, so the message can still be built,
        // at worst ending in ", , ,...".
        if (!table || row >= table->rowCount() || column >= table->columns())
            return QString();
        return decodeCell(table->cell(row, column), table->encoding());
    };
    return QStringLiteral("Sorry, looks like this line is corrupted.\r\rLine number: ") + line +
           QLatin1Char('\r') + field(1) + QStringLiteral(", ") + field(2) + QStringLiteral(", ") +
           field(3) + QStringLiteral(",...");
}

} // namespace

QString messageText(Message number, const TMatrix* table, const LineInFile* where) {
    for (const KindInfo& kind : DbKinds) {
        if (number == corruptLineMessage(kind.kind))
            return corruptedLineText(table, where);
        // The noun comes from the kind's entry, so a kind added to DbKinds gets this text with no
        // change here.
        if (number == alreadyLoadedMessage(kind.kind))
            return QStringLiteral("Sorry, %1 database is already loaded.")
                .arg(QLatin1String(kind.noun));
    }
    // A number no message has.
    return fixedText(number).value_or(
        QStringLiteral("Sorry... WTF have you done? This error DOES NOT EXIST!!!"));
}

bool hasFixedText(Message number) {
    // Asks fixedText() and not messageText(), which has a text for any number and so could not
    // tell them apart.
    return fixedText(number).has_value();
}
