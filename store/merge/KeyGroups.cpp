/*
 * Maps keys to group numbers through a hash table with linear probing. Key bytes lie end to end in
 * one buffer, and slots hold only group numbers and a short digest, so growing moves slots but
 * never renumbers groups.
 */
#include "store/merge/KeyGroups.h"

#include <QHashFunctions>

#include <algorithm>
#include <bit>
#include <cstring>

quint32 KeyGroups::hashOf(QByteArrayView key) {
    return quint32(qHash(key, 0x7461726e));
}

quint64 KeyGroups::headOf(QByteArrayView key) {
    quint64 head = 0;
    std::memcpy(&head, key.data(), size_t(std::min<qsizetype>(key.size(), 8)));
    return head;
}

void KeyGroups::reserve(qsizetype groups) {
    m_ends.reserve(size_t(groups) + 1);
    // For 100 groups, 216 rounds up to 256 slots; the power of two lets a mask replace the modulo.
    const size_t wanted = std::bit_ceil(size_t(groups) * 2 + 16);
    if (wanted <= m_slots.size())
        return;
    decltype(m_slots) old = std::exchange(m_slots, decltype(m_slots)(wanted));
    for (const Slot& s : old) {
        if (s.group >= 0) {
            const QByteArrayView k = key(s.group);
            // Hashed anew because the tag keeps only 28 bits of the hash. A hash passed to groupOf
            // must therefore equal hashOf(key), or the key is lost after growth.
            const quint32 hash = hashOf(k);
            m_slots[size_t(slotOf(k, hash, s.tag, s.head))] = s;
        }
    }
}

qsizetype KeyGroups::slotOf(QByteArrayView key, quint32 hash, quint32 tag, quint64 head) const {
    const size_t mask = m_slots.size() - 1;
    // Ends because the table is never more than half full, so a free slot exists.
    for (size_t i = hash & mask;; i = (i + 1) & mask) {
        const Slot& s = m_slots[i];
        if (s.group < 0)
            return qsizetype(i);
        // Up to 8 bytes, head and the length in the tag settle equality; longer keys need their
        // full bytes compared.
        if (s.tag == tag && s.head == head && (key.size() <= 8 || this->key(s.group) == key))
            return qsizetype(i);
    }
}

int KeyGroups::find(QByteArrayView key) const {
    if (m_slots.empty())
        return -1;
    const quint32 hash = hashOf(key);
    return m_slots[size_t(slotOf(key, hash, tagOf(key, hash), headOf(key)))].group;
}

int KeyGroups::groupOf(QByteArrayView key, quint32 hash, bool* wasNew) {
    // Runs before slotOf, since growth would invalidate the slot reference. An empty table gets 16
    // slots, and the ninth group raises them to 64.
    if (size_t(size()) * 2 + 2 > m_slots.size())
        reserve(qsizetype(m_slots.size()));
    const quint32 tag = tagOf(key, hash);
    const quint64 head = headOf(key);
    Slot& slot = m_slots[size_t(slotOf(key, hash, tag, head))];
    if (wasNew)
        *wasNew = slot.group < 0;
    if (slot.group >= 0)
        return slot.group;
    slot = {head, tag, size()};
    m_bytes.insert(m_bytes.end(), key.begin(), key.end());
    m_ends.push_back(qint64(m_bytes.size()));
    return slot.group;
}
