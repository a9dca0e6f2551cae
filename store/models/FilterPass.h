#pragma once

#include <functional>
#include <memory>
#include <vector>

class FilteredRows;
class QTimer;

// A filter's pass over the rows of a list, in slices of a few milliseconds while events run, so
// that typing goes on over a million records: the first slice runs at once (the first screen),
// the others from the event loop. Each slice tells the rows the filter keeps, in order.
class FilterPass {
public:
    using Found = std::function<void(const std::vector<int>& rows)>;
    using Finished = std::function<void()>;

    FilterPass(FilteredRows& filter, Found found, Finished finished);
    ~FilterPass();

    // Looks at these rows, in order; a pass still running is dropped.
    void start(std::vector<int> rows);
    // Drops the slices still to run.
    void cancel();
    bool running() const { return m_next < m_rows.size(); }
    // Runs the rest of the slices at once.
    void finish();
    // At most this many rows a slice (0: as many as a few milliseconds allow).
    void setRowsPerSlice(int rows) { m_rowsPerSlice = rows; }

private:
    void runSlice();

    FilteredRows& m_filter;
    Found m_found;
    Finished m_finished;
    std::vector<int> m_rows; // the rows the slices look at, in order
    size_t m_next = 0;       // the next of them
    int m_rowsPerSlice = 0;
    std::unique_ptr<QTimer> m_timer;
};
