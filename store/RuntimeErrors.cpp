/*
 * Turns an I/O error number into an English message: the listed codes have fixed texts, and
 * another number goes into a general one, so 103 gives "I/O error 103".
 */
#include "store/RuntimeErrors.h"

QString EInOutError::textFor(int code) {
    switch (code) {
    case 2:
        return QStringLiteral("File not found");
    case 3:
        return QStringLiteral("Invalid filename");
    case 4:
        return QStringLiteral("Too many open files");
    case 5:
        return QStringLiteral("File access denied");
    case 28:
        // The runtime's text alone says nothing of the cause.
        return QStringLiteral("I/O error 28. The disk is full");
    default:
        return QStringLiteral("I/O error %1").arg(code);
    }
}
