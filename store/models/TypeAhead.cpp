/*
 * Searches a list by first ruling entries out on a four-byte head, then comparing the survivors in
 * full. The heads are kept by row, not by position, so one table serves whatever order of entries
 * find() is given. prepare() must run before heads are read: it rebuilds them after a load or
 * invalidate(), and otherwise adds new rows and redoes those the journal names.
 */
#include "store/models/TypeAhead.h"

#include "store/index/SortKey.h"
#include "store/models/EntryLabels.h"
#include "store/table/TMatrix.h"

#include <algorithm>

int TypeAhead::find(const QString& typed, const std::vector<int>& entries) const {
    const QByteArray folded = SortKey::foldTyped(typed);
    if (folded.isEmpty())
        return entries.empty() ? -1 : 0;
    prepare();
    // The typed text's own first bytes, and which of a head's bytes they fix.
    quint32 want = 0;
    quint32 mask = 0;
    bool asciiTyped = true;
    for (qsizetype i = 0; i < 4; ++i) {
        if (i < folded.size()) {
            asciiTyped = asciiTyped && uchar(folded[i]) < 0x80;
            // The first byte goes highest, as in headOf(): "ab" gives want 0x61620000 and mask
            // 0xFFFF0000, leaving the last two bytes open.
            want |= quint32(uchar(folded[i])) << (8 * (3 - i));
            mask |= 0xFFu << (8 * (3 - i));
        }
    }
    for (size_t p = 0; p < entries.size(); ++p) {
        const int row = entries[p];
        const quint32 head = m_heads[size_t(row)];
        // A head can rule out an entry only when both sides are ASCII; a NotAscii head says
        // nothing about the label, so that row gets the full comparison.
        if (asciiTyped && head != NotAscii && (head & mask) != want)
            continue;
        if (startsWithFolded(row, folded))
            return int(p);
    }
    return -1;
}

void TypeAhead::prepare() const {
    const TMatrix& table = m_labels.table();
    const int rows = table.last() + 1;
    if (!m_valid || m_generation != table.generation()) {
        m_heads.reserve(size_t(std::max(rows, 0)) * 9 / 8); // room for records added later
        m_heads.assign(size_t(std::max(rows, 0)), 0);
        for (int r = 0; r < rows; ++r)
            m_heads[size_t(r)] = headOf(r);
    } else {
        const size_t known = m_heads.size();
        if (size_t(rows) > known) {
            m_heads.resize(size_t(rows), 0);
            for (int r = int(known); r < rows; ++r)
                m_heads[size_t(r)] = headOf(r);
        }
        // Only journal entries added since the last call are read, and of those only the ones
        // touching the label's column cost a new head.
        for (qsizetype i = m_journal; i < table.journalSize(); ++i) {
            const int row = table.journalRow(i);
            if (size_t(row) < m_heads.size() && table.journalTouches(i, m_labels.column()))
                m_heads[size_t(row)] = headOf(row);
        }
    }
    m_valid = true;
    m_generation = table.generation();
    // Remembered last, so the next call starts after the changes handled here.
    m_journal = table.journalSize();
}

void TypeAhead::relabelled(int row) {
    if (!m_valid)
        return;
    if (size_t(row) >= m_heads.size())
        m_heads.resize(size_t(row) + 1, 0);
    m_heads[size_t(row)] = headOf(row);
}

quint32 TypeAhead::headOf(int row) const {
    const QByteArrayView label = m_labels.labelOf(row);
    char text[16];
    qsizetype size = std::min<qsizetype>(label.size(), 4);
    std::copy_n(label.data(), size, text);
    if (size < 4) {
        // The entry's text goes on with a comma and the row number.
        text[size++] = ',';
        // The label "ab" in row 12 gives the head of "ab,1"; the rest of the number does not fit.
        const QByteArray digits = QByteArray::number(row);
        for (qsizetype i = 0; i < digits.size() && size < 4; ++i)
            text[size++] = digits[i];
    }
    quint32 head = 0;
    for (qsizetype i = 0; i < 4; ++i) {
        const uchar c = i < size ? uchar(text[i]) : 0;
        if (c >= 0x80)
            return NotAscii;
        head |= quint32((c >= 'A' && c <= 'Z') ? c + ('a' - 'A') : c) << (8 * (3 - i));
    }
    return head;
}

bool TypeAhead::startsWithFolded(int row, const QByteArray& folded) const {
    const QByteArrayView label = m_labels.labelOf(row);
    // Plain ASCII compares in place; anything else goes through the full folding.
    if (label.size() >= folded.size()) {
        bool ascii = true;
        for (qsizetype i = 0; i < folded.size(); ++i) {
            const char c = label[i];
            if (uchar(c) >= 0x80 || uchar(folded[i]) >= 0x80) {
                ascii = false;
                break;
            }
            const char lower = (c >= 'A' && c <= 'Z') ? char(c + ('a' - 'A')) : c;
            if (lower != folded[i])
                return false;
        }
        if (ascii)
            return true;
    }
    QByteArray key;
    SortKey::appendFolded(key, label, m_labels.table().encoding());
    SortKey::appendRowSuffix(key, row);
    return key.startsWith(folded);
}
