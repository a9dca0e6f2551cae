#include "store/Lint.h"

#include "store/TMatrix.h"
#include "store/ValueIndex.h"

#include <algorithm>
#include <optional>

namespace {

constexpr int IdColumn = 1;
constexpr int NameColumn = 2;
constexpr int MaxChance = 10000;

// The bytes after the Ctrl+Z in the kept rest of a record's line.
QByteArrayView afterCtrlZ(QByteArrayView rest) {
    const qsizetype at = rest.indexOf(char(26));
    return at < 0 ? QByteArrayView() : rest.sliced(at + 1);
}

bool isZero(QByteArrayView v) {
    for (char c : v.sliced(v.startsWith('-') ? 1 : 0)) {
        if (c != '0')
            return false;
    }
    return true;
}

bool chanceInRange(QByteArrayView v) {
    // A whole number: "-0" is zero, any other "-" is below the range.
    if (v.startsWith('-'))
        return isZero(v);
    qint64 n = 0;
    for (char c : v) {
        n = n * 10 + (c - '0');
        if (n > MaxChance)
            return false;
    }
    return true;
}

// The first row of each ID among the rows a save would keep. IDs written as plain decimal numbers
// (no sign, no leading zero, up to 9 digits), which is nearly all of them, sit in an array indexed
// by their value when the values are dense enough, so the million lookups of the drop slots hit a
// few megabytes read mostly in order instead of a hash table; the others go to a ValueIndex.
class IdIndex {
public:
    IdIndex(const TMatrix& table, int column) : m_others(table, column, 0, 0) {
        qint64 low = 0, high = -1, count = 0;
        for (int r = 0; r <= table.last(); ++r) {
            qint64 n;
            if (!table.isRemoved(r) && plainNumber(table.cell(r, column), &n)) {
                low = count ? std::min(low, n) : n;
                high = count ? std::max(high, n) : n;
                ++count;
            }
        }
        if (count > 0 && high - low < 4 * count + 4096) {
            m_low = low;
            m_first.assign(size_t(high - low + 1), -1);
        }
        for (int r = 0; r <= table.last(); ++r) {
            if (table.isRemoved(r))
                continue;
            qint64 n;
            if (!m_first.empty() && plainNumber(table.cell(r, column), &n)) {
                int& first = m_first[size_t(n - m_low)];
                if (first < 0)
                    first = r;
            } else {
                m_others.insert(r);
            }
        }
    }

    // -1 when no row has the ID.
    int firstRow(QByteArrayView id) const {
        qint64 n;
        if (!m_first.empty() && plainNumber(id, &n)) {
            const qint64 at = n - m_low;
            return at >= 0 && at < qint64(m_first.size()) ? m_first[size_t(at)] : -1;
        }
        const int* first = m_others.find({id, {}});
        return first ? *first : -1;
    }

private:
    static bool plainNumber(QByteArrayView v, qint64* n) {
        if (v.isEmpty() || v.size() > 9 || (v[0] == '0' && v.size() > 1))
            return false;
        qint64 value = 0;
        for (char c : v) {
            if (c < '0' || c > '9')
                return false;
            value = value * 10 + (c - '0');
        }
        *n = value;
        return true;
    }

    qint64 m_low = 0;
    std::vector<int> m_first; // by value - m_low; empty when the values are too sparse
    ValueIndex m_others;
};

std::optional<IdIndex> idIndexOf(const LintDatabase& db) {
    if (!db.table)
        return std::nullopt;
    return std::optional<IdIndex>(std::in_place, *db.table, IdColumn);
}

class Linter {
public:
    Linter(const LintLayout& layout, const LintSink& sink) : m_layout(layout), m_sink(sink) {}

    std::optional<IdIndex> mobIds, itemIds;

