/*
 * Hashes key cells and walks a power-of-two slot array from there until it meets the key or a free
 * slot. Insertion and lookup share that walk, and insertion keeps at least half of the slots free.
 * Slots refer to rows by number, so the table must outlive the index and keep the key cells of
 * inserted rows unchanged.
 */
#include "store/index/ValueIndex.h"

#include "store/table/TMatrix.h"

#include <QHashFunctions>

#include <cstring>

namespace {
constexpr qsizetype HeadBytes = 8;
}

ValueIndex::ValueIndex(const TMatrix& table, int firstColumn, int secondColumn, qsizetype expected)
    : m_table(&table), m_firstColumn(firstColumn), m_secondColumn(secondColumn) {
    if (expected < 0)
        expected = table.last() + 1;
    // A power of two lets probe wrap with a mask: 10 expected keys need 20 slots and get 32.
    size_t capacity = 16;
    while (capacity < size_t(expected) * 2)
        capacity *= 2;
    m_slots.resize(capacity);
}

ValueIndex::Key ValueIndex::keyOf(const TMatrix& table, int row) const {
    const TMatrix::RowView r = table.rowView(row);
    return {r.cell(m_firstColumn), m_secondColumn ? r.cell(m_secondColumn) : QByteArrayView()};
}

quint64 ValueIndex::headOf(QByteArrayView cell) {
    quint64 head = 0;
    // Longer cells give 0, so a head counts only together with the length, which also tells a cell
    // from one with extra trailing zero bytes.
    if (cell.size() <= HeadBytes && !cell.isEmpty())
        std::memcpy(&head, cell.data(), size_t(cell.size()));
    return head;
}

quint32 ValueIndex::hashOf(const Key& key) {
    size_t h;
    if (key.first.size() <= HeadBytes) {
        // A short cell: mix its bytes and length (the murmur3 finaliser), cheaper than qHash.
        quint64 x = headOf(key.first) ^ (quint64(key.first.size()) << 59);
        x ^= x >> 33;
        x *= 0xff51afd7ed558ccdULL;
        x ^= x >> 33;
        x *= 0xc4ceb9fe1a85ec53ULL;
        x ^= x >> 33;
        h = size_t(x);
    } else {
        h = qHash(key.first, 0x7a3c11u);
    }
    if (!key.second.isEmpty())
        h = qHash(key.second, h);
    return quint32(h ^ (quint64(h) >> 32));
}

bool ValueIndex::sameKey(const Slot& slot, const Key& key) const {
    if (slot.length != key.first.size())
        return false;
    const bool shortFirst = slot.length <= HeadBytes;
    if (shortFirst && slot.head != headOf(key.first))
        return false;
    if (shortFirst && !m_secondColumn)
        return true;
    const TMatrix::RowView r = m_table->rowView(slot.keyRow);
    return (shortFirst || sameCell(r.cell(m_firstColumn), key.first)) &&
           (!m_secondColumn || sameCell(r.cell(m_secondColumn), key.second));
}

ValueIndex::Slot& ValueIndex::probe(const Key& key, quint32 hash) {
    const size_t mask = m_slots.size() - 1;
    // This ends because insert always leaves free slots.
    for (size_t i = hash & mask;; i = (i + 1) & mask) {
        Slot& s = m_slots[i];
        if (s.keyRow < 0 || (s.hash == hash && sameKey(s, key)))
            return s;
    }
}

void ValueIndex::grow() {
    std::vector<Slot> old(m_slots.size() * 2);
    old.swap(m_slots);
    const size_t mask = m_slots.size() - 1;
    // The old keys are distinct, so each takes the first free slot from its stored hash, with no
    // comparing and no reading of the table.
    for (const Slot& s : old) {
        if (s.keyRow < 0)
            continue;
        size_t i = s.hash & mask;
        while (m_slots[i].keyRow >= 0)
            i = (i + 1) & mask;
        m_slots[i] = s;
    }
}

int& ValueIndex::insert(int row, bool* wasNew) {
    // Growing comes before probing, as it would leave s dangling. With 16 slots and 8 keys, the
    // next call doubles them, even for a known key.
    if (size_t(m_count + 1) * 2 > m_slots.size())
        grow();
    const Key key = keyOf(*m_table, row);
    const quint32 hash = hashOf(key);
    Slot& s = probe(key, hash);
    const bool fresh = s.keyRow < 0;
    if (fresh) {
        s = {headOf(key.first), hash, row, row, int(key.first.size())};
        ++m_count;
    }
    if (wasNew)
        *wasNew = fresh;
    // The reference holds until a later insert grows the slots.
    return s.value;
}

int* ValueIndex::find(const Key& key) {
    Slot& s = probe(key, hashOf(key));
    return s.keyRow < 0 ? nullptr : &s.value;
}
