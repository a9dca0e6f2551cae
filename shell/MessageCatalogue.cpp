/*
 * Turns a message number into the text to show. MessageText sends 17 to 19 to corruptedLineText,
 * which builds its text from the table being loaded and the place in the file, and every other
 * number to fixedText, which needs neither. Both pointers may be null; the text then has fewer
 * details.
 */
#include "shell/MessageCatalogue.h"

#include "store/table/TMatrix.h"
#include "store/text/CellText.h"

namespace {

// Numbers without a case, such as 12 or 15, get the default text, so a caller always receives
// something to show.
QString fixedText(int number) {
    switch (number) {
    case 1:
        return QStringLiteral("Sorry, this function is not implemented yet.");
    case 2:
        return QStringLiteral("Sorry, monster database is already loaded.");
    case 3:
        return QStringLiteral("Sorry, item database is already loaded.");
    case 4:
        return QStringLiteral(
            "Sorry, it seems that your settings are corrupted. Please restart this program.");
    case 5:
        return QStringLiteral("Sorry, this ID is already used.");
    case 6:
        return QStringLiteral("Sorry, this monster database name is already used.");
    case 7:
        return QStringLiteral(
            "Sorry, you have to enter BOTH monster ID and monster database name.");
    case 8:
        return QStringLiteral("Sorry, this item ID is already used.");
    case 9:
        return QStringLiteral("Sorry, this item database name is already used.");
    case 10:
        return QStringLiteral("Sorry, you have to enter BOTH item ID and item database name.");
    case 11:
        return QStringLiteral("Sorry, default file does not exist.");
    case 13:
        return QStringLiteral("Sorry, monster skill database is already loaded.");
    case 14:
        return QStringLiteral("Sorry, you have to enter BOTH account ID and account name.");
    case 20:
        return QStringLiteral("Please note that editing this value may be dangerous.");
    case 21:
        return QStringLiteral("Sorry, you have to load monster database first.");
    case 22:
        return QStringLiteral("Warning, this monster does not have any skills!");
    case 23:
        return QStringLiteral("Sorry, there is no such skill.");
    case 24:
        return QStringLiteral("Sorry, load monster skill database first. And buy me a beer too.");
    case 25:
        return QStringLiteral(
            "Sorry, I am just too tired with apologizing already. Use your head, what do you want "
            "to sort anyway? Load the goddamnit monster skill database first, you maggot.");
    default:
        return QStringLiteral("Sorry... WTF have you done? This error DOES NOT EXIST!!!");
    }
}

// A corrupted database line: the row being filled is the one behind the table's last row.
// Line breaks are single CRs; the message box shows each as a new line. The line is named by the
// row's number, or by where it stands in its file.
QString corruptedLineText(const TMatrix* table, const LineInFile* where) {
    // Without a table this gives row 0. With one whose last() is 4, the row being filled is 5.
    const int last = table ? table->last() : -1;
    const int row = last + 1;
    const QString line =
        where
            ? QStringLiteral("%1 of %2 (record %3)").arg(where->line).arg(where->fileName).arg(row)
            : QString::number(row);
    auto field = [&](int column) {
        // The row behind the last one may not exist in the table yet, and a table may have few
        // columns. Such a field becomes an empty string instead of a read outside the table; the
        // null test must come first.
        if (!table || row >= table->rowCount() || column >= table->columns())
            return QString();
        return decodeCell(table->cell(row, column), table->encoding());
    };
    // Quotes columns 1 to 3, leaving out column 0. Cells A, B and C give "A, B, C,..."; empty
    // fields leave only the commas.
    return QStringLiteral("Sorry, looks like this line is corrupted.\r\rLine number: ") + line +
           QLatin1Char('\r') + field(1) + QStringLiteral(", ") + field(2) + QStringLiteral(", ") +
           field(3) + QStringLiteral(",...");
}

} // namespace

QString MessageText(int number, const TMatrix* table, const LineInFile* where) {
    // All three numbers give the same text, whichever is passed.
    if (number >= 17 && number <= 19)
        return corruptedLineText(table, where);
    return fixedText(number);
}
