#include "widgets/ErrorCatcher.h"

#include "store/io/RuntimeErrors.h"

#include <QDir>

#include <new>

void ErrorCatcher::run(const std::function<void()>& command) const {
    try {
        command();
    } catch (const OperationCancelled&) {
        // The user stopped the work; what it leaves is said where it stops.
    } catch (const RuntimeError& e) {
        m_dialogs.error(e.text() + QLatin1Char('.'), QDir::toNativeSeparators(e.path()));
    } catch (const std::bad_alloc&) {
        m_dialogs.error(QStringLiteral("Out of memory."), QString());
    } catch (const std::exception& e) {
        m_dialogs.error(QString::fromLocal8Bit(e.what()) + QLatin1Char('.'), QString());
    }
}