    void check(DbKind kind, const LintDatabase& db) {
        if (!db.table)
            return;
        const TMatrix& t = *db.table;
        // Monster names are indexed as the scan goes: the first of each name is met first.
        if (kind == DbKind::Mob)
            m_mobNames.emplace(t, NameColumn);
        auto corrupt = db.corruptRows.begin();
        for (int r = 0; r <= t.last(); ++r) {
            while (corrupt != db.corruptRows.end() && *corrupt < r)
                ++corrupt;
            if (t.isRemoved(r))
                continue;
            if (corrupt != db.corruptRows.end() && *corrupt == r)
                report({LintCheck::CorruptLine, kind, r, 0, {}, -1});
            if (const QByteArrayView cut = afterCtrlZ(t.restOfLine(r)); !cut.isEmpty())
                report({LintCheck::CutLine, kind, r, 0, cut, -1});
            checkRecord(kind, t, r);
        }
    }

    qint64 found = 0;

private:
    void report(const LintFinding& f) {
        ++found;
        m_sink(f);
    }

    void duplicateId(DbKind kind, int row, QByteArrayView id, const IdIndex& index) {
        const int first = index.firstRow(id);
        if (first != row)
            report({LintCheck::DuplicateId, kind, row, IdColumn, id, first});
    }

    void checkRecord(DbKind kind, const TMatrix& t, int row) {
        const TMatrix::RowView cells = t.rowView(row);
        if (kind == DbKind::Mob) {
            duplicateId(kind, row, cells.cell(IdColumn), *mobIds);
            const int first = m_mobNames->insert(row);
            if (first != row)
                report({LintCheck::DuplicateName, kind, row, NameColumn, cells.cell(NameColumn),
                        first});
        } else if (kind == DbKind::Item) {
            duplicateId(kind, row, cells.cell(IdColumn), *itemIds);
        }

        // A field that is not a number is reported once, as such, and not again by the checks
        // below that read it as a number.
        quint64 notNumber = 0;
        const std::span<const int> numbers = kind == DbKind::Mob    ? m_layout.mobNumbers
                                             : kind == DbKind::Item ? m_layout.itemNumbers
                                                                    : m_layout.skillNumbers;
        for (int c : numbers) {
            Q_ASSERT(c > 0 && c < 64);
            const QByteArrayView v = cells.cell(c);
            if (!v.isEmpty() && !isWholeNumber(v)) {
                notNumber |= quint64(1) << c;
                report({LintCheck::NotWholeNumber, kind, row, c, v, -1});
            }
        }
        const auto usable = [&](int c) { return !(notNumber >> c & 1); };

        if (kind == DbKind::Mob) {
            for (int c : m_layout.dropItems) {
                const QByteArrayView v = cells.cell(c + 1);
                if (!v.isEmpty() && usable(c + 1) && isWholeNumber(v) && !chanceInRange(v))
                    report({LintCheck::ChanceOutOfRange, kind, row, c + 1, v, -1});
            }
            if (itemIds) {
                for (int c : m_layout.dropItems) {
                    const QByteArrayView v = cells.cell(c);
                    if (v.isEmpty() || !usable(c) || (isWholeNumber(v) && isZero(v)))
                        continue;
                    if (itemIds->firstRow(v) < 0)
                        report({LintCheck::UnknownItem, kind, row, c, v, -1});
                }
            }
        } else if (kind == DbKind::Skill && mobIds) {
            const int c = m_layout.skillMonster;
            const QByteArrayView v = cells.cell(c);
            if (usable(c) && mobIds->firstRow(v) < 0)
                report({LintCheck::UnknownMonster, kind, row, c, v, -1});
        }
    }

    const LintLayout& m_layout;
    const LintSink& m_sink;
    std::optional<ValueIndex> m_mobNames;
};

} // namespace

bool isWholeNumber(QByteArrayView value) {
    const qsizetype start = value.startsWith('-') ? 1 : 0;
    if (value.size() == start)
        return false;
    for (qsizetype i = start; i < value.size(); ++i) {
        if (value[i] < '0' || value[i] > '9')
            return false;
    }
    return true;
}

qint64 lintDatabases(const LintDatabase& mobs, const LintDatabase& items,
                     const LintDatabase& skills, const LintLayout& layout, const LintSink& sink) {
    Linter linter(layout, sink);
    linter.mobIds = idIndexOf(mobs);
    linter.itemIds = idIndexOf(items);
    linter.check(DbKind::Mob, mobs);
    linter.check(DbKind::Item, items);
    linter.check(DbKind::Skill, skills);
    return linter.found;
}
