#include "shell/MessageCatalogue.h"

QString MessageText(int number, const TMatrix* table) {
    Q_UNUSED(table);
    return QStringLiteral("message %1").arg(number);
}
