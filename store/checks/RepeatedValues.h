#pragma once

#include <QByteArray>
#include <QHash>

#include <vector>

class TMatrix;

// The values a change would write into a column that the checks want unique, counted with what
// the records it leaves alone hold there: a change is warned about before it makes them repeat.
class RepeatedValues {
public:
    // A record of the change (row -1: one it adds) would hold value.
    void add(int row, const QByteArray& value);
    bool empty() const { return m_values.empty(); }
    // Counts the records outside the change that a save keeps and that hold one of the values.
    void countKept(const TMatrix& table, int column);

    struct Result {
        qsizetype repeated = 0; // values more than one record would hold
        qsizetype most = 0;     // the records that hold the most held of them
        QByteArray mostHeld;    // the first such value in the order added
    };
    Result result() const;

private:
    QHash<QByteArray, qsizetype> m_count;
    std::vector<QByteArray> m_values; // each once, in the order added
    std::vector<int> m_changed;
};
