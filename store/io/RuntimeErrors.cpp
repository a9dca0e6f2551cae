#include "store/io/RuntimeErrors.h"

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
#ifdef _WIN32
    // Windows' own codes: the runtime's text alone says nothing of the cause.
    case 32: // ERROR_SHARING_VIOLATION
        return QStringLiteral("I/O error 32. Another program has the file open");
    case 33: // ERROR_LOCK_VIOLATION
        return QStringLiteral("I/O error 33. Another program has locked a part of the file");
    case 39:  // ERROR_HANDLE_DISK_FULL
    case 112: // ERROR_DISK_FULL
        return QStringLiteral("I/O error %1. The disk is full").arg(code);
    case 53: // ERROR_BAD_NETPATH
    case 67: // ERROR_BAD_NET_NAME
        return QStringLiteral("I/O error %1. The network path was not found").arg(code);
#else
    case 28:
        // The runtime's text alone says nothing of the cause.
        return QStringLiteral("I/O error 28. The disk is full");
#endif
    default:
        return QStringLiteral("I/O error %1").arg(code);
    }
}
