/*
 * Queues a heap trim on the event loop under glibc only.
 */
#include "store/io/FreeMemory.h"

#include <QTimer>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

void returnFreeMemorySoon() {
#if defined(__GLIBC__)
    QTimer::singleShot(0, [] { malloc_trim(0); });
#endif
}
