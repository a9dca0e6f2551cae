#include "store/io/RuntimeErrors.h"

#include "store/io/NativeFile.h"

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
    default:
        // The system's own numbers: the runtime's text alone may say nothing of the cause.
        return FileIo::native::errorText(code).value_or(QStringLiteral("I/O error %1").arg(code));
    }
}
