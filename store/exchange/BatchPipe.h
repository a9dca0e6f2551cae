#pragma once

#include <condition_variable>
#include <deque>
#include <mutex>
#include <vector>

// Hands batches of work from a thread that makes them ready to one that uses them, through a
// few batches that go round: the maker waits while all of them are full, the user while none
// is. Either side can stop the other: a maker that stops ends the batches after the ones made,
// a user that stops makes the maker's next wait end.
template <class Batch> class BatchPipe {
public:
    explicit BatchPipe(int batches) : m_batches(size_t(batches)) {
        for (Batch& b : m_batches)
            m_free.push_back(&b);
    }

    // The maker: an empty batch to fill, or nullptr when the user stopped.
    Batch* toFill() {
        std::unique_lock lock(m_mutex);
        m_changed.wait(lock, [this] { return m_stopped || !m_free.empty(); });
        if (m_stopped)
            return nullptr;
        Batch* b = m_free.front();
        m_free.pop_front();
        return b;
    }
    void filled(Batch* b) {
        {
            const std::lock_guard lock(m_mutex);
            m_full.push_back(b);
        }
        m_changed.notify_all();
    }
    // The next full batch, or nullptr once the maker has ended and every batch was used.
    Batch* toUse() {
        std::unique_lock lock(m_mutex);
        m_changed.wait(lock, [this] { return m_stopped || m_ended || !m_full.empty(); });
        if (m_stopped || m_full.empty())
            return nullptr;
        Batch* b = m_full.front();
        m_full.pop_front();
        return b;
    }
    void used(Batch* b) {
        {
            const std::lock_guard lock(m_mutex);
            m_free.push_back(b);
        }
        m_changed.notify_all();
    }
    // The maker made its last batch (or failed).
    void end() {
        {
            const std::lock_guard lock(m_mutex);
            m_ended = true;
        }
        m_changed.notify_all();
    }
    // The user wants no more batches (it failed or was cancelled).
    void stop() {
        {
            const std::lock_guard lock(m_mutex);
            m_stopped = true;
        }
        m_changed.notify_all();
    }

private:
    std::vector<Batch> m_batches;
    std::deque<Batch*> m_free;
    std::deque<Batch*> m_full;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    bool m_ended = false;
    bool m_stopped = false;
};
