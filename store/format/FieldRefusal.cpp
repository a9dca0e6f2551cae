/*
 * Builds the sentences shown when typed text is refused. The functions only format text and check
 * nothing themselves. Each sentence ends by saying nothing was changed, so a caller has to refuse
 * before it writes any part of the record.
 */
#include "store/format/FieldRefusal.h"

namespace FieldRefusal {

QString wouldNotReadBack(const QString& fieldName, FieldProblem problem) {
    QString why;
    // With no default case, a compiler that warns about unhandled enum values can point out a new
    // FieldProblem here.
    switch (problem) {
    case FieldProblem::Comma:
        why = QStringLiteral("it holds a comma, which would split the record in the file");
        break;
    case FieldProblem::LineBreak:
        why = QStringLiteral("it holds a line break, which would split the record in the file");
        break;
    case FieldProblem::EndOfText:
        why = QStringLiteral("it holds the end-of-text character (Ctrl+Z)");
        break;
    case FieldProblem::Script:
        why = QStringLiteral("the script would not read back as it is: it must start with "
                             "\"{\" and end with the \"}\" that closes it");
        break;
    case FieldProblem::Comment:
        why = QStringLiteral("a record starting with \"//\" would be read as a comment");
        break;
    case FieldProblem::None:
        break;
    }
    // Both arguments go in through one arg call, so a "%2" inside a field name stays as typed.
    return QStringLiteral("The field \"%1\" cannot be stored: %2. Nothing was changed.")
        .arg(fieldName, why);
}

QString encodingCannotHold(const QString& fieldName) {
    return QStringLiteral("The field \"%1\" cannot be stored: it holds a character that the "
                          "database's encoding cannot hold. Nothing was changed.")
        .arg(fieldName);
}

// The row appears as passed, with no offset added.
QString recordRemoved(int row) {
    return QStringLiteral("Record %1 is removed: its fields cannot be changed. Nothing was "
                          "changed.")
        .arg(row);
}

} // namespace FieldRefusal
