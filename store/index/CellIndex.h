#pragma once

#include <QByteArrayView>

#include <future>
#include <vector>

class TMatrix;

// Which rows hold a value in one of a few columns (an item ID in a monster's eleven drop slots,
// an item's ID), answered without a pass over the table. The index is built once: a bucket per
// hash of the value, each bucket's rows in row order. Afterwards it follows the table's change
// journal: rows changed since the build, and rows added behind it, are looked at directly, and
// the whole index is built again only when many rows changed. Every answer is checked against
// the cells, so an outdated bucket entry never shows. A build of a large table may run on threads
// of its own while the window goes on.
class CellIndex {
public:
    CellIndex(const TMatrix& table, std::vector<int> columns);
    ~CellIndex();

    // Rows 0..last() holding value in one of the columns, ascending, each once.
    std::vector<int> rowsHolding(QByteArrayView value);
    // The first or the last of those rows; -1 when there is none.
    int firstRowHolding(QByteArrayView value);
    int lastRowHolding(QByteArrayView value);
    // Brings the index up to date now (after a load), so that no later lookup pays for it.
    void prepare();
    // Builds the index anew on threads of their own, when it must be built; the table must not
    // change until settle() has returned (its database settles its indexes before any change).
    // A lookup meanwhile waits for the build.
    void prepareBeside();
    // True while a build started beside has not been taken over.
    bool building() const { return m_pending.valid(); }
    // True when that build has ended, so that settle() returns at once.
    bool builtBeside() const;
    // Waits for a build started beside, when there is one, and takes it over. Throws what the
    // build threw.
    void settle();

private:
    // What a build makes: for each bucket, the steps between its rows.
    struct Buckets {
        int bits = 0;
        std::vector<size_t> start; // bucket b's steps are steps[start[b] .. start[b+1])
        std::vector<quint8> steps;
        int builtLast = -1; // rows up to here are in the buckets
    };
    static quint64 hashOf(QByteArrayView value);
    static size_t bucketOf(QByteArrayView value, int bits);
    bool holds(int row, QByteArrayView value) const;
    template <class Each> void forBucketsOf(int row, int bits, const Each& each) const;
    struct Part;
    void size(Part& part, int bits) const;
    static void place(const CellIndex& index, const Part& part, int bits, Buckets& into,
                      std::vector<size_t> fill, std::vector<int> previous);
    // Reads the table as it is; touches nothing of the index, so that it may run beside.
    Buckets build() const;
    void take(Buckets buckets);
    // A bucket's rows are kept as the steps between them (the first from -1), little-endian
    // seven bits a byte, the high bit telling that more follow.
    static size_t stepSize(quint32 step);
    static size_t putStep(std::vector<quint8>& steps, size_t at, quint32 step);
    void catchUp();
    // Whether a journal entry may have changed one of the columns.
    bool touchesColumns(qsizetype journalIndex) const;
    // Candidate rows in ascending order, unchecked.
    std::vector<int> candidates(QByteArrayView value);

    const TMatrix& m_table;
    std::vector<int> m_columns;
    int m_lastColumn;
    Buckets m_buckets;
    std::vector<int> m_dirty; // rows changed since the build, ascending, each once
    bool m_valid = false;
    quint64 m_generation = 0;
    qsizetype m_journalSize = 0;
    // A build beside, and the state of the table it reads.
    std::future<Buckets> m_pending;
    quint64 m_pendingGeneration = 0;
    qsizetype m_pendingJournalSize = 0;
};
