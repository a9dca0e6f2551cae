#include "store/Lint.h"

#include "store/TMatrix.h"
#include "store/ValueIndex.h"

#include <optional>

namespace {

constexpr int IdColumn = 1;
constexpr int NameColumn = 2;
constexpr int MaxChance = 10000;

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

// An index of a column over the rows that a save would keep.
std::optional<ValueIndex> indexOf(const LintDatabase& db, int column) {
    if (!db.table)
        return std::nullopt;
    std::optional<ValueIndex> index(std::in_place, *db.table, column);
    for (int r = 0; r <= db.table->last(); ++r) {
        if (!db.table->isRemoved(r))
            index->insert(r);
    }
    return index;
}

class Linter {
public:
    Linter(const LintLayout& layout, const LintSink& sink) : m_layout(layout), m_sink(sink) {}

    std::optional<ValueIndex> mobIds, mobNames, itemIds;

    void check(DbKind kind, const LintDatabase& db) {
        if (!db.table)
            return;
        const TMatrix& t = *db.table;
        auto corrupt = db.corruptRows.begin();
        for (int r = 0; r <= t.last(); ++r) {
            while (corrupt != db.corruptRows.end() && *corrupt < r)
                ++corrupt;
            if (t.isRemoved(r))
                continue;
            if (corrupt != db.corruptRows.end() && *corrupt == r)
                report({LintCheck::CorruptLine, kind, r, 0, {}, -1});
            checkRecord(kind, t, r);
        }
    }

    qint64 found = 0;

private:
    void report(const LintFinding& f) {
        ++found;
        m_sink(f);
    }

    void duplicate(LintCheck check, DbKind kind, const TMatrix& t, int row, int column,
                   const ValueIndex& index) {
        const ValueIndex::Key key = index.keyOf(t, row);
        const int* first = index.find(key);
        if (first && *first != row)
            report({check, kind, row, column, key.first, *first});
    }

    void checkRecord(DbKind kind, const TMatrix& t, int row) {
        const TMatrix::RowView cells = t.rowView(row);
        if (kind == DbKind::Mob) {
            duplicate(LintCheck::DuplicateId, kind, t, row, IdColumn, *mobIds);
            duplicate(LintCheck::DuplicateName, kind, t, row, NameColumn, *mobNames);
        } else if (kind == DbKind::Item) {
            duplicate(LintCheck::DuplicateId, kind, t, row, IdColumn, *itemIds);
        }

        // A field that is not a number is reported once, as such, and not again by the checks
        // below that read it as a number.
        quint64 notNumber = 0;
        const std::span<const int> numbers = kind == DbKind::Mob    ? m_layout.mobNumbers
                                             : kind == DbKind::Item ? m_layout.itemNumbers
                                                                    : m_layout.skillNumbers;
        for (int c : numbers) {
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
                    if (!itemIds->find({v, {}}))
                        report({LintCheck::UnknownItem, kind, row, c, v, -1});
                }
            }
        } else if (kind == DbKind::Skill && mobIds) {
            const int c = m_layout.skillMonster;
            const QByteArrayView v = cells.cell(c);
            if (usable(c) && !mobIds->find({v, {}}))
                report({LintCheck::UnknownMonster, kind, row, c, v, -1});
        }
    }

    const LintLayout& m_layout;
    const LintSink& m_sink;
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
    linter.mobIds = indexOf(mobs, IdColumn);
    linter.mobNames = indexOf(mobs, NameColumn);
    linter.itemIds = indexOf(items, IdColumn);
    linter.check(DbKind::Mob, mobs);
    linter.check(DbKind::Item, items);
    linter.check(DbKind::Skill, skills);
    return linter.found;
}
