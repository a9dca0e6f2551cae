#include "store/merge/KeyGroups.h"

#include <QHashFunctions>

#include <bit>

quint32 KeyGroups::hashOf(QByteArrayView key) {
    return quint32(qHash(key, 0x7461726e));
}

void KeyGroups::reserve(qsizetype groups) {
    m_ends.reserve(size_t(groups) + 1);
    m_hashes.reserve(size_t(groups));
    const size_t wanted = std::bit_ceil(size_t(groups) * 2 + 16);
    if (wanted > m_slots.size()) {
        m_slots.assign(wanted, -1);
        for (int g = 0; g < size(); ++g)
            m_slots[size_t(slotOf(key(g), m_hashes[size_t(g)]))] = g;
    }
}

qsizetype KeyGroups::slotOf(QByteArrayView key, quint32 hash) const {
    const size_t mask = m_slots.size() - 1;
    for (size_t s = hash & mask;; s = (s + 1) & mask) {
        const int g = m_slots[s];
        if (g < 0 || (m_hashes[size_t(g)] == hash && this->key(g) == key))
            return qsizetype(s);
    }
}

void KeyGroups::grow() {
    reserve(qsizetype(m_slots.size()));
}

int KeyGroups::find(QByteArrayView key) const {
    if (m_slots.empty())
        return -1;
    return m_slots[size_t(slotOf(key, hashOf(key)))];
}

int KeyGroups::groupOf(QByteArrayView key, bool* wasNew) {
    if (size_t(size()) * 2 + 2 > m_slots.size())
        grow();
    const quint32 hash = hashOf(key);
    int& slot = m_slots[size_t(slotOf(key, hash))];
    if (wasNew)
        *wasNew = slot < 0;
    if (slot >= 0)
        return slot;
    slot = size();
    m_bytes.insert(m_bytes.end(), key.begin(), key.end());
    m_ends.push_back(qint64(m_bytes.size()));
    m_hashes.push_back(hash);
    return slot;
}
