#pragma once

#include <QByteArrayView>

#include <vector>

// The distinct keys of the records of a merge's three files, each a group numbered from 0 in the
// order the keys were first met. Keys compare exactly, byte for byte. Open addressing over group
// numbers, the keys' bytes in one buffer: some 20 bytes a group besides the key itself.
class KeyGroups {
public:
    // The group of key, made when the key is new (wasNew tells which).
    int groupOf(QByteArrayView key, bool* wasNew = nullptr);
    // The group of key, or -1.
    int find(QByteArrayView key) const;
    QByteArrayView key(int group) const {
        const qint64 begin = m_ends[size_t(group)];
        return QByteArrayView(m_bytes.data() + begin, m_ends[size_t(group) + 1] - begin);
    }
    int size() const { return int(m_ends.size()) - 1; }
    // Room for this many groups without growing.
    void reserve(qsizetype groups);

private:
    static quint32 hashOf(QByteArrayView key);
    qsizetype slotOf(QByteArrayView key, quint32 hash) const;
    void grow();

    std::vector<char> m_bytes;
    std::vector<qint64> m_ends{0}; // group g's key is [m_ends[g], m_ends[g + 1])
    std::vector<quint32> m_hashes; // by group
    std::vector<int> m_slots;      // group numbers, -1 for a free slot; a power of two of them
};
