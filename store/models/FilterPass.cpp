/*
 * Filters a list of rows in time slices. start runs the first slice itself, and a zero-interval
 * single-shot timer runs the others. Kept rows go to m_found slice by slice, and m_finished
 * follows the last one.
 */
#include "store/models/FilterPass.h"

#include "store/io/FreeMemory.h"
#include "store/models/FilteredRows.h"

#include <QElapsedTimer>
#include <QTimer>

#include <algorithm>

FilterPass::FilterPass(FilteredRows& filter, Found found, Finished finished)
    : m_filter(filter), m_found(std::move(found)), m_finished(std::move(finished)) {}

FilterPass::~FilterPass() = default;

void FilterPass::start(std::vector<int> rows) {
    m_rows = std::move(rows);
    m_next = 0;
    if (!m_timer) {
        m_timer = std::make_unique<QTimer>();
        m_timer->setSingleShot(true);
        m_timer->setInterval(0);
        QObject::connect(m_timer.get(), &QTimer::timeout, m_timer.get(), [this] { runSlice(); });
    }
    // With no rows, or few enough for one slice, m_finished is called before start returns.
    runSlice(); // the first screen at once
}

void FilterPass::cancel() {
    m_rows.clear();
    m_next = 0;
}

void FilterPass::finish() {
    while (running())
        runSlice();
    // An earlier slice may have left the timer started, and the pass it was meant for is over.
    if (m_timer)
        m_timer->stop();
}

void FilterPass::runSlice() {
    QElapsedTimer clock;
    clock.start();
    std::vector<int> found;
    const size_t end = m_rowsPerSlice > 0 ? std::min(m_rows.size(), m_next + size_t(m_rowsPerSlice))
                                          : m_rows.size();
    while (m_next < end) {
        const int row = m_rows[m_next++];
        if (m_filter.keeps(row))
            found.push_back(row);
        // The clock is read once in 1024 rows, so a slice may overrun 8 ms.
        if ((m_next & 1023) == 0 && clock.elapsed() >= 8)
            break;
    }
    if (!found.empty())
        m_found(found);
    if (running()) {
        m_timer->start();
        return;
    }
    m_rows = {};
    m_next = 0;
    returnFreeMemorySoon();
    m_finished();
}
