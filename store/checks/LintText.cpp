/*
 * Turns a finding into a fixed check name and a readable message, each through a switch over the
 * check. Messages are joined as raw bytes, so a quoted value keeps the encoding of its file.
 */
#include "store/checks/LintText.h"

#include "store/format/KindFields.h"

QByteArray checkName(LintCheck check) {
    switch (check) {
    case LintCheck::CorruptLine:
        return "corrupt-line";
    case LintCheck::CutLine:
        return "cut-line";
    case LintCheck::DuplicateId:
        return "duplicate-id";
    case LintCheck::DuplicateName:
        return "duplicate-name";
    case LintCheck::NotWholeNumber:
        return "not-whole-number";
    case LintCheck::ChanceOutOfRange:
        return "chance-out-of-range";
    case LintCheck::UnknownItem:
        return "unknown-item";
    case LintCheck::UnknownMonster:
        return "unknown-monster";
    }
    // Reached only by a value outside the enumeration. Without a default case, a compiler can warn
    // when a new check has no name here.
    return {};
}

QByteArray lintMessage(const LintFinding& f, const QByteArray& firstRecord) {
    // Built before the switch, so fieldLabel is also called with column 0, for findings about a
    // whole record that do not use the result.
    const QByteArray field =
        fieldLabel(f.kind, f.column) + " (column " + QByteArray::number(f.column) + "): ";
    const QByteArray value = f.value.toByteArray();
    switch (f.check) {
    case LintCheck::CorruptLine:
        return "too many fields on the line; the editor keeps the rest of it unread";
    case LintCheck::CutLine:
        // For this check the value is the cut-off part itself, so its size is the count.
        return "a Ctrl+Z byte ends the line; the " + QByteArray::number(f.value.size()) +
               " bytes after it are kept unread";
    case LintCheck::DuplicateId:
        return "ID " + value + " is also the ID of " + firstRecord;
    case LintCheck::DuplicateName:
        return "database name " + value + " is also the name of " + firstRecord;
    case LintCheck::NotWholeNumber:
        return field + '"' + value + "\" is not a whole number";
    case LintCheck::ChanceOutOfRange:
        return field + value + " is not a chance from 0 to 10000";
    case LintCheck::UnknownItem:
        return field + "no item has ID " + value;
    case LintCheck::UnknownMonster:
        return field + "no monster has ID \"" + value + '"';
    }
    return {};
}
