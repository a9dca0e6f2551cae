#pragma once

#include <QByteArrayView>

#include <vector>

class TMatrix;

// Finds the rows of a table by the bytes of a key: one column, or two taken together (a skill is
// known by its monster and its skill ID). Open addressing over row numbers: no string is copied,
// except that a first key cell of up to 8 bytes (an ID) is kept in its slot too, so that most
// lookups compare there instead of reaching into the table, which is what they spend their time
// on at a million rows. Keys compare exactly, byte for byte, as every lookup of the editor does.
// Each key keeps one number, its value, for the caller to use. 24 bytes a slot, two slots a row.
class ValueIndex {
public:
    struct Key {
        QByteArrayView first;
        QByteArrayView second; // only when the index has two key columns
    };

    // secondColumn 0: the key is the first column alone. Room is made for `expected` keys
    // (-1: one per row of the table); more only cost a rehash.
    ValueIndex(const TMatrix& table, int firstColumn, int secondColumn = 0,
               qsizetype expected = -1);

    Key keyOf(const TMatrix& table, int row) const;
    // The value of the key of `row`; a key seen for the first time gets value `row`.
    // wasNew tells which happened.
    int& insert(int row, bool* wasNew = nullptr);
    // The value of a key, or nullptr when no inserted row has it.
    int* find(const Key& key);
    const int* find(const Key& key) const { return const_cast<ValueIndex*>(this)->find(key); }
    qsizetype size() const { return m_count; }

private:
    struct Slot {
        quint64 head = 0; // the first key cell when it has up to 8 bytes, zero-padded
        quint32 hash = 0;
        int keyRow = -1; // the row whose cells are the key; -1: free
        int value = 0;
        int length = 0; // of the first key cell
    };
    static quint64 headOf(QByteArrayView cell);
    static quint32 hashOf(const Key& key);
    bool sameKey(const Slot& slot, const Key& key) const;
    Slot& probe(const Key& key, quint32 hash);
    void grow();

    const TMatrix* m_table;
    int m_firstColumn;
    int m_secondColumn;
    std::vector<Slot> m_slots;
    qsizetype m_count = 0;
};
