#pragma once

#include "store/io/BigBuffer.h"

#include <QByteArrayView>

#include <vector>

// The distinct keys of the records of a merge's three files, each a group numbered from 0 in the
// order the keys were first met. Keys compare exactly, byte for byte. Open addressing; a slot
// keeps the key's hash, length and first 8 bytes, so that a key of up to 8 bytes (an ID) is
// compared in its slot without reaching into the keys' buffer: at a million records the cost of
// a lookup is its trips to memory.
class KeyGroups {
public:
    static quint32 hashOf(QByteArrayView key);
    // The group of key, made when the key is new (wasNew tells which).
    int groupOf(QByteArrayView key, bool* wasNew = nullptr) {
        return groupOf(key, hashOf(key), wasNew);
    }
    int groupOf(QByteArrayView key, quint32 hash, bool* wasNew = nullptr);
    // Starts loading the slot a key of this hash is looked for in, for a loop that looks up
    // many keys: a lookup spends its time waiting for that memory.
    void prefetch(quint32 hash) const {
        if (!m_slots.empty())
            __builtin_prefetch(&m_slots[hash & (m_slots.size() - 1)]);
    }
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
    // 16 bytes: the tag is the hash's low 28 bits and the key's length (up to 15) above them.
    struct Slot {
        quint64 head = 0; // the key's first 8 bytes, zero-padded
        quint32 tag = 0;
        int group = -1; // -1: free
    };
    static quint64 headOf(QByteArrayView key);
    static quint32 tagOf(QByteArrayView key, quint32 hash) {
        return (hash & 0x0FFFFFFFu) | (quint32(std::min<qsizetype>(key.size(), 15)) << 28);
    }
    qsizetype slotOf(QByteArrayView key, quint32 hash, quint32 tag, quint64 head) const;

    std::vector<char> m_bytes;
    std::vector<qint64, BigAllocator<qint64>> m_ends{0}; // group g's key: [m_ends[g], m_ends[g+1])
    std::vector<Slot, BigAllocator<Slot>> m_slots;       // a power of two of them
};
